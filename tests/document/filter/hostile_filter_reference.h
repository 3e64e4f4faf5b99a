#pragma once
// The plain reference of the filter commands over hostile content, shared by the document's
// and the pane's model checks: one condition's result on a line read straight from the rules
// (scope, requirements, case, whole word, expression, whole string, inversion), the left-to-
// right fold, the context lines and the last empty line, the extract of the matches, and the
// seeded hostile lines and conditions. Regular expressions are judged by the editor's own
// engine (the reference only picks the subject and the window) and word units by its word
// table: the model cannot catch a fault of the engine itself.

#include "core/document/basic_doc.h"
#include "core/document/filter/filter_matches.h"
#include "core/document/filter/filter_state.h"
#include "core/document/str_line.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/find_units.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace filter_hostile {

constexpr uint64_t C = ovFindReplaceCase, W = ovFindReplaceOnlyWord, R = ovFindReplaceRegExp,
                   H = ovFindWholeString, N = ovFindNegative, Or = ovFindLogicalOr;
constexpr uint64_t NlLf = ovExFindMatchNL | ovExFindLfOnly, NlCr = ovExFindMatchNL | ovExFindCrOnly,
                   Marked = ovExFindBookmarkedOnly, Unmarked = ovExFindUnbookmarkedOnly;

inline std::u16string Lower(std::u16string s)
{
    if (!s.empty())
        MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}

inline std::u16string Upper(std::u16string s)
{
    if (!s.empty())
        MakeUpperFast(s.data(), s.data(), long(s.size()));
    return s;
}

inline std::string Printable(const std::u16string& s, size_t most = 40)
{
    std::ostringstream out;
    for (size_t i = 0; i < s.size() && i < most; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x7F)
            out << char(c);
        else
            out << "\\u" << std::hex << unsigned(c) << std::dec;
    }
    if (s.size() > most)
        out << "...(" << s.size() << ")";
    return out.str();
}

/// One line as the reference sees it: the document's own text (as the storage decoded it),
/// its line end and its bookmark.
struct CLine {
    std::u16string text;
    uint8_t end = LineEndLf;
    bool bookmark = false;
};

