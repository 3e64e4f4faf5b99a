#pragma once
// Shared pieces of the reader and read-driver tests: UTF-16 file bytes in either order, a
// read request bound to a document, and the lines of a document as text and line end.

#include "tests/document/read/source_file_fixture.h"

#include "core/document/read/thread_read_data.h"

#include <memory>
#include <string>
#include <vector>

/// Bytes of text as UTF-16 in the given order (no byte-order mark).
inline std::string Utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::string out;
    for (char16_t u : text) {
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

/// One line of a document as the tests compare it.
struct CLineSeen {
    std::u16string text;
    int kind;
    bool operator==(const CLineSeen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CLineSeen& line)
{
    os << '"';
    for (char16_t u : line.text)
        os << (u >= 0x20 && u < 0x7F ? char(u) : '?');
    return os << "\"/" << line.kind;
}

/// The lines of doc; an in-file record of no bytes reads as "".
inline std::vector<CLineSeen> LinesOf(CTestDoc& doc)
{
    std::vector<CLineSeen> lines;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        CStrLine* rec = doc.RecordAt(i);
        std::u16string text = !rec->m_pText && rec->m_cbStored == 0 ? u"" : doc.TextOf(i);
        lines.push_back({text, rec->GetLineEnd()});
    }
    return lines;
}

struct CReadDataDeleter {
    void operator()(CThreadReadData* data) const { ov::FreeReadData(data); }
};
using CReadDataPtr = std::unique_ptr<CThreadReadData, CReadDataDeleter>;
