#pragma once
// Helpers of the filter highlight and match-list tests: a document whose configuration
// gives every colour index its own number, filtered through the real run; the colours a
// line gets as one character per position ('#' the filter colour, '~' the fuzzy-difference
// colour, '.' none); the match list of a line as (offset, length) pairs; and a comma mode
// for the length of a test.

#include "core/csv/scan.h"
#include "core/document/filter/filter_matches.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/document/comma_mode.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace filterhl {

inline CFilterDlgItem Cond(std::u16string text, uint64_t flags = 0, int32_t column = -1, int32_t begin = 0,
                           int32_t end = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    item.m_nBegin = begin;
    item.m_nEnd = end;
    return item;
}

/// Colour indices 0 to 119 each write their own number into the text byte.
inline std::unique_ptr<CConfigCore> NumberedColours()
{
    auto config = std::make_unique<CConfigCore>();
    CColorInfo& ci = config->m_ColorInfo;
    ci.m_adwTextColor.assign(120, 0x123456);
    ci.m_adwBackColor.assign(120, ColorInherit);
    ci.m_anAttr.assign(120, 0);
    return config;
}

inline std::u16string Lower(const std::u16string& line)
{
    std::u16string lower = line;
    if (!lower.empty())
        MakeLowerFast(line.data(), lower.data(), long(lower.size()));
    return lower;
}

/// The colours of a line as CalcFilterHilite gives them, from position from to the visible
/// end to (-1: the line's end). The lower-cased copy lies in an allocation of exactly the
/// line's units and its NUL, so that a read past the line is caught by the sanitizers.
inline std::string Hilite(CDocCore& doc, const CConfigCore& config, const std::u16string& line, int32_t from = 0,
                          int32_t to = -1)
{
    const int32_t n = int32_t(line.size());
    CColorArrayInfo info;
    info.m_pDoc = &doc;
    info.m_pColorInfo = &config.m_ColorInfo;
    info.m_nFrom = 0;
    info.m_nTo = n;
    info.m_adwColor.assign(size_t(n) + 12, 0);
    info.m_abFont.assign(size_t(n) + 12, 0);
    std::unique_ptr<char16_t[]> lower(new char16_t[size_t(n) + 1]);
    std::unique_ptr<char16_t[]> text(new char16_t[size_t(n) + 1]);
    std::copy(line.begin(), line.end(), text.get());
    text[size_t(n)] = 0;
    if (n > 0)
        MakeLowerFast(text.get(), lower.get(), n);
    lower[size_t(n)] = 0;
    doc.CalcFilterHilite(&info, lower.get(), lower.get() + from, lower.get() + (to < 0 ? n : to), text.get(), n);
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned c = info.m_adwColor[size_t(i)] & 0xFF;
        out += c == 0 ? '.' : c == ovColorFilter ? '#' : c == 102 ? '~' : '?';
    }
    return out;
}

using CPairs = std::vector<std::pair<int, int>>;

/// The match list of a line as offsets into it.
inline CPairs Matches(CDocCore& doc, const std::u16string& line, bool all, bool* applied = nullptr)
{
    CLineBuf scratch;
    scratch.GetBuf(16);
    CFilterMatchList list;
    const bool ok = doc.GetFilterMatches(line.data(), int32_t(line.size()), scratch, &list, all);
    if (applied)
        *applied = ok;
    CPairs out;
    for (const CFilterMatch& m : list)
        out.emplace_back(int(m.first - line.data()), int(m.second));
    return out;
}

/// One item as the reference sees it.
struct CRefItem {
    std::u16string text;  ///< as compiled: lower-cased without case, escapes expanded
    bool matchCase = false, word = false;
    int32_t column = -1, begin = 0, end = -1;
};

inline bool RefNonWord(char16_t c)
{
    return g_abBasicWordType[c] != 0;
}

/// Every match of one item in a line, by brute force: starts from the scope start while in
/// the scope, a match may run past the scope but not past the line, matches of one item do
/// not overlap (all), the first only (!all).
inline CPairs RefItemMatches(const CRefItem& item, const std::u16string& line, uint8_t csvMode, bool all)
{
    const int32_t len = int32_t(line.size());
    int32_t s = 0, e = len;
    if (item.column >= 0 && csvMode) {
        // Cells of the comma mode without quotes: split at commas.
        int32_t cell = 0, start = 0;
        s = -1;
        for (int32_t i = 0; i <= len; ++i) {
            if (i == len || line[size_t(i)] == u',') {
                if (cell == item.column) {
                    s = start;
                    e = i;
                    break;
                }
                ++cell;
                start = i + 1;
            }
        }
        if (s < 0)
            return {};
    } else if (item.column == -2) {
        s = std::max(item.begin, 0);
        e = item.end == -1 ? len : std::min(item.end, len);
    }
    const std::u16string cmp = item.matchCase ? line : Lower(line);
    const int32_t n = int32_t(item.text.size());
    CPairs out;
    for (int32_t x = s; x < e && n > 0;) {
        bool hit = x + n <= len && cmp.compare(size_t(x), size_t(n), item.text) == 0;
        if (hit && item.word) {
            const bool start = x == s || RefNonWord(cmp[size_t(x - 1)]) || RefNonWord(cmp[size_t(x)]);
            const bool stop = x + n == len || RefNonWord(cmp[size_t(x + n)]) || RefNonWord(cmp[size_t(x + n - 1)]);
            hit = start && stop;
        }
        if (!hit) {
            ++x;
            continue;
        }
        out.emplace_back(x, n);
        if (!all)
            break;
        x += n;
    }
    return out;
}

/// A document over numbered colours, filtered by conditions through the real run.
struct CFilteredDoc {
    std::unique_ptr<CConfigCore> config = NumberedColours();
    CTestDoc doc;

    explicit CFilteredDoc(const std::vector<std::u16string>& lines)
    {
        doc.m_pConfig = config.get();
        doc.AppendLines(lines);
    }
    ov::HRESULT Filter(const std::vector<CFilterDlgItem>& conditions)
    {
        int64_t count = 0;
        doc.m_Filter.m_aFilter = conditions;
        return doc.FilterCSV(0, -1, &conditions, true, &count, nullptr, 0, nullptr);
    }
    std::string Colours(const std::u16string& line, int32_t from = 0, int32_t to = -1)
    {
        return Hilite(doc, *config, line, from, to);
    }
};

}  // namespace filterhl
