#pragma once
// Filter tests' fixture: conditions as plain data compiled into a document's filter state
// (texts lower-cased without case, linked files as one item per line, a negative linked
// file as a group, the evaluation mode chosen from the items), a pass run over the
// document, and a reference evaluator that applies the left-to-right rule literally.

#include "core/csv/scan.h"
#include "core/document/filter/filter_line_test.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "tests/support/document/test_doc.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace filter_test {

/// One condition as the filter bar would give it; `linked` stands for a linked file's lines.
struct CCond {
    CCond(std::u16string t = {}, uint64_t f = 0, int32_t c = -1, int32_t b = 0, int32_t e = -1,
          std::vector<std::u16string> l = {})
        : text(std::move(t)), flags(f), col(c), begin(b), end(e), linked(std::move(l))
    {
    }
    std::u16string text;
    uint64_t flags = 0;
    int32_t col = -1;
    int32_t begin = 0;
    int32_t end = -1;
    std::vector<std::u16string> linked;
};

inline std::u16string Lower(std::u16string s)
{
    if (!s.empty())
        MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}

/// The comma-separated mode of the tests: quotes allowed.
inline const CSV& CommaMode()
{
    static const CSV mode(u"t", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    return mode;
}

/// Compiles conditions into the document's filter state and fills the pass bytes.
class CCompiled {
public:
    void Compile(CDocCore& doc, const std::vector<CCond>& conds, CFilterPassData& data)
    {
        CFilterState& st = doc.m_Filter;
        st.FreeCompiled();
        m_texts.clear();
        bool simple = true, column = false, lower = false, group = false;
        for (const CCond& c : conds) {
            const uint64_t f = c.flags | FilterItemEnabled;
            const bool linked = !c.linked.empty();
            const std::vector<std::u16string> texts = linked ? c.linked : std::vector<std::u16string>{c.text};
            for (size_t j = 0; j < texts.size(); ++j) {
                CFilterItem item;
                const bool caseless = !(f & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange));
                m_texts.push_back(caseless ? Lower(texts[j]) : texts[j]);
                item.m_pszFind = m_texts.back().c_str();
                item.m_nLen = int32_t(m_texts.back().size());
                item.m_nFlags = f;
                item.m_nColumn = c.col;
                item.m_nBegin = c.begin;
                item.m_nEnd = c.end;
                if (f & ovExFindNumberRange) {
                    item.m_pNumRange = std::make_unique<CNumRange>();
                    item.m_pNumRange->ParseStringChars(item.m_pszFind, u'.', 0, 0);
                }
                if (linked && (f & ovFindNegative) && j > 0) {
                    item.m_bGroupNext = 1;
                    group = true;
                }
                lower = lower || (caseless && !(f & ovExFindFuzzy));
                st.m_aFilterItem.push_back(std::move(item));
            }
            if (c.col != -1 ||
                (f & (ovFindReplaceRegExp | ovFindWholeString | ovFindNegative | ovExFindMatchNL |
                      ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly | ovExFindNumberRange | ovExFindFuzzy)))
                simple = false;
            column = column || c.col >= 0;
        }
        bool allOr = !group && !st.m_aFilterItem.empty();
        st.m_nFilterLastOr = 0;
        for (size_t i = 0; i < st.m_aFilterItem.size(); ++i) {
            const CFilterItem& item = st.m_aFilterItem[i];
            const bool orBit = (item.m_nFlags & ovFindLogicalOr) != 0;
            if (i > 0 && !orBit)
                allOr = false;
            if (orBit && !item.m_bGroupNext)
                st.m_nFilterLastOr = int64_t(i) + 1;
        }
        if (allOr && simple) {
            for (const CFilterItem& item : st.m_aFilterItem)
                if (item.m_nLen > 0)
                    st.m_aFilterSimple[FilterSimpleListIndex(item.m_nFlags)].push_back({item.m_pszFind, item.m_nLen});
            for (std::vector<CFindSimple>& list : st.m_aFilterSimple) {
                auto key = [](const CFindSimple& a) { return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)); };
                std::sort(list.begin(), list.end(), [&](const CFindSimple& a, const CFindSimple& b) {
                    return a.m_nFind != b.m_nFind ? a.m_nFind < b.m_nFind : key(a) < key(b);
                });
                list.erase(std::unique(list.begin(), list.end(),
                                       [&](const CFindSimple& a, const CFindSimple& b) { return key(a) == key(b); }),
                           list.end());
            }
        }
        data.m_bAllOr = allOr ? 1 : 0;
        data.m_bSimple = simple ? 1 : 0;
        data.m_bLower = lower ? 1 : 0;
        data.m_pCsv = column ? &CommaMode() : nullptr;
    }

