#pragma once
// A document of n lines of 100 letters from a fixed seed (LF line ends, the last line without
// one), for the benchmarks that rewrite every line.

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

/// Replaces doc's lines by n letter lines.
inline void FillLetterLines(CDocCore& doc, int64_t n)
{
    doc.RemoveAll(true);
    doc.m_aLines.InsertRange(0, n);
    for (int64_t y = 0; y < n; ++y) {
        CStrLine* rec = doc.RecordAt(y);
        rec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        rec->TryInsertString(&doc, LetterLine(y), int32_t(LetterLineUnits), pos, y, nullptr);
        rec->SetLineEnd(y + 1 == n ? LineEndNone : LineEndLf);
    }
    doc.SetViewLines(0, n, -1, false);
}

}  // namespace ov::bench
