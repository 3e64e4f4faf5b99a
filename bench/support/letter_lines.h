#pragma once
// A document of n lines of 100 letters from a fixed seed (LF line ends, the last line without
// one), for the benchmarks that rewrite every line, and the record writer every benchmark's
// document shares.

#include "core/document/doc_core.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ov::bench {

inline constexpr int64_t LetterLineUnits = 100;

/// units lower-case letters from seed; with blanks, about one unit in seven is a blank.
inline std::u16string SeededLetters(uint64_t seed, size_t units, bool blanks = false)
{
    std::mt19937_64 rng(seed);
    std::u16string s(units, u' ');
    for (char16_t& c : s)
        c = blanks && rng() % 7 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
    return s;
}

/// The text of line y: LetterLineUnits letters (one pool of 1024 lines, reused).
inline const char16_t* LetterLine(int64_t y)
{
    static const std::u16string pool = SeededLetters(7, size_t(LetterLineUnits) * 1024);
    return pool.data() + (y % 1024) * LetterLineUnits;
}

/// Inserts n line records at doc's top, line y holding the text lineText(y) gives (anything a
/// std::u16string_view is made from; called once per line, in order), each ended by LF but
/// the last; the caller lays them out.
template <class TLineText>
void InsertLines(CDocCore& doc, int64_t n, TLineText&& lineText)
{
    doc.m_aLines.InsertRange(0, n);
    for (int64_t y = 0; y < n; ++y) {
        CStrLine* rec = doc.RecordAt(y);
        rec->m_pText = &EmptyStrStruct;
        const auto& text = lineText(y);
        const std::u16string_view units(text);
        if (!units.empty()) {
            int32_t pos = 0;
            rec->TryInsertString(&doc, units.data(), int32_t(units.size()), pos, y, nullptr);
        }
        rec->SetLineEnd(y + 1 == n ? LineEndNone : LineEndLf);
    }
}

/// InsertLines with line y holding the units units at lineText(y).
template <class TLineText>
void InsertPooledLines(CDocCore& doc, int64_t n, int32_t units, TLineText lineText)
{
    InsertLines(doc, n, [&](int64_t y) { return std::u16string_view(lineText(y), size_t(units)); });
}

/// Puts lines (ASCII, one unit per byte) into doc's empty line array as InsertLines does.
inline void FillAsciiLines(CDocCore& doc, const std::vector<std::string>& lines)
{
    std::u16string text;
    InsertLines(doc, int64_t(lines.size()), [&](int64_t y) -> const std::u16string& {
        text.assign(lines[size_t(y)].begin(), lines[size_t(y)].end());
        return text;
    });
}

/// Replaces doc's lines by n letter lines.
inline void FillLetterLines(CDocCore& doc, int64_t n)
{
    doc.RemoveAll(true);
    InsertPooledLines(doc, n, int32_t(LetterLineUnits), LetterLine);
    doc.SetViewLines(0, n, -1, false);
}

}  // namespace ov::bench