private:
    std::deque<std::u16string> m_texts;
};

/// One line as the reference sees it.
struct CRefLine {
    std::u16string text;
    uint8_t end = LineEndLf;
    bool bookmark = false;
};

/// Cells of a comma-separated line, a quote at a cell's start keeping commas inside up to
/// the next quote: [begin, end) each.
inline std::vector<std::pair<int32_t, int32_t>> RefCells(const std::u16string& t)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    int32_t start = 0;
    bool quoted = false;
    for (int32_t i = 0; i < int32_t(t.size()); ++i) {
        if (quoted) {
            quoted = t[size_t(i)] != u'"';
        } else if (t[size_t(i)] == u'"' && i == start) {
            quoted = true;
        } else if (t[size_t(i)] == u',') {
            cells.emplace_back(start, i);
            start = i + 1;
        }
    }
    cells.emplace_back(start, int32_t(t.size()));
    return cells;
}

inline bool WordAt(const std::u16string& t, size_t p, size_t n, int32_t s, int32_t e)
{
    const bool startOk = int32_t(p) == s || g_abBasicWordType[uint16_t(t[p - 1])] != 0;
    const bool endOk = int32_t(p + n) == e || g_abBasicWordType[uint16_t(t[p + n])] != 0;
    return startOk && endOk;
}

/// The item's result on a line, read straight from the rules (regex: the expression searched
/// over the scope as its own subject).
inline bool RefItem(const CFilterItem& item, const CRefLine& line, CRegex* regex)
{
    const uint64_t f = item.m_nFlags;
    const std::u16string& t = line.text;
    const int32_t len = int32_t(t.size());
    if (f & ovExFindMatchNL) {
        const uint64_t kinds[4] = {ovExFindCrLf, ovExFindCrOnly, ovExFindLfOnly, ovExFindNLOthers};
        if (!(f & kinds[line.end]))
            return false;
    }
    if (f & (ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly)) {
        if (!(line.bookmark ? (f & ovExFindBookmarkedOnly) : (f & ovExFindUnbookmarkedOnly)))
            return false;
    }
    if ((f & (ovExFindMatchNL | ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly)) && item.m_nLen == 0 &&
        !(f & ovFindWholeString))
        return true;
    bool hasText = true, wholeNothing = false;
    int32_t s = 0, e = len;
    if (item.m_nColumn == -2) {
        if (item.m_nBegin == -1) {
            s = item.m_nEnd == -1 ? 0 : std::max(len - item.m_nEnd, 0);
        } else {
            wholeNothing = item.m_nBegin < -1;
            s = std::max(item.m_nBegin, 0);
            e = item.m_nEnd == -1 || item.m_nEnd > len ? len : item.m_nEnd;
        }
    } else if (item.m_nColumn >= 0) {
        const auto cells = RefCells(t);
        hasText = size_t(item.m_nColumn) < cells.size();
        if (hasText) {
            s = cells[size_t(item.m_nColumn)].first;
            e = cells[size_t(item.m_nColumn)].second;
        }
    } else if (item.m_nColumn != -1) {
        hasText = false;
    }
    const bool negative = (f & ovFindNegative) != 0;
    const bool whole = (f & ovFindWholeString) != 0;
    if (!((hasText && s < e && len > 0) || negative || regex || (whole && hasText && s <= e)))
        return false;
    bool found = false;
    if (hasText && s <= e) {
        const std::u16string subject = (f & (ovFindReplaceCase | ovFindReplaceRegExp)) ? t : Lower(t);
        const std::u16string scope = subject.substr(size_t(s), size_t(e - s));
        const std::u16string find(item.m_pszFind, size_t(item.m_nLen));
        if (f & ovExFindNumberRange) {
            const char16_t* match[2] = {};
            found = item.m_pNumRange->m_bValid &&
                    FindNumRangeInString(t.data() + s, t.data(), t.data() + e, *item.m_pNumRange, match);
        } else if (whole && regex) {
            found = !wholeNothing && ov::RegexMatchWhole(*regex, t.data() + s, t.data() + e, FilterWholeMatchRetryLimit) == 1;
        } else if (whole) {
            found = !wholeNothing && scope == find;
        } else if (regex) {
            found = ov::RegexSearch(*regex, t.data() + s, t.data() + e, t.data() + s, false) != nullptr;
        } else if (f & ovFindReplaceOnlyWord) {
            for (size_t p = scope.find(find); !find.empty() && p != std::u16string::npos; p = scope.find(find, p + 1))
                if (WordAt(subject, size_t(s) + p, find.size(), s, e)) {
                    found = true;
                    break;
                }
        } else {
            found = !find.empty() && scope.find(find) != std::u16string::npos;
        }
    }
    return found != negative;
}

