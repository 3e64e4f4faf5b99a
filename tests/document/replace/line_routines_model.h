#pragma once
// The naive reference of the whole-line plain matchers and rewriters: every candidate
// start tried in turn, a match never beginning or ending between the two halves of a
// surrogate pair, ordinal and ignore-case comparison unit by unit,
// the word test by word type; and the fixture that runs one routine on one line with
// every list, cell and buffer it may write.

#include "core/document/replace/line/line_args.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/document/test_doc.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace line_model {

inline bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
inline bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
/// Whether the match of n units at p begins or ends between the halves of a pair of t.
inline bool SplitsPair(const std::u16string& t, int64_t p, int64_t n)
{
    auto inside = [&](int64_t x) {
        return x > 0 && x < int64_t(t.size()) && IsHigh(t[size_t(x - 1)]) && IsLow(t[size_t(x)]);
    };
    return inside(p) || inside(p + n);
}
inline char16_t Upper(char16_t c)
{
    char16_t u = c;
    MakeUpperFast(&c, &u, 1);
    return u;
}
inline bool WordUnit(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}
/// The word test on t: each side passes at the text's end or next to a delimiter.
inline bool WholeWord(const std::u16string& t, int64_t p, int64_t n)
{
    const bool left = p == 0 || !WordUnit(t[size_t(p - 1)]) || !WordUnit(t[size_t(p)]);
    const size_t e = size_t(p + n);
    const bool right = e == t.size() || !WordUnit(t[e]) || !WordUnit(t[e - 1]);
    return left && right;
}

enum class ECompare { Exact, Ordinal, Kernel };

/// Compares the find text at p: exactly, by simple upper forms, or as the ignore-case
/// kernels do (the unit equals the find unit or the unit of upper).
inline bool EqualAt(const std::u16string& t, int64_t p, const std::u16string& f, ECompare how,
                    const std::u16string& upper = {})
{
    for (size_t i = 0; i < f.size(); ++i) {
        const char16_t a = t[size_t(p) + i], b = f[i];
        const bool same = how == ECompare::Exact     ? a == b
                          : how == ECompare::Ordinal ? a == b || Upper(a) == Upper(b)
                                                     : a == b || a == upper[i];
        if (!same)
            return false;
    }
    return true;
}

/// Every match going forward from s, not overlapping, none splitting a surrogate pair.
inline std::vector<int64_t> AllMatches(const std::u16string& t, int64_t s, const std::u16string& f, ECompare how,
                                       bool word, const std::u16string& upper = {})
{
    std::vector<int64_t> out;
    const int64_t n = int64_t(f.size()), hi = int64_t(t.size()) - n;
    if (n == 0)
        return out;
    for (int64_t p = s; p <= hi;) {
        if (EqualAt(t, p, f, how, upper) && !SplitsPair(t, p, n) && (!word || WholeWord(t, p, n))) {
            out.push_back(p);
            p += n;
        } else {
            ++p;
        }
    }
    return out;
}

/// The last match from hi = len - n down to s that splits no surrogate pair.
inline int64_t LastMatch(const std::u16string& t, int64_t s, const std::u16string& f, ECompare how, bool word)
{
    const int64_t n = int64_t(f.size());
    for (int64_t p = int64_t(t.size()) - n; p >= s; --p)
        if (EqualAt(t, p, f, how) && !SplitsPair(t, p, n) && (!word || WholeWord(t, p, n)))
            return p;
    return -1;
}

/// One undo record of a rewrite: its span in the new line and its text (none: the find text).
struct CUndoStep {
    int64_t start = 0, end = 0;
    bool bText = false;
    std::u16string text;
    bool operator==(const CUndoStep&) const = default;
};

/// One replacement record as the record builder merges them (a record starting where the
/// one before ends joins it).
struct CInfo {
    int64_t start = 0, end = 0;
    std::u16string text;
    bool operator==(const CInfo&) const = default;
};
inline void AddInfo(std::vector<CInfo>& infos, int64_t s, int64_t e, const std::u16string& text)
{
    if (!infos.empty() && infos.back().end == s) {
        infos.back().end = e;
        infos.back().text += text;
        return;
    }
    infos.push_back({s, e, text});
}