/// Cells of a comma-separated line with quotes: a cell that starts with a quote runs to
/// the closing quote (a doubled quote stays inside), then on to the next comma.
inline std::vector<std::pair<int32_t, int32_t>> Cells(const std::u16string& t)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    const int32_t n = int32_t(t.size());
    int32_t i = 0;
    for (;;) {
        const int32_t start = i;
        if (i < n && t[size_t(i)] == u'"') {
            for (++i; i < n; ++i) {
                if (t[size_t(i)] != u'"')
                    continue;
                if (i + 1 < n && t[size_t(i + 1)] == u'"') {
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
        }
        while (i < n && t[size_t(i)] != u',')
            ++i;
        cells.emplace_back(start, i);
        if (i >= n)
            break;
        ++i;
    }
    return cells;
}

inline bool IsWordUnit(char16_t c) { return g_abBasicWordType[uint16_t(c)] == 0; }

/// A condition's scope in the line: false when it has no text.
inline bool Scope(const CFilterDlgItem& c, const std::u16string& t, int32_t& s, int32_t& e, bool& wholeNothing,
                  bool forList = false)
{
    const int32_t len = int32_t(t.size());
    s = 0;
    e = len;
    wholeNothing = false;
    if (c.m_nColumn == -1)
        return true;
    if (c.m_nColumn == -2) {
        if (c.m_nBegin == -1) {
            // The match list reads begin -1 as the last end units literally: with end -1 that
            // starts past the line, and the item lists nothing.
            s = c.m_nEnd == -1 ? (forList ? len + 1 : 0) : std::max(len - c.m_nEnd, 0);
        } else {
            wholeNothing = c.m_nBegin < -1;
            s = std::max(c.m_nBegin, 0);
            e = c.m_nEnd == -1 || c.m_nEnd > len ? len : c.m_nEnd;
        }
        return true;
    }
    if (c.m_nColumn >= 0) {
        const auto cells = Cells(t);
        if (size_t(c.m_nColumn) >= cells.size())
            return false;
        s = cells[size_t(c.m_nColumn)].first;
        e = cells[size_t(c.m_nColumn)].second;
        return true;
    }
    return false;
}

/// The text a case-blind condition looks for, as the run prepares it: lower-cased, or kept
/// (and matched with case) when no case mapping changes it.
inline bool MatchesCase(const CFilterDlgItem& c)
{
    if (c.m_nFlags & (C | R))
        return true;
    return c.m_strFind.empty() || Lower(c.m_strFind) == Upper(c.m_strFind);
}

/// Whether the regular expression (compiled for the scope as its whole subject) finds a
/// match in [s, e).
inline CRegex* Compile(const CFilterDlgItem& c)
{
    uint32_t error = 0;
    return ov::NewFilterRegex(c.m_nFlags | FilterItemEnabled, c.m_strFind.c_str(), error);
}

/// One condition's result on a line, read straight from the rules.
inline bool CondHolds(const CFilterDlgItem& c, const CLine& line, bool strictWords)
{
    const uint64_t f = c.m_nFlags;
    const std::u16string& t = line.text;
    if (f & ovExFindMatchNL) {
        const uint64_t kinds[4] = {ovExFindCrLf, ovExFindCrOnly, ovExFindLfOnly, ovExFindNLOthers};
        if (!(f & kinds[line.end & 3]))
            return false;
    }
    if (f & (Marked | Unmarked)) {
        if (!(line.bookmark ? (f & Marked) : (f & Unmarked)))
            return false;
    }
    if ((f & (ovExFindMatchNL | Marked | Unmarked)) && c.m_strFind.empty() && !(f & H))
        return true;
    int32_t s = 0, e = 0;
    bool wholeNothing = false;
    const bool hasText = Scope(c, t, s, e, wholeNothing);
    const bool negative = (f & N) != 0;
    const bool whole = (f & H) != 0;
    const bool regexItem = (f & R) != 0;
    if (!((hasText && s < e && !t.empty()) || negative || regexItem || (whole && hasText && s <= e)))
        return false;
    bool found = false;
    if (hasText && s <= e) {
        const bool matchCase = MatchesCase(c);
        const std::u16string subject = matchCase ? t : Lower(t);
        const std::u16string find = matchCase ? c.m_strFind : Lower(c.m_strFind);
        const std::u16string scope = subject.substr(size_t(s), size_t(e - s));
        if (regexItem) {
            CRegex* regex = Compile(c);
            if (regex) {
                if (whole) {
                    found = !wholeNothing && ov::RegexMatchWhole(*regex, t.data() + s, t.data() + e, 1000000) == 1;
                } else if (c.m_nColumn == -2) {
                    // A character range is searched with the whole line as the subject (its
                    // anchors match at the line's ends only): the first match from the
                    // range's start counts when it ends inside the range.
                    const char16_t* at = ov::RegexSearch(*regex, t.data(), t.data() + t.size(), t.data() + s, false);
                    found = at && at - t.data() <= e && at - t.data() + ov::RegexGroupLength(*regex, 0) <= e;
                } else {
                    // The line or a cell is the whole subject.
                    found = ov::RegexSearch(*regex, t.data() + s, t.data() + e, t.data() + s, false) != nullptr;
                }
                DeleteRegexHost(regex);
            }
        } else if (whole) {
            found = !wholeNothing && scope == find;
        } else if (f & W) {
            // A word boundary on either side of each end: the unit outside or the match's own.
            for (size_t p = find.empty() ? std::u16string::npos : scope.find(find); p != std::u16string::npos;
                 p = scope.find(find, p + 1)) {
                const size_t at = size_t(s) + p, after = at + find.size();
                // The multi-string lists look only at the units outside the match.
                const bool startOk =
                    int32_t(at) == s || !IsWordUnit(t[at - 1]) || (!strictWords && !IsWordUnit(t[at]));
                const bool endOk =
                    after == t.size() || !IsWordUnit(t[after]) || (!strictWords && !IsWordUnit(t[after - 1]));
                if (startOk && endOk) {
                    found = true;
                    break;
                }
            }
        } else {
            found = !find.empty() && scope.find(find) != std::u16string::npos;
        }
    }
    return found != negative;
}

inline bool Usable(const CFilterDlgItem& c)
{
    return (c.m_nFlags & FilterItemEnabled) &&
           (!c.m_strFind.empty() || (c.m_nFlags & (H | ovExFindMatchNL | Marked | Unmarked)));
}

/// The list's result on a line: usable conditions folded left to right, OR where a
/// condition has the OR bit (not on the first), AND otherwise.
inline bool ListPasses(const std::vector<CFilterDlgItem>& list, const CLine& line, bool multi)
{
    bool result = true, first = true;
    for (const CFilterDlgItem& c : list) {
        if (!Usable(c))
            continue;
        const bool holds = CondHolds(c, line, multi);
        result = first ? holds : (c.m_nFlags & Or) ? (result || holds) : (result && holds);
        first = false;
    }
    return result;
}

/// The matches of one line for the extract: (start, length) pairs, item by item.
using CMatches = std::vector<std::pair<int32_t, int32_t>>;

inline void PlainMatches(const CFilterDlgItem& c, const std::u16string& t, int32_t s, int32_t e, bool all, CMatches& out)
{
    const bool matchCase = MatchesCase(c);
    const std::u16string subject = matchCase ? t : Lower(t);
    const std::u16string find = matchCase ? c.m_strFind : Lower(c.m_strFind);
    const int32_t n = int32_t(find.size()), len = int32_t(t.size());
    if (n == 0)
        return;
    // Every start is tried; none begins or ends between the halves of a pair.
    for (int32_t x = s; x < e;) {
        bool hit = x + n <= len && subject.compare(size_t(x), size_t(n), find) == 0 &&
                   !ov::SplitsPair(t.data(), len, x, n);
        if (hit && (c.m_nFlags & W)) {
            const bool startOk = x == s || !IsWordUnit(t[size_t(x - 1)]) || !IsWordUnit(t[size_t(x)]);
            const bool endOk = x + n == len || !IsWordUnit(t[size_t(x + n)]) || !IsWordUnit(t[size_t(x + n - 1)]);
            hit = startOk && endOk;
        }
        if (hit) {
            out.emplace_back(x, n);
            if (!all)
                return;
            x += n;
            continue;
        }
        ++x;
    }
}

inline void ItemMatches(const CFilterDlgItem& c, const std::u16string& t, bool all, CMatches& out)
{
    const uint64_t f = c.m_nFlags;
    if (!(f & FilterItemEnabled) || (f & N) || !Usable(c))
        return;
    int32_t s = 0, e = 0;
    bool wholeNothing = false;
    if (!Scope(c, t, s, e, wholeNothing, true))
        return;
    e = std::min(e, int32_t(t.size()));
    if (e <= s)
        return;
    if (f & H) {
        if (wholeNothing || s < 0 || e <= s)
            return;
        bool hit = false;
        if (f & R) {
            CRegex* regex = Compile(c);
            hit = regex && ov::RegexMatchWhole(*regex, t.data() + s, t.data() + e, 1000000) == 1;
            DeleteRegexHost(regex);
        } else {
            const bool matchCase = MatchesCase(c);
            hit = (matchCase ? t : Lower(t)).substr(size_t(s), size_t(e - s)) ==
                  (matchCase ? c.m_strFind : Lower(c.m_strFind));
        }
        if (hit)
            out.emplace_back(s, e - s);
        return;
    }
    if (f & R) {
        if (e < s)
            return;
        CRegex* regex = Compile(c);
        if (!regex)
            return;
        for (const char16_t* pos = t.data() + s; pos <= t.data() + e;) {
            const char16_t* ms = ov::RegexSearch(*regex, t.data() + s, t.data() + e, pos, false);
            if (!ms)
                break;
            const int32_t length = ov::RegexGroupLength(*regex, 0);
            if (length == 0)
                break;
            out.emplace_back(int32_t(ms - t.data()), length);
            if (!all)
                break;
            pos = ms + length;
        }
        DeleteRegexHost(regex);
        return;
    }
    PlainMatches(c, t, s, e, all, out);
}

/// The first hit of one multi-string list: the shortest length that occurs anywhere first,
/// at its leftmost place.
inline bool FirstSimple(std::vector<std::u16string> list, const std::u16string& text, bool word, CMatches& out)
{
    std::sort(list.begin(), list.end(), [](const std::u16string& a, const std::u16string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (size_t i = 0; i < list.size();) {
        const size_t n = list[i].size();
        size_t j = i;
        while (j < list.size() && list[j].size() == n)
            ++j;
        if (n > 0) {
            for (size_t x = 0; x + n <= text.size(); ++x) {
                bool hit = false;
                for (size_t k = i; k < j && !hit; ++k)
                    hit = text.compare(x, n, list[k]) == 0 &&
                          !ov::SplitsPair(text.data(), int64_t(text.size()), int64_t(x), int64_t(n));
                if (hit && word)
                    hit = (x == 0 || !IsWordUnit(text[x - 1])) && (x + n == text.size() || !IsWordUnit(text[x + n]));
                if (hit) {
                    out.emplace_back(int32_t(x), int32_t(n));
                    return true;
                }
            }
        }
        i = j;
    }
    return false;
}

/// The leftmost match at or after x of any item of the four multi-string lists (lists 0
/// and 2 in the text, 1 and 3 in the lower-cased copy; a word item where the unit before or
/// at the place is a non-word unit, ending at a word boundary).
inline bool NextMulti(const std::vector<std::u16string> (&lists)[4], const std::u16string& t,
                      const std::u16string& lower, int32_t x, std::pair<int32_t, int32_t>& hit)
{
    const int32_t len = int32_t(t.size());
    for (int32_t p = x; p < len; ++p)
        for (int k = 0; k < 4; ++k)
            for (const std::u16string& item : lists[k]) {
                const int32_t n = int32_t(item.size());
                if (n == 0 || p + n > len || (k % 2 ? lower : t).compare(size_t(p), size_t(n), item) != 0)
                    continue;
                if (k >= 2) {
                    const bool startOk = p == 0 || !IsWordUnit(t[size_t(p - 1)]) || !IsWordUnit(t[size_t(p)]);
                    const bool endOk =
                        p + n == len || !IsWordUnit(t[size_t(p + n)]) || !IsWordUnit(t[size_t(p + n - 1)]);
                    if (!startOk || !endOk)
                        continue;
                }
                hit = {p, n};
                return true;
            }
    return false;
}

/// The match list of a shown line, item by item: every match (all) or the first of each
/// item (the multi-string lists: the first of all).
inline CMatches MatchList(const std::vector<CFilterDlgItem>& list, bool multi, const std::u16string& t, bool all)
{
    CMatches matches;
    if (!multi) {
        for (const CFilterDlgItem& c : list)
            ItemMatches(c, t, all, matches);
        return matches;
    }
    // All plain texts on the whole line: the four lists, each sorted by length.
    std::vector<std::u16string> lists[4];
    for (const CFilterDlgItem& c : list)
        if (Usable(c))
            lists[((c.m_nFlags & W) ? 2 : 0) + (MatchesCase(c) ? 0 : 1)].push_back(MatchesCase(c) ? c.m_strFind
                                                                                                  : Lower(c.m_strFind));
    for (std::vector<std::u16string>& l : lists)
        std::sort(l.begin(), l.end(), [](const std::u16string& a, const std::u16string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
    const std::u16string lower = Lower(t);
    if (!all) {
        FirstSimple(lists[0], t, false, matches) || FirstSimple(lists[2], t, true, matches) ||
            FirstSimple(lists[1], lower, false, matches) || FirstSimple(lists[3], lower, true, matches);
        return matches;
    }
    std::pair<int32_t, int32_t> hit;
    for (int32_t x = 0; NextMulti(lists, t, lower, x, hit); x = hit.first + std::max(hit.second, 1))
        matches.push_back(hit);
    return matches;
}

/// The line the extract writes for a shown line, or nothing (false).
inline bool ExtractLine(const std::vector<CFilterDlgItem>& list, bool multi, const std::u16string& t, bool all,
                        const std::u16string& delimiter, std::u16string& line)
{
    CMatches matches = MatchList(list, multi, t, all);
    if (matches.empty())
        return false;
    if (!all) {
        line = t.substr(size_t(matches[0].first), size_t(matches[0].second));
        return true;
    }
    std::sort(matches.begin(), matches.end());
    line.clear();
    bool any = false;
    for (size_t i = 0; i < matches.size(); ++i) {
        if (i + 1 < matches.size() && matches[i + 1].first == matches[i].first)
            continue;
        if (any)
            line += delimiter;
        line += t.substr(size_t(matches[i].first), size_t(matches[i].second));
        any = true;
    }
    return true;
}

/// What the reference expects of one filter command.
struct CExpect {
    std::vector<bool> shown;
    int64_t count = 0;
    int32_t status = 0;
};

inline bool IsMulti(const std::vector<CFilterDlgItem>& list);

inline CExpect RefFilter(const std::vector<CLine>& lines, const std::vector<CFilterDlgItem>& list, int32_t before,
                         int32_t after)
{
    const bool multi = IsMulti(list);
    CExpect x;
    const int64_t n = int64_t(lines.size());
    x.shown.assign(size_t(n), true);
    int64_t end = n;
    if (n > 0 && lines.back().text.empty() && !lines.back().bookmark)
        --end;
    if (end < 1) {
        x.status = 1;
        return x;
    }
    for (int64_t y = 0; y < end; ++y) {
        x.shown[size_t(y)] = ListPasses(list, lines[size_t(y)], multi);
        x.count += x.shown[size_t(y)] ? 1 : 0;
    }
    const std::vector<bool> passed = x.shown;
    if (before > 0)
        for (int64_t y = 1; y < end; ++y)
            if (passed[size_t(y)] && !passed[size_t(y - 1)])
                for (int64_t k = std::max<int64_t>(0, y - before); k < y; ++k)
                    x.shown[size_t(k)] = true;
    if (after > 0)
        for (int64_t y = end - 2; y >= 0; --y)
            if (passed[size_t(y)] && !passed[size_t(y + 1)])
                for (int64_t k = y + 1; k <= std::min(end - 1, y + after); ++k)
                    x.shown[size_t(k)] = true;
    x.status = x.count == 0 ? 1 : 0;
    return x;
}

/// Lines of the document as the reference reads them.
inline std::vector<CLine> LinesOf(CBasicDoc& doc)
{
    std::vector<CLine> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        out.push_back({doc.RecordAt(y)->GetCString(&doc), uint8_t(rec->m_byFlags & 3),
                       (rec->m_byFlags & LINE_BOOKMARK) != 0});
    }
    return out;
}

inline std::string ShownText(const std::vector<bool>& shown)
{
    std::string out;
    for (const bool s : shown)
        out += s ? '1' : '0';
    return out;
}

inline std::vector<bool> ShownOf(CBasicDoc& doc)
{
    std::vector<bool> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(!doc.IsHiddenLine(y));
    return out;
}

/// The document's match list of a line as (start, length) pairs, sorted.
inline CMatches DocMatchList(CDocCore& doc, const std::u16string& line, bool all)
{
    CLineBuf scratch;
    scratch.GetBuf(16);
    CFilterMatchList list;
    doc.GetFilterMatches(line.data(), int32_t(line.size()), scratch, &list, all);
    CMatches out;
    for (const CFilterMatch& m : list)
        out.emplace_back(int32_t(m.first - line.data()), int32_t(m.second));
    std::sort(out.begin(), out.end());
    return out;
}

inline bool AnyFoundMark(CBasicDoc& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK)
            return true;
    return false;
}

// ---- The hostile content ----

inline const std::u16string Fragments[] = {
    u"abc", u"ABC", u"Abc", u"x", std::u16string(1, u'\0'), u"\xD800", u"\xDC00", u"e\u0301", u"\u00DF", u"SS",
    u"\u0130", u"i", u"\u0131", u"I", u"\u03A3", u"\u03C3", u"\u03C2", u",", u"\"", u"\"a,b\"", u"\"q\"\"r\"", u" ",
    u"_", u"-5", u"+5", u"1e400", u"007", u"10.0.0.255", u"::1", u"2020/02/29", u"2021/02/29", u"foo", u"foobar",
    u"foo_bar", u"\t", u"\U0001F600", u"a\u0300b"};

inline std::u16string RandomLine(std::mt19937& rnd)
{
    std::u16string line;
    const int parts = int(rnd() % 7);
    for (int i = 0; i < parts; ++i)
        line += Fragments[rnd() % std::size(Fragments)];
    return line;
}

/// A separated-values line: cells joined by commas, some quoted (commas and doubled quotes
/// inside), the others without quotes or commas.
inline std::u16string RandomCsvLine(std::mt19937& rnd)
{
    std::u16string line;
    const int cells = int(rnd() % 5);
    for (int i = 0; i < cells; ++i) {
        if (i > 0)
            line += u',';
        std::u16string cell;
        for (int k = int(rnd() % 3); k > 0; --k) {
            const std::u16string& f = Fragments[rnd() % std::size(Fragments)];
            if (f.find_first_of(u"\",") == std::u16string::npos)
                cell += f;
        }
        if (rnd() % 3 == 0)
            line += u"\"" + cell + (rnd() % 2 ? u"," : u"\"\"") + cell + u"\"";
        else
            line += cell;
    }
    return line;
}

/// A text of n lines with mixed line ends, now and then a line of 70,000 units, and an
/// empty last line or none; csv: the lines made of cells.
inline std::u16string RandomText(std::mt19937& rnd, int n, bool csv)
{
    static const std::u16string Ends[] = {u"\n", u"\r\n", u"\r"};
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        if (rnd() % 40 == 0) {
            std::u16string big;
            while (big.size() < 70000)
                big += csv ? RandomCsvLine(rnd) + u"," : Fragments[rnd() % std::size(Fragments)];
            text += big;
        } else {
            text += csv ? RandomCsvLine(rnd) : RandomLine(rnd);
        }
        if (i + 1 < n || rnd() % 2)
            text += Ends[rnd() % std::size(Ends)];
    }
    return text;
}

inline const std::u16string Texts[] = {u"abc", u"ABC", u"\u00DF", u"ss", u"\u0130", u"i", u"\u0131", u"\u03A3",
                                       u"\u03C3", u"\u03C2", u"foo", u"e\u0301", u"\xD800", u"5", u"\"", u",",
                                       u"a,b", u"x", u"\U0001F600", u"", u"q\"\"r", u"1e400"};
inline const std::u16string Expressions[] = {u"x*", u"^", u"$", u"a|", u"^abc$", u"b.c", u"\\d+", u"(?i)ss",
                                             u"^$", u"foo\\b", u"\\w+", u"[\u03C3\u03C2]", u".", u"\\n"};
inline const std::u16string Wholes[] = {u"", u"abc", u"x", u"ABC", u"\"a,b\"", u"a,b", u"foo", u"\u00DF", u"\u0130"};

inline CFilterDlgItem RandomCond(std::mt19937& rnd, bool first, bool csv)
{
    CFilterDlgItem c;
    c.m_nFlags = FilterItemEnabled;
    c.m_nColumn = -1;
    c.m_nBegin = 0;
    c.m_nEnd = -1;
    switch (rnd() % 8) {
    case 0:
    case 1:
    case 2:
        c.m_strFind = Texts[rnd() % std::size(Texts)];
        c.m_nFlags |= (rnd() % 3 == 0 ? C : 0) | (rnd() % 4 == 0 ? W : 0);
        break;
    case 3:
        c.m_strFind = Expressions[rnd() % std::size(Expressions)];
        c.m_nFlags |= R | (rnd() % 3 == 0 ? C : 0);
        // On a cell, on a character range, or on the line.
        if (csv && rnd() % 2) {
            c.m_nColumn = int32_t(rnd() % 4);
        } else if (rnd() % 3 == 0) {
            c.m_nColumn = -2;
            c.m_nBegin = int32_t(rnd() % 4);
            c.m_nEnd = rnd() % 2 ? -1 : int32_t(rnd() % 8);
        }
        break;
    case 4:
        c.m_strFind = Wholes[rnd() % std::size(Wholes)];
        c.m_nFlags |= H | (rnd() % 3 == 0 ? C : 0);
        break;
    case 5: {
        static const uint64_t Kinds[] = {NlLf, NlCr, Marked, Unmarked, Marked | Unmarked};
        c.m_nFlags |= Kinds[rnd() % std::size(Kinds)];
        if (rnd() % 2)
            c.m_strFind = Texts[rnd() % std::size(Texts)];
        break;
    }
    case 6:
        c.m_strFind = Texts[rnd() % std::size(Texts)];
        c.m_nColumn = -2;
        c.m_nBegin = int32_t(rnd() % 4) - 1;
        c.m_nEnd = rnd() % 2 ? -1 : int32_t(rnd() % 6);
        if (rnd() % 3 == 0)
            c.m_nFlags |= H;
        break;
    default:
        c.m_strFind = rnd() % 2 ? Texts[rnd() % std::size(Texts)] : Wholes[rnd() % std::size(Wholes)];
        if (csv)
            c.m_nColumn = int32_t(rnd() % 4);
        if (rnd() % 2)
            c.m_nFlags |= H;
        break;
    }
    if (rnd() % 5 == 0)
        c.m_nFlags |= N;
    if (!first && rnd() % 2)
        c.m_nFlags |= Or;
    if (rnd() % 12 == 0)
        c.m_nFlags &= ~FilterItemEnabled;
    return c;
}

inline std::string DescribeList(const std::vector<CFilterDlgItem>& list)
{
    std::ostringstream out;
    for (const CFilterDlgItem& c : list)
        out << "[" << Printable(c.m_strFind) << " flags 0x" << std::hex << c.m_nFlags << std::dec << " col "
            << c.m_nColumn << " " << c.m_nBegin << ".." << c.m_nEnd << "] ";
    return out.str();
}

/// The multi-string mode of the run: every usable condition a plain text on the whole line,
/// all ORed, more than one, and not every one a whole string.
inline bool IsMulti(const std::vector<CFilterDlgItem>& list)
{
    if (list.size() < 2)
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        const CFilterDlgItem& c = list[i];
        if (c.m_nColumn != -1 || (c.m_nFlags & (R | H | N | ovExFindMatchNL | Marked | Unmarked)) ||
            (i > 0 && !(c.m_nFlags & Or)))
            return false;
    }
    return true;
}

}  // namespace filter_hostile