/// The literal left-to-right rule over every item (no early stop): a group's items ANDed,
/// each group combined with the result so far by its first item's OR bit.
inline bool RefLine(const CDocCore& doc, const CRefLine& line, const std::vector<CRegex*>& regexes)
{
    const std::vector<CFilterItem>& items = doc.m_Filter.m_aFilterItem;
    bool result = true;
    for (size_t i = 0; i < items.size();) {
        bool g = RefItem(items[i], line, regexes[i]);
        size_t j = i + 1;
        for (; j < items.size() && items[j].m_bGroupNext; ++j)
            g = RefItem(items[j], line, regexes[j]) && g;
        const bool orBit = i > 0 && (items[i].m_nFlags & ovFindLogicalOr);
        result = i == 0 ? g : orBit ? (result || g) : (result && g);
        i = j;
    }
    return result;
}

/// The reference's own expressions, one per expression item.
class CRefRegexes {
public:
    explicit CRefRegexes(const CDocCore& doc)
    {
        for (const CFilterItem& item : doc.m_Filter.m_aFilterItem) {
            uint32_t error = 0;
            m_list.push_back((item.m_nFlags & ovFindReplaceRegExp) ? ov::NewFilterRegex(item.m_nFlags, item.m_pszFind, error)
                                                                   : nullptr);
        }
    }
    ~CRefRegexes()
    {
        for (CRegex* r : m_list)
            DeleteRegexHost(r);
    }
    const std::vector<CRegex*>& List() const { return m_list; }

private:
    std::vector<CRegex*> m_list;
};

/// The hidden bits of every line.
inline std::vector<bool> HiddenBits(const CDocCore& doc)
{
    std::vector<bool> out(size_t(doc.GetLineCount()));
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out[size_t(i)] = (doc.RecordAt(i)->m_byFlags & LINE_HIDDEN) != 0;
    return out;
}

/// Runs a pass over every line: mode 0 normal, 1 find first, 2 restrict; workers above 0
/// forces the worker count, chunk above 0 the chunk and per-worker lines.
struct CPassResult {
    ov::HRESULT status = 0;
    int64_t count = 0;
    int64_t found = -1;
};
inline CPassResult RunPass(CDocCore& doc, CFilterPassData& data, uint8_t mode, int workers = 0, int64_t chunk = 0)
{
    data.m_nFirst = data.m_nWholeFirst = 0;
    data.m_nEnd = doc.GetLineCount();
    data.m_nFilterMode = mode;
    data.nForceSlots = workers;
    data.nMinLinesForTest = chunk;
    CPassResult r;
    r.status = doc.RunFilterPass(data, &r.count);
    r.found = data.m_nFoundLine;
    return r;
}

/// The reference's result of a list on one line: the conditions compiled by the fixture
/// into a document of their own and folded literally.
class CReference {
public:
    explicit CReference(const std::vector<CCond>& conds)
    {
        CFilterPassData data;
        m_compiled.Compile(m_doc, conds, data);
        m_regexes = std::make_unique<CRefRegexes>(m_doc);
        m_empty = m_doc.m_Filter.m_aFilterItem.empty();
    }
    bool Passes(const std::u16string& text) const
    {
        return RefLine(m_doc, CRefLine{text, LineEndLf, false}, m_regexes->List());
    }
    /// No usable condition: the run's count -1.
    bool Empty() const { return m_empty; }

private:
    CTestDoc m_doc;
    CCompiled m_compiled;
    std::unique_ptr<CRefRegexes> m_regexes;
    bool m_empty = false;
};

}  // namespace filter_test