/// What one call of a per-line routine leaves behind.
struct COutcome {
    int32_t result = 0;
    std::u16string line;
    int64_t lineLen = -7;
    int32_t bound = -7;
    int32_t matchStart = -7, matchEnd = -7;
    std::vector<CUndoStep> undo;
    std::vector<CInfo> infos;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    bool bMarked = false;
    bool operator==(const COutcome&) const = default;
};

inline std::string Units(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\u" + std::to_string(int(c)) + ";";
    return out;
}

/// Readable failures.
inline void PrintTo(const COutcome& o, std::ostream* os)
{
    *os << "result " << o.result << " line '" << Units(o.line) << "' len " << o.lineLen << " bound " << o.bound
        << " cells " << o.matchStart << "," << o.matchEnd << " marked " << o.bMarked << " undo";
    for (const CUndoStep& u : o.undo)
        *os << " [" << u.start << "," << u.end << (u.bText ? " '" + Units(u.text) + "'" : std::string()) << "]";
    *os << " infos";
    for (const CInfo& i : o.infos)
        *os << " [" << i.start << "," << i.end << " '" << Units(i.text) << "']";
    *os << " ranges";
    for (const auto& [s, e] : o.ranges)
        *os << " [" << s << "," << e << "]";
}

/// One line and every list, cell and buffer a routine may write.
struct CLineCall {
    explicit CLineCall(CTestDoc& doc) : m_doc(doc) {}
    CLineArgs Args(const std::u16string& text, const std::u16string& find, const std::u16string& replace,
                   uint64_t flags, int32_t start = 0)
    {
        m_text = text;
        m_find = find;
        m_replace = replace;
        CLineArgs a;
        a.pDoc = &m_doc;
        a.pLine = &m_rec;
        a.pOut = &m_out;
        a.pText = m_text.empty() ? nullptr : m_text.data();
        a.nLen = int64_t(m_text.size());
        a.pHistory = &m_history;
        a.pFind = m_find.c_str();
        a.nFindLen = int32_t(m_find.size());
        a.pReplace = m_replace.c_str();
        a.nReplaceLen = int32_t(m_replace.size());
        a.nLine = 3;
        a.nStart = start;
        a.pBound = &m_bound;
        a.nFlags = flags;
        a.pLineBreak = &m_lineBreak;
        a.pRanges = &m_ranges;
        a.pInfos = &m_infos;
        a.pHeap = &m_heap;
        a.pLineLen = &m_lineLen;
        a.pLower = &m_lower;
        a.pMatchStart = &m_matchStart;
        a.pMatchEnd = &m_matchEnd;
        m_lineLen = a.nLen;
        return a;
    }
    /// The outcome of a call that returned result (the line read from the buffer when
    /// the result is positive and a rewrite ran).
    COutcome Outcome(int32_t result, bool rewrite)
    {
        COutcome o;
        o.result = result;
        o.lineLen = m_lineLen;
        o.bound = m_bound;
        o.matchStart = m_matchStart;
        o.matchEnd = m_matchEnd;
        if (rewrite && result > 0)
            o.line.assign(m_out.m_p, size_t(m_lineLen));
        for (size_t i = 0; i < m_history.Size(); ++i) {
            const CHistoryRecord& r = m_history.m_aRecords[i];
            CUndoStep step{int64_t(r.topX), int64_t(r.bottomX), r.string != nullptr, {}};
            if (r.string)
                step.text = r.string;
            o.undo.push_back(step);
        }
        for (const CReplaceInfo& i : m_infos)
            o.infos.push_back({i.m_ptStart.x, i.m_ptEnd.x, std::u16string(i.m_pText, size_t(i.m_nLength))});
        for (const CRange& r : m_ranges)
            o.ranges.emplace_back(r.xStart, r.xEnd);
        o.bMarked = (m_rec.m_byFlags & LINE_FIND_MARK) != 0;
        return o;
    }
    CTestDoc& m_doc;
    CStrLine m_rec{};
    CLineBuf m_out;
    CLineBuf m_lower;
    CHistoryList m_history;
    CHistoryHeap m_heap;
    std::vector<CRange> m_ranges;
    std::vector<CReplaceInfo> m_infos;
    std::u16string m_text, m_find, m_replace;
    int64_t m_lineLen = 0;
    int32_t m_bound = -7;
    int32_t m_matchStart = -7, m_matchEnd = -7;
    uint8_t m_lineBreak = 0;
};

}  // namespace line_model
