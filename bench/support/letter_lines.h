#pragma once
// A document of n lines of 100 letters from a fixed seed (LF line ends, the last line without
// one), for the benchmarks that rewrite every line, and the record writer the benchmarks'
// other pooled documents share.

#include "core/document/doc_core.h"

#include <cstdint>
#include <random>
#include <string>

namespace ov::bench {

inline constexpr int64_t LetterLineUnits = 100;

/// The text of line y: LetterLineUnits letters (one pool of 1024 lines, reused).
inline const char16_t* LetterLine(int64_t y)
{
    static const std::u16string pool = [] {
        std::mt19937_64 rng(7);
        std::u16string s(size_t(LetterLineUnits) * 1024, u' ');
        for (char16_t& c : s)
            c = char16_t(u'a' + rng() % 26);
        return s;
    }();
    return pool.data() + (y % 1024) * LetterLineUnits;
}

/// Inserts n line records at doc's top, line y holding the units units at lineText(y), each
/// ended by LF but the last; the caller lays them out.
template <class TLineText>
void InsertPooledLines(CDocCore& doc, int64_t n, int32_t units, TLineText lineText)
{
    doc.m_aLines.InsertRange(0, n);
    for (int64_t y = 0; y < n; ++y) {
        CStrLine* rec = doc.RecordAt(y);
        rec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        rec->TryInsertString(&doc, lineText(y), units, pos, y, nullptr);
        rec->SetLineEnd(y + 1 == n ? LineEndNone : LineEndLf);
    }
}

/// Replaces doc's lines by n letter lines.
inline void FillLetterLines(CDocCore& doc, int64_t n)
{
    doc.RemoveAll(true);
    InsertPooledLines(doc, n, int32_t(LetterLineUnits), LetterLine);
    doc.SetViewLines(0, n, -1, false);
}

}  // namespace ov::bench
