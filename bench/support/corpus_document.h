#pragma once
// A replace benchmark's corpus opened into a new document held in memory.

#include "bench/support/replace_corpus.h"
#include "core/document/basic_doc.h"

#include <cstdio>
#include <memory>
#include <string>

namespace ov::bench {

/// Opens the corpus file (UTF-8) into memory in a new document; a failure is told on
/// stderr under the benchmark's name.
inline std::unique_ptr<CBasicDoc> OpenCorpusDocument(const CCorpus& corpus, const char* bench)
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->NewDocument(0);
    const std::u16string path(corpus.path.begin(), corpus.path.end());
    if (doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "%s: opening %s failed\n", bench, corpus.path.c_str());
    return doc;
}

}  // namespace ov::bench
