#pragma once
// A document's lines made from a text with its line ends, as a read would make them.

#include "core/document/basic_doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ov::test {

/// Makes the lines of doc from text (the document made new first): split at CR LF, CR and
/// LF, each keeping its own line end, the last without one.
inline void SetLinesOfText(CBasicDoc& doc, const std::u16string& text)
{
    doc.NewDocument(0);
    std::u16string joined;
    std::vector<uint8_t> kinds;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            kinds.push_back(crlf ? LineEndCrLf : text[i] == u'\r' ? LineEndCr : LineEndLf);
            joined += u'\n';
            i += crlf;
        } else {
            joined += text[i];
        }
    }
    CPointU pos {0, 0};
    CDocCore::CInsertOptions options;
    options.m_pEnd = joined.data() + joined.size();
    ASSERT_EQ(doc.InsertStringLogical(pos, joined.c_str(), false, false, true, 0, 0, options), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), int64_t(kinds.size()) + 1);
    for (size_t y = 0; y < kinds.size(); ++y)
        doc.RecordAt(int64_t(y))->SetLineEnd(kinds[y]);
    doc.RecordAt(doc.GetLineCount() - 1)->SetLineEnd(LineEndNone);
}

}  // namespace ov::test
