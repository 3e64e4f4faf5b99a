#pragma once
// Benchmark documents of n lines of one length, held in memory or read in place from a
// UTF-16 LE or UTF-8 file: the line records are laid over the file by hand (every line
// has the same length), so a large document is made in the time it takes to write it.

#include "bench/support/bench_files.h"
#include "core/document/doc_core.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace ov::bench {

/// Where the document's lines are: its heap, or a file read in place (whole file mapped,
/// or through the file's block windows).
enum class EFixedLines { Memory, Utf16File, Utf8File, Utf8FileWindows };

inline const char* FixedLinesName(EFixedLines kind)
{
    return kind == EFixedLines::Memory      ? "memory"
           : kind == EFixedLines::Utf16File ? "utf16_file"
           : kind == EFixedLines::Utf8File  ? "utf8_file"
                                            : "utf8_file_block_windows";
}

/// A document of n lines of `units` units, LF-separated, line y holding what nextLine()
/// returns (a std::u16string of `units` units; called once per line, in order). Files are
/// written to the benchmarks' scratch folder as <kind><n><extension>; `mapWhole` maps the
/// file whole (as a file that fits the address space is) unless the kind reads through
/// block windows. Null when something fails.
template <class TNextLine>
std::unique_ptr<CDocCore> MakeFixedLinesDoc(EFixedLines kind, int64_t n, int32_t units, TNextLine nextLine,
                                            const char* extension, bool mapWhole)
{
    auto doc = std::make_unique<CDocCore>();
    if (!doc->m_aLines.InsertRange(0, n))
        return nullptr;
    doc->m_nMaxLineLength = units;
    if (kind == EFixedLines::Memory) {
        if (ov::Failed(doc->EnsureHeap(1, 0)))
            return nullptr;
        for (int64_t y = 0; y < n; ++y) {
            const std::u16string line = nextLine();
            StrStruct* block = doc->AllocText(units);
            std::memcpy(block->Text(), line.data(), size_t(units) * 2);
            block->Text()[units] = 0;
            block->m_nLen = units;
            block->m_byCharFlags = 0;
            CStrLine* rec = doc->RecordAt(y);
            rec->m_pText = block;
            rec->SetLineEnd(y + 1 == n ? LineEndNone : LineEndLf);
        }
        return doc;
    }
    const bool wide = kind == EFixedLines::Utf16File;
    const std::string path = (ScratchFolder() / (std::string(FixedLinesName(kind)) + std::to_string(n) + extension)).string();
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes;
        for (int64_t y = 0; y < n; ++y) {
            bytes.clear();
            for (char16_t c : nextLine() + u"\n") {
                bytes.push_back(char(c & 0xFF));
                if (wide)
                    bytes.push_back(char(c >> 8));
            }
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
    }
    const std::u16string wpath(path.begin(), path.end());
    if (ov::Failed(doc->m_File.Open(wpath.c_str())) ||
        (mapWhole && kind != EFixedLines::Utf8FileWindows && !doc->m_File.MapWhole()))
        return nullptr;
    doc->m_nFileCodePage = wide ? 65537 : 65001;
    doc->m_File.m_bFileBased = 1;
    const uint32_t unit = wide ? 2 : 1;
    for (int64_t y = 0; y < n; ++y) {
        CStrLine* rec = doc->RecordAt(y);
        rec->SetStoredPos(uint64_t(y) * uint64_t(units + 1) * unit);
        rec->m_cbStored = uint32_t(units) * unit;
        rec->m_byFlags = uint8_t(LINE_IN_SOURCE | (y + 1 == n ? LineEndNone : LineEndLf));
    }
    doc->m_bFileOrderIntact = 1;
    return doc;
}

}  // namespace ov::bench
