// Find over hostile text, by the pane object's commands: Find Next and Find Previous (with
// and without wrap), Count, Select All, Bookmark All, the found-line marks and Replace All
// (then one Undo), seeded, on lines holding U+0000, lone surrogates, combining marks, case
// pairs beyond ASCII, runs that straddle a kernel's 16- and 32-unit blocks, overlapping
// matches, mixed line ends and an empty last line; patterns typed with escape sequences,
// whole words, match case or not. Every road takes its matches by one rule (none splits a
// surrogate pair; ignoring case a unit meets the lower form or its capital partner, a pair
// mapped as one character). A plainly written reference (every match by a simple scan of
// each line) gives what the user must see after every step: the selection, the caret, the
// multi-selection, the bookmarks and found-line marks, the count, the modified flag and
// what undo and redo offer. Every document storage (memory, the temporary line file, read in place from UTF-8,
// UTF-16 LE and code page 1252), every kernel family the processor has and one or three
// workers give exactly that. Regular expressions (empty matches, anchors) and finds in a
// box or several selections are checked storage against storage instead.

#include "core/document/find/find_setup.h"
#include "core/document/read/read_workers.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/replace_tuning_scope.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t NotFound = 1;
constexpr uint64_t EscSeq = ovFindReplaceEscSeq | ovFindReplaceCase;

// ---- storages -------------------------------------------------------------------------

using ov::test::AllStores;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::Storable;
using ov::test::StoreName;

std::string Cp1252Bytes(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t c : text)
        bytes += char(uint8_t(c));
    return bytes;
}

// ---- the document and the pattern ------------------------------------------------------

using CLine = ov::test::CRefLine;

// Hostile pieces of text: U+0000, lone surrogates of both halves, a Deseret pair and its
// case partner, combining marks, the sharp s and its capital, dotted and dotless i, the
// sigmas, the Kelvin sign, letters, blanks, an underscore.
const std::u16string Pieces[] = {
    u"a",          u"A",      u"b",      u"ab",     std::u16string(1, u'\0'), std::u16string(1, char16_t(0xDC00)),
    std::u16string(1, char16_t(0xD801)), u"\U00010400", u"\U00010428", u"e\u0301", u"\u0301", u"\u00DF",
    u"\u1E9E",     u"\u0130", u"\u0131", u"i",      u"I",     u"\u03A3",  u"\u03C3", u"\u03C2",
    u"\u212A",     u"k",      u"K",      u" ",      u"\t",    u"_",       u"aa",     u"\u00E9"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

/// A line of about len units of pieces.
std::u16string MakeLine(CGen& gen, int len)
{
    std::u16string s;
    while (int(s.size()) < len)
        s += gen.Piece();
    return s;
}

/// Lines of every length 0..70 in turn over seeds, some long, mixed line ends, sometimes an
/// empty last line (the text ends with a line break).
std::vector<CLine> MakeLines(CGen& gen, int seed)
{
    std::vector<CLine> lines;
    const int count = gen.Int(1, 9);
    for (int i = 0; i < count; ++i) {
        const int len = gen.Chance(10) ? gen.Int(200, 700) : (seed * 7 + i * 13) % 71;
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back(CLine{MakeLine(gen, len), Ends[gen.Int(0, 2)]});
    }
    if (gen.Chance(30))
        lines.push_back(CLine{u"", LineEndNone});
    lines.back().end = LineEndNone;
    return lines;
}

/// The lines as the storage holds them.
std::vector<CLine> StoredLines(EStore store, std::vector<CLine> lines)
{
    for (CLine& line : lines)
        line.text = Storable(store, line.text);
    return lines;
}

/// The text with printable ASCII as it is and every other unit as <hex>.
std::string Printable(const std::u16string& text)
{
    return ov::test::HexPrintable(text);
}

// ---- escapes, as the find text is typed ------------------------------------------------

/// The find text written with escape sequences (tests/support/text/hostile_text.h).
std::u16string Escaped(const std::u16string& text)
{
    return ov::test::EscapedFind(text);
}

/// The escapes resolved as the find resolves them, written plainly from their table.
std::u16string Unescaped(const std::u16string& text)
{
    auto hexValue = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            break;  // a backslash at the end is dropped
        const char16_t c = text[i];
        const char16_t* const Letters = u"abtnvf";
        const char16_t Units[] = {7, 8, 9, 10, 11, 12};
        if (const char16_t* at = std::char_traits<char16_t>::find(Letters, 6, c)) {
            out += Units[at - Letters];
        } else if (c == u'r') {
            // dropped: carriage returns are not kept without the line-end options
        } else if (c == u'x' || c == u'X' || c == u'u') {
            uint32_t v = 0;
            size_t k = 0;
            const size_t most = c == u'u' ? 4 : 6;
            while (k < most && i + 1 < text.size() && hexValue(text[i + 1]) >= 0) {
                v = v * 16 + uint32_t(hexValue(text[++i]));
                ++k;
            }
            if (v <= 0xFFFF) {
                out += char16_t(v);
            } else {
                out += char16_t(0xD800 + ((v - 0x10000) >> 10));
                out += char16_t(0xDC00 + (v & 0x3FF));
            }
        } else if (c >= u'0' && c <= u'7') {
            uint32_t v = uint32_t(c - u'0');
            for (int k = 1; k < 7 && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'7'; ++k)
                v = v * 8 + uint32_t(text[++i] - u'0');
            out += char16_t(v & 0xFFFF);
        } else if (c == u'8' || c == u'9') {
            out += u'\0';
            --i;  // the digit is read again as itself
        } else {
            out += c;
        }
    }
    return out;
}

// ---- the reference ---------------------------------------------------------------------

/// How units of the text meet units of the pattern.
enum class EFold {
    Exact,    // match case
    Pairs,    // the pattern's lower-case form or its upper-case partner, unit for unit
    Ordinal,  // equal simple upper-case forms of each unit on its own (the word-checking passes)
};

struct CRefFind {
    std::u16string pattern;  // the units searched for
    std::u16string alt;      // the other case form (Pairs)
    EFold fold = EFold::Exact;
    bool wholeWord = false;
};

char16_t UnitUpper(char16_t c)
{
    char16_t out = c;
    ov::scalar::MakeUpperFast(&c, &out, 1);
    return out;
}

/// The pattern as Find Next and Find Previous prepare it (keepCase: a text without case
/// pairs matches case): the lower-cased text and, unit for unit, the upper-case partner of
/// that lower-cased text. The passes over every match (count, select, bookmark, marks) take
/// the lower-cased text too, and compare it by unit upper-case forms when they check words.
CRefFind Prepare(const std::u16string& units, bool matchCase, bool wholeWord, bool pass)
{
    CRefFind f{units, units, EFold::Exact, wholeWord};
    if (matchCase)
        return f;
    std::u16string lower(units.size(), u'\0'), upper(units.size(), u'\0');
    ov::scalar::MakeLowerFast(units.data(), lower.data(), long(units.size()));
    ov::scalar::MakeUpperFast(units.data(), upper.data(), long(units.size()));
    if (lower == upper && !pass)
        return f;
    f.pattern = lower;
    f.fold = EFold::Pairs;
    f.alt = lower;
    ov::scalar::MakeUpperFast(lower.data(), f.alt.data(), long(lower.size()));
    return f;
}

bool UnitMatches(char16_t t, size_t i, const CRefFind& f)
{
    if (t == f.pattern[i])
        return true;
    if (f.fold == EFold::Pairs)
        return t == f.alt[i];
    return f.fold == EFold::Ordinal && UnitUpper(t) == UnitUpper(f.pattern[i]);
}

bool WordUnit(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}

/// Whether the pattern matches at p of the line: unit by unit in either case form, at word
/// boundaries for a whole word, and (keepPairs: Find Next and Find Previous) never splitting
/// a surrogate pair; the passes over every match (count, select, bookmark, marks) compare
/// units only, a pair's second half included.
bool MatchesAt(const std::u16string& t, size_t p, const CRefFind& f, bool keepPairs)
{
    const size_t n = f.pattern.size();
    if (p + n > t.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!UnitMatches(t[p + i], i, f))
            return false;
    if (keepPairs && p > 0 && IsLowHalf(t[p]) && IsHighHalf(t[p - 1]))
        return false;
    if (keepPairs && p + n < t.size() && IsHighHalf(t[p + n - 1]) && IsLowHalf(t[p + n]))
        return false;
    if (f.wholeWord) {
        if (p > 0 && WordUnit(t[p - 1]) && WordUnit(t[p]))
            return false;
        if (p + n < t.size() && WordUnit(t[p + n - 1]) && WordUnit(t[p + n]))
            return false;
    }
    return true;
}

struct CMatch {
    int64_t y;
    int64_t s, e;
    bool operator==(const CMatch&) const = default;
};

/// Every match (overlapping ones too), in document order.
std::vector<CMatch> AllMatches(const std::vector<CLine>& lines, const CRefFind& f, bool keepPairs)
{
    std::vector<CMatch> out;
    for (size_t y = 0; y < lines.size(); ++y)
        for (size_t p = 0; p < lines[y].text.size(); ++p)
            if (MatchesAt(lines[y].text, p, f, keepPairs))
                out.push_back(CMatch{int64_t(y), int64_t(p), int64_t(p + f.pattern.size())});
    return out;
}

/// The matches a pass takes in the span [from, to) of each line (to -1: the line's end):
/// from the span's start, left to right without overlap. A pass that checks words, and any
/// pass over a line's part (a span that is not the whole line), steps one unit on after a
/// rejected candidate (two when that unit is a low surrogate), reads the text on both sides
/// of the span for the word test and, ignoring case, compares the units' upper-case forms;
/// a pass over whole lines without words tries every unit.
std::vector<CMatch> PassMatches(const std::vector<CLine>& lines, const CRefFind& f,
                                const std::vector<std::pair<int64_t, int64_t>>& spans)
{
    std::vector<CMatch> out;
    const int64_t n = int64_t(f.pattern.size());
    CRefFind ranged = f;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& t = lines[y].text;
        const int64_t len = int64_t(t.size());
        const int64_t from = spans[y].first, to = spans[y].second < 0 ? len : std::min(spans[y].second, len);
        if (from < 0)
            continue;
        const bool part = from != 0 || spans[y].second >= 0;
        const CRefFind& g = part ? ranged : f;
        for (int64_t p = from; p + n <= to;) {
            if (MatchesAt(t, size_t(p), g, true)) {
                out.push_back(CMatch{int64_t(y), p, p + n});
                p += n;
            } else {
                p += 1;
            }
        }
    }
    return out;
}

/// Every line whole.
std::vector<std::pair<int64_t, int64_t>> WholeLines(const std::vector<CLine>& lines)
{
    return std::vector<std::pair<int64_t, int64_t>>(lines.size(), {0, -1});
}

/// The matches taken left to right without overlap, in document order.
std::vector<CMatch> Separate(const std::vector<CMatch>& all)
{
    std::vector<CMatch> out;
    for (const CMatch& m : all)
        if (out.empty() || out.back().y != m.y || m.s >= out.back().e)
            out.push_back(m);
    return out;
}

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// What the user sees.
struct CSeen {
    bool sel = false;
    CPointU anchor, end, caret;
    std::vector<CMatch> multi;  // the multi-selection in document order
    std::set<int64_t> bookmarks, marks;
    int64_t count = -1, countLines = -1;
    int32_t status = 0;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool operator==(const CSeen& o) const
    {
        auto same = [](CPointU a, CPointU b) { return a.x == b.x && a.y == b.y; };
        return sel == o.sel && (!sel || (same(anchor, o.anchor) && same(end, o.end))) && same(caret, o.caret) &&
               multi == o.multi && bookmarks == o.bookmarks && marks == o.marks && count == o.count &&
               countLines == o.countLines && status == o.status && modified == o.modified && undo == o.undo &&
               redo == o.redo;
    }
};

std::string Text(const CSeen& s)
{
    std::ostringstream o;
    o << "status " << s.status;
    if (s.sel)
        o << " sel " << PosText(s.anchor) << "-" << PosText(s.end);
    o << " caret " << PosText(s.caret);
    if (!s.multi.empty()) {
        o << " multi";
        for (const CMatch& m : s.multi)
            o << " " << m.y << ":" << m.s << "-" << m.e;
    }
    o << " bookmarks";
    for (const int64_t y : s.bookmarks)
        o << " " << y;
    o << " marks";
    for (const int64_t y : s.marks)
        o << " " << y;
    o << " count " << s.count << "/" << s.countLines << " modified " << s.modified << " undo " << s.undo << " redo "
      << s.redo;
    return o.str();
}

CSeen SeenOf(CTestPaneView& pane, CPaneDoc& doc)
{
    const CViewData& d = pane.data();
    CSeen s;
    s.sel = d.m_bSel != 0;
    if (s.sel) {
        s.anchor = d.m_ptSelStart;
        s.end = d.m_ptSelEnd;
    }
    s.caret = d.m_ptLogicalCaret;
    if (d.m_pSelArray)
        for (const CSel& e : *d.m_pSelArray)
            s.multi.push_back(CMatch{e.m_nStartLine, e.m_nStartPos, e.m_nEndPos});
    std::sort(s.multi.begin(), s.multi.end(), [](const CMatch& a, const CMatch& b) {
        return a.y < b.y || (a.y == b.y && a.s < b.s);
    });
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec->m_byFlags & LINE_BOOKMARK)
            s.bookmarks.insert(y);
        if (rec->m_byFlags & LINE_FIND_MARK)
            s.marks.insert(y);
    }
    s.modified = doc.m_bModified != 0;
    s.undo = doc.GetUndoGroupCount(false, 100);
    s.redo = doc.GetUndoGroupCount(true, 100);
    return s;
}

/// The reference pane: the same steps over the lines, by the rules of the commands.
class CModel {
public:
    CModel(std::vector<CLine> lines) : m_lines(std::move(lines)) {}

    int64_t LineLen(int64_t y) const { return int64_t(m_lines[size_t(y)].text.size()); }

    /// The matches of a pass (or of pages, keepPairs), without overlap.
    std::vector<CMatch> Taken(const CRefFind& f, bool keepPairs) const
    {
        if (!keepPairs)
            return PassMatches(m_lines, f, WholeLines(m_lines));
        return Separate(AllMatches(m_lines, f, keepPairs));
    }

    /// Whether the selected text equals the pattern (the find then steps over it).
    bool SelectionIsMatch(const CRefFind& f) const
    {
        if (!m_seen.sel || m_seen.anchor.y != m_seen.end.y)
            return false;
        const int64_t s = std::min(m_seen.anchor.x, m_seen.end.x), e = std::max(m_seen.anchor.x, m_seen.end.x);
        if (e - s != int64_t(f.pattern.size()))
            return false;
        // The selection is compared exactly, or by the units' upper-case forms.
        const CRefFind& ordinal = f;
        const std::u16string& t = m_lines[size_t(m_seen.anchor.y)].text;
        for (size_t i = 0; i < f.pattern.size(); ++i)
            if (!UnitMatches(t[size_t(s) + i], i, ordinal))
                return false;
        return true;
    }

    void Top(CPointU& top, CPointU& bottom) const
    {
        top = m_seen.anchor, bottom = m_seen.end;
        if (Before(bottom, top))
            std::swap(top, bottom);
    }

    void Select(const CMatch& m)
    {
        m_seen.multi.clear();
        m_seen.sel = true;
        m_seen.anchor = CPointU{m.s, m.y};
        m_seen.end = m_seen.caret = CPointU{m.e, m.y};
    }

    /// Find Next (forward) or Find Previous from the caret or the selection.
    void Find(const CRefFind& f, bool forward, bool around)
    {
        const std::vector<CMatch> all = AllMatches(m_lines, f, true);
        CPointU top = m_seen.caret, bottom = m_seen.caret;
        if (m_seen.sel)
            Top(top, bottom);
        const bool skip = SelectionIsMatch(f);
        std::optional<CMatch> got;
        if (forward) {
            const CPointU from = top;
            for (const CMatch& m : all) {
                const CPointU s{m.s, m.y};
                if (Before(s, from) || (skip && !Before(from, s)))
                    continue;
                got = m;
                break;
            }
            if (!got && around && !all.empty())
                got = all.front();
        } else {
            const CPointU from = bottom;
            for (const CMatch& m : all) {
                const CPointU e{m.e, m.y};
                if (Before(from, e) || (skip && !Before(e, from)))
                    continue;
                if (!got || got->y < m.y || (got->y == m.y && got->s < m.s))
                    got = m;
            }
            if (!got && around && !all.empty())
                got = all.back();
        }
        // The only match is the selection itself: nothing else found.
        m_seen.status = got ? 0 : NotFound;
        if (got)
            Select(*got);
    }

    /// Count, or Bookmark All (every line holding a match is bookmarked and gets the found
    /// mark; the count is then of those lines, one match deciding a line).
    void Count(const CRefFind& f, bool bookmark, bool keepPairs = false)
    {
        const std::vector<CMatch> taken = Taken(f, keepPairs);
        std::set<int64_t> lines;
        for (const CMatch& m : taken)
            lines.insert(m.y);
        m_seen.count = bookmark ? int64_t(lines.size()) : int64_t(taken.size());
        m_seen.countLines = int64_t(lines.size());
        if (bookmark) {
            m_seen.bookmarks.insert(lines.begin(), lines.end());
            m_seen.marks.insert(lines.begin(), lines.end());
        }
        m_seen.status = taken.empty() ? NotFound : 0;
    }

    /// Count in the stream selection [a, b): the matches inside it; the selection stays.
    void CountInSelection(const CRefFind& f, CPointU a, CPointU b)
    {
        std::vector<std::pair<int64_t, int64_t>> spans(m_lines.size(), {-1, -1});
        for (int64_t y = a.y; y <= b.y; ++y)
            spans[size_t(y)] = {y == a.y ? a.x : 0, y == b.y ? b.x : -1};
        const std::vector<CMatch> taken = PassMatches(m_lines, f, spans);
        std::set<int64_t> lines;
        for (const CMatch& m : taken)
            lines.insert(m.y);
        m_seen.count = int64_t(taken.size());
        m_seen.countLines = int64_t(lines.size());
        m_seen.status = taken.empty() ? NotFound : 0;
    }

    /// A find text holding U+0000: refused, nothing changed (Mark Found Lines has taken the
    /// old marks away first).
    void Refused(bool mark)
    {
        m_seen.status = StatusFindHoldsNul;
        m_seen.count = 0;
        m_seen.countLines = 0;
        if (mark)
            m_seen.marks.clear();
    }

    /// A command the storage does not have yet: refused, nothing changed.
    void NotAvailable()
    {
        m_seen.status = int32_t(0x80004001u);
        m_seen.count = 0;
        m_seen.countLines = 0;
    }

    void SelectAll(const CRefFind& f)
    {
        const std::vector<CMatch> taken = Taken(f, false);
        m_seen.count = int64_t(taken.size());
        std::set<int64_t> lines;
        for (const CMatch& m : taken)
            lines.insert(m.y);
        m_seen.countLines = -1;
        m_seen.status = taken.empty() ? NotFound : 0;
        if (taken.empty())
            return;
        // The primary selection: the first match (from the top) whose end is at or after
        // the caret, else the first one (the multi-selection is kept from the bottom up, and
        // its last entry is taken).
        const CPointU caret = m_seen.caret;
        const CMatch* primary = &taken.front();
        for (const CMatch& m : taken)
            if (!Before(CPointU{m.e, m.y}, caret)) {
                primary = &m;
                break;
            }
        const CMatch chosen = *primary;
        Select(chosen);
        m_seen.multi = taken;
        m_seen.marks.insert(lines.begin(), lines.end());
    }

    void Mark(const CRefFind& f)
    {
        const std::vector<CMatch> all = AllMatches(m_lines, f, true);
        m_seen.marks.clear();
        for (const CMatch& m : all)
            m_seen.marks.insert(m.y);
        m_seen.count = int64_t(m_seen.marks.size());
        m_seen.countLines = -1;
        m_seen.status = m_seen.marks.empty() ? NotFound : 0;
    }

    CSeen m_seen;
    std::vector<CLine> m_lines;
};

// ---- the check -------------------------------------------------------------------------

/// Three workers on pieces of two lines, or the one worker.
constexpr CReplacePieces TwoLinePieces{2};

struct CKernelScope {
    ~CKernelScope() { ov::SetVectorKernelsUpTo(was); }
    const ov::EKernelSelection was = ov::KernelSelection();
};

/// The kernel families this processor has.
std::vector<ov::EKernelSelection> Families()
{
    CKernelScope restore;
    std::vector<ov::EKernelSelection> out;
    for (const ov::EKernelSelection f :
         {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
        ov::SetVectorKernelsUpTo(f);
        if (ov::KernelSelection() == f)
            out.push_back(f);
    }
#if defined(__x86_64__)
    // SSE2 is always there on x86-64: a run over the scalar kernels alone would compare
    // nothing with anything.
    if (out.size() < 2)
        ADD_FAILURE() << "only " << out.size() << " kernel family could be chosen";
#endif
    return out;
}

/// A pattern: a piece of the document's own text (so that it is found), or pieces.
std::u16string MakePattern(CGen& gen, const std::vector<CLine>& lines)
{
    if (gen.Chance(70)) {
        const CLine& line = lines[size_t(gen.Int(0, int(lines.size()) - 1))];
        if (!line.text.empty()) {
            const int s = gen.Int(0, int(line.text.size()) - 1);
            const int n = std::min(gen.Int(1, 6), int(line.text.size()) - s);
            return line.text.substr(size_t(s), size_t(n));
        }
    }
    std::u16string p = gen.Piece();
    if (gen.Chance(40))
        p += gen.Piece();
    return p;
}

struct CAsk {
    std::u16string typed;  // what the user typed
    uint64_t flags;
    CRefFind ref;      // as Find Next and the pages of matches search
    CRefFind passRef;  // as the passes over every match search
    bool nul;  // the text holds U+0000 once its escapes are resolved
};

/// Escapes that resolve to U+0000 followed by text: \x without digits, \8, \0.
const char16_t* const NulEscapes[] = {u"\\x{41}", u"\\8", u"\\0", u"\\u"};

CAsk MakeAsk(CGen& gen, const std::vector<CLine>& stored)
{
    std::u16string units = MakePattern(gen, stored);
    const bool matchCase = gen.Chance(50), word = gen.Chance(25);
    bool escapes = gen.Chance(40);
    // A text holding U+0000 or another control is typed as an escape (the pane's entries
    // refuse U+0000 as typed).
    for (const char16_t c : units)
        if (c < 0x20)
            escapes = true;
    std::u16string typed = units;
    if (escapes) {
        typed = Escaped(units);
        if (gen.Chance(10))
            typed += u"\\";  // a trailing backslash, dropped
        if (gen.Chance(8))
            typed += NulEscapes[gen.Int(0, 3)];
        units = Unescaped(typed);
    }
    const uint64_t flags = (matchCase ? ovFindReplaceCase : 0) | (word ? ovFindReplaceOnlyWord : 0) |
                           (escapes ? ovFindReplaceEscSeq : 0);
    const bool nul = units.find(u'\0') != std::u16string::npos;
    return CAsk{typed, flags, Prepare(units, matchCase, word, false), Prepare(units, matchCase, word, true), nul};
}

/// One seeded walk over one storage, kernel family and worker count; false with the
/// report at the first difference from the reference.
bool Walk(uint32_t seed, EStore store, int workers, std::string& report)
{
    CGen gen(seed);
    const std::vector<CLine> lines = StoredLines(store, MakeLines(gen, int(seed)));
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    if (!FillStore(doc, store, FileText(lines), file)) {
        report = "the document could not be filled";
        return false;
    }
    CTestPaneView pane(doc);
    CReplaceTuningScope scope(workers, TwoLinePieces);
    CModel model(lines);
    model.m_seen = SeenOf(pane, doc);
    const bool passed = RunModelSteps(40, report, [&](std::string& name, std::string& why) {
        const int op = gen.Int(0, 12);
        const CAsk ask = MakeAsk(gen, lines);
        std::string textWhy;
        const std::string typed = Printable(ask.typed);
        std::ostringstream n;
        int32_t status = 0;
        int64_t count = -1, countLines = -1;
        bool counted = false;
        switch (op) {
        case 0: {  // caret somewhere
            const int64_t y = gen.Int(0, int(lines.size()) - 1);
            const CPointU at{gen.Int(0, int(model.LineLen(y))), y};
            pane.view.Deselect();
            pane.view.SetLogicalCaretData(at, false);
            model.m_seen.sel = false;
            model.m_seen.multi.clear();
            model.m_seen.caret = at;
            model.m_seen.status = 0;
            n << "caret " << PosText(at);
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            const bool forward = op <= 2, around = gen.Chance(50);
            const uint64_t flags = ask.flags | (forward ? ovFindNext : 0) | (around ? ovFindAround : 0);
            n << (forward ? "find next" : "find previous") << (around ? " around" : "") << " flags " << std::hex
              << flags;
            status = pane.view.Find(ask.typed.c_str(), flags);
            if (ask.nul)
                model.Refused(false);
            else
                model.Find(ask.ref, forward, around);
            break;
        }
        case 5:
        case 6: {
            const bool bookmark = op == 6;
            n << (bookmark ? "bookmark all" : "count") << " flags " << std::hex << ask.flags;
            status = bookmark ? pane.view.BookmarkAllFound(ask.typed.c_str(), ask.flags, &count, &countLines)
                              : pane.view.Count(ask.typed.c_str(), ask.flags, &count, &countLines);
            counted = true;
            if (ask.nul)
                model.Refused(false);
            else if (store == EStore::Memory)
                model.Count(ask.passRef, bookmark);
            else
                model.NotAvailable();
            break;
        }
        case 7:
        case 8: {
            n << "select all flags " << std::hex << ask.flags;
            status = pane.view.SelectAllFound(ask.typed.c_str(), ask.flags | ovFindNext | ovFindSelectAll, &count,
                                              nullptr);
            counted = true;
            if (ask.nul)
                model.Refused(false);
            else if (store == EStore::Memory)
                model.SelectAll(ask.passRef);
            else
                model.NotAvailable();
            break;
        }
        default: {
            n << "mark found lines flags " << std::hex << ask.flags;
            long long marked = -1;
            status = doc.MarkFoundLines(ask.typed.c_str(), ask.flags, &marked);
            count = marked;
            counted = true;
            if (ask.nul) {
                model.Refused(true);
            } else if (store == EStore::Memory) {
                model.Mark(ask.passRef);
            } else {
                model.NotAvailable();
                model.m_seen.marks.clear();
            }
            break;
        }
        case 11: {  // Count in a stream selection
            const int64_t y0 = gen.Int(0, int(lines.size()) - 1), y1 = gen.Int(0, int(lines.size()) - 1);
            CPointU a{gen.Int(0, int(model.LineLen(y0))), y0}, b{gen.Int(0, int(model.LineLen(y1))), y1};
            if (Before(b, a))
                std::swap(a, b);
            pane.view.Deselect();
            CViewData& d = pane.data();
            d.m_ptSelStart = a;
            d.m_ptSelEnd = b;
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData(b, false);
            model.m_seen.multi.clear();
            model.m_seen.sel = true;
            model.m_seen.anchor = a;
            model.m_seen.end = model.m_seen.caret = b;
            const uint64_t flags = ask.flags | ovFindReplaceSelOnly;
            n << "count in " << PosText(a) << "-" << PosText(b) << " flags " << std::hex << flags;
            if (a.x == b.x && a.y == b.y) {
                model.m_seen.status = 0;  // an empty selection: nothing to count in
                break;
            }
            status = pane.view.Count(ask.typed.c_str(), flags, &count, &countLines);
            counted = true;
            if (ask.nul) {
                model.Refused(false);
            } else if (store == EStore::Memory) {
                model.CountInSelection(ask.passRef, a, b);
            }
            else
                model.NotAvailable();
            break;
        }
        case 10: {  // the find bar's count: pages of the paged match search
            n << "count by pages flags " << std::hex << ask.flags;
            int64_t total = 0;
            CFindMatchesResult page;
            CPointU next{0, 0};
            const CPointU* from = nullptr;
            do {
                page = CFindMatchesResult();
                status = doc.FindMatchesPage(ask.typed.c_str(), ask.flags | ovFindNext, nullptr, from, 3,
                                             FindMatchesCountOnly, page, nullptr);
                total += page.m_nMatches;
                next = page.m_ptNext;
                from = &next;
            } while (status == 0 && page.m_bMore);
            count = total;
            countLines = -1;
            counted = true;
            if (ask.nul) {
                model.Refused(false);
            } else {
                // Pages step through the matches as Find Next does: never half of a pair.
                model.Count(ask.ref, false, true);
                model.m_seen.status = 0;
            }
            model.m_seen.countLines = -1;
            break;
        }
        case 12: {  // Replace All with a marker, the text compared, then one Undo
            n << "replace all flags " << std::hex << ask.flags;
            if (store != EStore::Memory) {
                n << " (lines read from a file: not taken)";
                model.m_seen.status = status = 0;
                break;
            }
            const CSeen before = SeenOf(pane, doc);
            int64_t replaced = -1;
            status = pane.view.ReplaceAll(ask.typed.c_str(), u"\uE000", ask.flags, &replaced);
            count = replaced;
            counted = true;
            if (ask.nul) {
                model.Refused(false);
                model.m_seen.countLines = -1;
                break;
            }
            const std::vector<CMatch> taken = PassMatches(lines, ask.passRef, WholeLines(lines));
            std::vector<std::u16string> want;
            for (const CLine& line : lines)
                want.push_back(line.text);
            for (auto m = taken.rbegin(); m != taken.rend(); ++m)
                want[size_t(m->y)].replace(size_t(m->s), size_t(m->e - m->s), u"\uE000");
            for (size_t y = 0; y < lines.size(); ++y)
                if (doc.GetLineText(int64_t(y)) != want[y])
                    textWhy += "line " + std::to_string(y) + " after replace all is \"" +
                               Printable(doc.GetLineText(int64_t(y))) + "\", want \"" + Printable(want[y]) + "\"\n";
            // One Undo gives back the text, the caret and the selections, and offers Redo.
            if (!taken.empty() && pane.view.UndoRedo(false) != 1)
                textWhy += "undo of replace all did nothing\n";
            for (size_t y = 0; y < lines.size(); ++y)
                if (doc.GetLineText(int64_t(y)) != lines[y].text)
                    textWhy += "line " + std::to_string(y) + " after undo is \"" +
                               Printable(doc.GetLineText(int64_t(y))) + "\"\n";
            // The replace, a new step, took the old redo steps away; its undo is the one left.
            model.m_seen = before;
            model.m_seen.redo = taken.empty() ? before.redo : 1;
            model.m_seen.count = int64_t(taken.size());
            model.m_seen.countLines = -1;
            model.m_seen.status = taken.empty() ? NotFound : 0;
            break;
        }
        }
        n << " pattern \"" << typed << "\" (" << ask.ref.pattern.size() << " units)";
        name = n.str();
        CSeen seen = SeenOf(pane, doc);
        seen.status = status;
        seen.count = counted ? count : model.m_seen.count;
        seen.countLines = counted && (op <= 6 || op >= 10) ? countLines : model.m_seen.countLines;
        if (!counted)
            model.m_seen.count = seen.count;
        if (!textWhy.empty()) {
            why = textWhy;
            return false;
        }
        if (!(seen == model.m_seen)) {
            why = "saw " + Text(seen) + "\n  want " + Text(model.m_seen);
            return false;
        }
        return true;
    });
    if (!passed) {
        report += "  the lines:\n";
        for (const CLine& line : lines)
            report += "    \"" + Printable(line.text) + "\" end " + std::to_string(line.end) + "\n";
    }
    return passed;
}

// The reference folds case with the scalar kernels: these pinned pairs hold them to the
// case tables' rule (only mutual simple pairs map; one-way and not one-to-one mappings keep
// the character), for the hostile characters of the model check, in every kernel family.
TEST(FindHostileText, TheCaseFoldingOfTheReferenceKeepsTheHostilePairs)
{
    struct CPair {
        const char* name;
        std::u16string text, upper, lower;
    };
    const CPair pairs[] = {
        {"sharp s", u"\u00DF", u"\u00DF", u"\u00DF"},
        {"capital sharp s", u"\u1E9E", u"\u1E9E", u"\u1E9E"},
        {"dotted capital I", u"\u0130", u"\u0130", u"\u0130"},
        {"dotless i", u"\u0131", u"\u0131", u"\u0131"},
        {"i", u"i", u"I", u"i"},
        {"I", u"I", u"I", u"i"},
        {"capital sigma", u"\u03A3", u"\u03A3", u"\u03C3"},
        {"small sigma", u"\u03C3", u"\u03A3", u"\u03C3"},
        {"final sigma", u"\u03C2", u"\u03C2", u"\u03C2"},
        {"K", u"K", u"K", u"k"},
        {"k", u"k", u"K", u"k"},
        {"Kelvin sign", u"\u212A", u"\u212A", u"\u212A"},
        {"micro sign", u"\u00B5", u"\u00B5", u"\u00B5"},
        {"Deseret capital long I", u"\U00010400", u"\U00010400", u"\U00010428"},
        {"Deseret small long I", u"\U00010428", u"\U00010400", u"\U00010428"},
        {"a lone high half", u"\xD801", u"\xD801", u"\xD801"},
        {"a lone low half", u"\xDC28", u"\xDC28", u"\xDC28"},
    };
    // Each alone, and all together with ASCII around them so that a vector kernel takes
    // blocks of them.
    std::u16string all, allUpper, allLower;
    for (const CPair& p : pairs) {
        all += u"ab" + p.text + u"CD";
        allUpper += u"AB" + p.upper + u"CD";
        allLower += u"ab" + p.lower + u"cd";
    }
    const auto mapped = [](void (*kernel)(const char16_t*, char16_t*, long), const std::u16string& text) {
        std::u16string out(text.size(), u'\0');
        kernel(text.data(), out.data(), long(text.size()));
        return out;
    };
    for (const CPair& p : pairs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Printable(mapped(ov::scalar::MakeUpperFast, p.text)), Printable(p.upper));
        EXPECT_EQ(Printable(mapped(ov::scalar::MakeLowerFast, p.text)), Printable(p.lower));
    }
    CKernelScope restore;
    for (const ov::EKernelSelection family : Families()) {
        SCOPED_TRACE(int(family));
        ov::SetVectorKernelsUpTo(family);
        EXPECT_EQ(Printable(mapped(::MakeUpperFast, all)), Printable(allUpper));
        EXPECT_EQ(Printable(mapped(::MakeLowerFast, all)), Printable(allLower));
    }
}

class FindHostileModelTest : public testing::TestWithParam<EStore> {};

TEST_P(FindHostileModelTest, EveryFindRoadShowsTheReferenceUnderEveryKernelFamilyAndWorkerCount)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CKernelScope restore;
    const EStore store = GetParam();
    for (const ov::EKernelSelection family : Families()) {
        ov::SetVectorKernelsUpTo(family);
        for (const int workers : {1, 3}) {
            for (uint32_t seed = 1; seed <= 24; ++seed) {
                std::string report;
                ASSERT_TRUE(Walk(seed, store, workers, report))
                    << StoreName(store) << ", kernels " << int(family) << ", workers " << workers << ", seed "
                    << seed << ": " << report;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, FindHostileModelTest, testing::ValuesIn(AllStores),
                         [](const testing::TestParamInfo<EStore>& info) {
                             std::string id = StoreName(info.param);
                             for (char& c : id)
                                 c = (c == ' ' || c == '-') ? '_' : c;
                             return id;
                         });

}  // namespace

namespace {

// A find text whose escapes give U+0000 (\x00, \0, \x without digits, \8) cannot be searched
// (the engine reads a find text up to its first U+0000): every road refuses it with a status
// of its own and changes nothing, instead of searching the part before the U+0000, in every
// storage. Over the line "xa" U+0000 "ab", the part "a" would be found at column 1 and
// counted three times.
TEST(FindHostileText, AFindTextWhoseEscapesGiveANulIsRefusedByEveryRoad)
{
    const int32_t Refused = StatusFindHoldsNul;
    struct CRoad {
        const char* name;
        std::function<int32_t(CTestPaneView&, CPaneDoc&, const char16_t*)> run;
    };
    const CRoad roads[] = {
        {"find next", [](CTestPaneView& p, CPaneDoc&, const char16_t* t) { return p.view.Find(t, EscSeq | ovFindNext); }},
        {"find previous", [](CTestPaneView& p, CPaneDoc&, const char16_t* t) { return p.view.Find(t, EscSeq); }},
        {"count",
         [](CTestPaneView& p, CPaneDoc&, const char16_t* t) {
             int64_t count = 0;
             return p.view.Count(t, EscSeq, &count, nullptr);
         }},
        {"bookmark all",
         [](CTestPaneView& p, CPaneDoc&, const char16_t* t) {
             int64_t count = 0;
             return p.view.BookmarkAllFound(t, EscSeq, &count, nullptr);
         }},
        {"select all",
         [](CTestPaneView& p, CPaneDoc&, const char16_t* t) {
             int64_t count = 0;
             return p.view.SelectAllFound(t, EscSeq | ovFindNext | ovFindSelectAll, &count, nullptr);
         }},
        {"mark found lines",
         [](CTestPaneView&, CPaneDoc& d, const char16_t* t) {
             long long count = 0;
             return int32_t(d.MarkFoundLines(t, EscSeq, &count));
         }},
        {"pages of matches",
         [](CTestPaneView&, CPaneDoc& d, const char16_t* t) {
             CFindMatchesResult page;
             const int32_t status = d.FindMatchesPage(t, EscSeq | ovFindNext, nullptr, nullptr, 10, 100, page, nullptr);
             return page.m_nMatches == 0 ? status : 0;
         }},
        {"replace", [](CTestPaneView& p, CPaneDoc&, const char16_t* t) { return p.view.Replace(t, u"R", EscSeq | ovFindNext); }},
        {"replace all",
         [](CTestPaneView& p, CPaneDoc&, const char16_t* t) {
             int64_t count = 0;
             return p.view.ReplaceAll(t, u"R", EscSeq, &count);
         }},
    };
    const std::u16string first(u"xa\0ab", 5);
    for (const EStore store : AllStores) {
        for (const char16_t* typed : {u"a\\x00", u"a\\0", u"a\\x", u"a\\8", u"a\\u", u"a\\x{62}"}) {
            for (const CRoad& road : roads) {
                SCOPED_TRACE(std::string(StoreName(store)) + ", " + road.name + " " + Printable(typed));
                CPaneDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillStore(doc, store, first + u"\nza", file));
                CTestPaneView pane(doc);
                pane.view.SetLogicalCaretData(CPointU{0, 0}, false);
                const std::string before = Text(SeenOf(pane, doc));
                EXPECT_EQ(road.run(pane, doc, typed), Refused);
                EXPECT_EQ(Text(SeenOf(pane, doc)), before);
                EXPECT_EQ(doc.GetLineText(0), first);
                EXPECT_EQ(doc.GetLineText(1), u"za");
            }
        }
    }
}

}  // namespace

namespace {

// ---- storage against storage -------------------------------------------------------------

// Regular expressions that match empty text, anchors at the line's ends, look-arounds, and
// plain texts over line breaks (typed with \n), found in the document, in a stream
// selection, a box and several selections.
const char16_t* const Expressions[] = {u"^",     u"$",     u"a*",      u"\\b",   u"(?=a)", u"^$",  u"x?",
                                       u"a|",    u"(?<=a)b", u"\\w+", u"[^a]", u".",     u"^.",  u".$",
                                       u"\\p{Lu}", u"\u00DF|\u1E9E", u"\u03C3", u"k"};
const char16_t* const LineBreakTexts[] = {u"\\n", u"a\\n", u"\\na", u"\\n\\n", u"b\\nA"};

/// What one step gave, as text.
std::string StepText(int32_t status, const CSeen& s)
{
    CSeen shown = s;
    shown.status = status;
    return Text(shown);
}

/// A random selection: a stream, a box, or three stream selections at once.
void RandomSelection(CGen& gen, CTestPaneView& pane, const std::vector<CLine>& lines, std::ostringstream& name)
{
    auto pos = [&] {
        const int64_t y = gen.Int(0, int(lines.size()) - 1);
        return CPointU{gen.Int(0, int(lines[size_t(y)].text.size())), y};
    };
    CViewData& d = pane.data();
    pane.view.Deselect();
    const int kind = gen.Int(0, 2);
    CPointU a = pos(), b = pos();
    if (kind == 2) {
        d.m_pSelArray = new std::vector<CSel>();
        name << "selections";
        for (int i = 0; i < 3; ++i) {
            CPointU s = pos(), e = pos();
            if (Before(e, s))
                std::swap(s, e);
            pane.view.InsertSel(MakeSel(s, e, e), false);
            name << " " << PosText(s) << "-" << PosText(e);
            a = s, b = e;
        }
    } else {
        name << (kind == 1 ? "box " : "selection ") << PosText(a) << "-" << PosText(b);
    }
    d.m_ptSelStart = a;
    d.m_ptSelEnd = b;
    d.m_bSel = 1;
    d.m_bBox = kind == 1;
    pane.view.SetLogicalCaretData(b, false);
}

/// One seeded walk of finds whose results no plain reference gives; the transcript of what
/// every step showed. passes: Count and Select All are taken too (lines held in memory).
std::vector<std::string> DiffWalk(uint32_t seed, EStore store, bool memoryTwin, bool passes, std::string& failure)
{
    CGen gen(seed);
    const std::vector<CLine> lines = StoredLines(store, MakeLines(gen, int(seed)));
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::vector<std::string> out;
    if (!FillStore(doc, memoryTwin ? EStore::Memory : store, FileText(lines), file)) {
        failure = "the document could not be filled";
        return out;
    }
    CTestPaneView pane(doc);
    for (int step = 0; step < 30; ++step) {
        std::ostringstream name;
        const int op = gen.Int(0, 9);
        const bool regex = gen.Chance(60);
        const std::u16string find = regex ? Expressions[gen.Int(0, int(std::size(Expressions)) - 1)]
                                          : LineBreakTexts[gen.Int(0, int(std::size(LineBreakTexts)) - 1)];
        const uint64_t flags = (regex ? ovFindReplaceRegExp : ovFindReplaceEscSeq) |
                               (gen.Chance(50) ? ovFindReplaceCase : 0) | (gen.Chance(20) ? ovFindReplaceOnlyWord : 0);
        const bool inSel = gen.Chance(40), around = gen.Chance(40);
        int32_t status = 0;
        CSeen seen;
        if (op <= 1) {
            RandomSelection(gen, pane, lines, name);
        } else if (op <= 6) {
            const bool forward = op <= 4;
            const uint64_t f = flags | (forward ? ovFindNext : 0) | (around ? ovFindAround : 0) |
                               (inSel ? ovFindReplaceSelOnly : 0);
            name << (forward ? "find next " : "find previous ") << std::hex << f;
            status = pane.view.Find(find.c_str(), f);
        } else if (op == 7) {
            name << "count by pages " << std::hex << flags;
            int64_t total = 0;
            CFindMatchesResult page;
            CPointU next{0, 0};
            const CPointU* from = nullptr;
            do {
                page = CFindMatchesResult();
                status = doc.FindMatchesPage(find.c_str(), flags | ovFindNext, nullptr, from, 4, FindMatchesCountOnly,
                                             page, nullptr);
                total += page.m_nMatches;
                next = page.m_ptNext;
                from = &next;
            } while (status == 0 && page.m_bMore);
            seen.count = total;
        } else if (passes) {
            const uint64_t f = flags | (inSel ? ovFindReplaceSelOnly : 0);
            int64_t count = -1, countLines = -1;
            if (op == 8) {
                name << "count " << std::hex << f;
                status = pane.view.Count(find.c_str(), f, &count, &countLines);
            } else {
                name << "select all " << std::hex << f;
                status = pane.view.SelectAllFound(find.c_str(), f | ovFindNext | ovFindSelectAll, &count, &countLines);
            }
            seen.count = count;
            seen.countLines = countLines;
        }
        name << " \"" << Printable(find) << "\"";
        const int64_t count = seen.count, countLines = seen.countLines;
        seen = SeenOf(pane, doc);
        seen.count = count;
        seen.countLines = countLines;
        out.push_back(name.str() + ": " + StepText(status, seen));
    }
    return out;
}

/// The first step at which two transcripts differ, with the steps before it.
std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got)
{
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(none)", g = i < got.size() ? got[i] : "(none)";
        if (w != g) {
            std::string report = "step " + std::to_string(i) + "\n  saw  " + g + "\n  want " + w + "\n";
            for (size_t k = 0; k < i; ++k)
                report += "  " + want[k] + "\n";
            return report;
        }
    }
    return {};
}

class FindStorageTwinTest : public testing::TestWithParam<EStore> {};

// Every storage shows what the same text held in memory shows, step for step, under every
// kernel family and with one or three workers.
TEST_P(FindStorageTwinTest, ExpressionsAndFindsOverLineBreaksShowWhatTheTextInMemoryShows)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CKernelScope restore;
    const EStore store = GetParam();
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        ov::SetVectorKernelsUpTo(ov::EKernelSelection::Scalar);
        std::string failure;
        const bool passes = store == EStore::Memory;
        std::vector<std::string> want;
        {
            CReplaceTuningScope one(1, TwoLinePieces);
            want = DiffWalk(seed, store, true, passes, failure);
        }
        if (std::getenv("OV_FIND_TWIN_PRINT") && seed <= 2)
            for (const std::string& w : want)
                printf("%s\n", w.c_str());
        ASSERT_TRUE(failure.empty()) << failure;
        for (const ov::EKernelSelection family : Families()) {
            ov::SetVectorKernelsUpTo(family);
            for (const int workers : {1, 3}) {
                CReplaceTuningScope scope(workers, TwoLinePieces);
                const std::vector<std::string> got = DiffWalk(seed, store, false, passes, failure);
                ASSERT_TRUE(failure.empty()) << failure;
                ASSERT_EQ(FirstDifference(want, got), "")
                    << StoreName(store) << ", kernels " << int(family) << ", workers " << workers << ", seed " << seed;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, FindStorageTwinTest, testing::ValuesIn(AllStores),
                         [](const testing::TestParamInfo<EStore>& info) {
                             std::string id = StoreName(info.param);
                             for (char& c : id)
                                 c = (c == ' ' || c == '-') ? '_' : c;
                             return id;
                         });

}  // namespace

namespace {

// ---- a file changed under its document -----------------------------------------------------

/// An encoding a file read in place is written in, and the bytes of a text in it.
struct CSourceEncodingRow {
    const char* name;
    uint32_t codePage;
    std::string (*bytes)(const std::u16string&);
};

std::vector<CSourceEncodingRow> EncodingRows()
{
    return {{"UTF-8", 65001, [](const std::u16string& t) { return ToUtf8Bytes(t); }},
            {"UTF-16 LE", 65537, [](const std::u16string& t) { return ToUtf16LeBytes(t); }},
            {"1252", 1252, [](const std::u16string& t) { return Cp1252Bytes(t); }}};
}

/// Reads lines in place while it lives, however the test ends.
struct CReadInPlace {
    const bool keep = g_bUseTempFileRead;
    CReadInPlace() { g_bUseTempFileRead = true; }
    ~CReadInPlace() { g_bUseTempFileRead = keep; }
    CReadInPlace(const CReadInPlace&) = delete;
    CReadInPlace& operator=(const CReadInPlace&) = delete;
};

// A file opened with its lines read in place and then changed by another program (cut to
// half, cut to nothing, rewritten with other bytes of the same size): every find road fails
// with the status whose words say so (0x8007001E), leaving the selection, the caret, the
// marks and the bookmarks, and never matches the zeros or the other program's bytes. Count,
// Select All, Bookmark All and Mark Found Lines of the view, whose passes cannot read lines in
// place, refuse as for the file unchanged (the bar counts such a file by pages).
TEST(FindHostileText, AFileChangedUnderItsDocumentFailsEveryFindInWords)
{
    CReadInPlace inPlace;
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    constexpr uint32_t Changed = 0x8007001Eu;
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u" \u00DF caf\u00E9 xyz\n";
    struct CChange {
        const char* name;
        int kind;  // 0 half, 1 nothing, 2 other bytes of the same size
    };
    const CChange changes[] = {{"cut to half", 0}, {"cut to nothing", 1}, {"other bytes", 2}};
    constexpr uint32_t NotAvailable = 0x80004001u;
    struct CRoad {
        const char* name;
        std::function<int32_t(CTestPaneView&, CPaneDoc&)> run;
        uint32_t status = Changed;
    };
    // "xyz" would match the other program's bytes, and U+0000 the zeros of a cut file.
    const CRoad roads[] = {
        {"find next", [](CTestPaneView& p, CPaneDoc&) { return p.view.Find(u"xyz", ovFindNext | ovFindAround); }},
        {"find previous", [](CTestPaneView& p, CPaneDoc&) { return p.view.Find(u"xyz", ovFindAround); }},
        {"find a regular expression",
         [](CTestPaneView& p, CPaneDoc&) { return p.view.Find(u"x.z|[\\x{0}]", ovFindNext | ovFindReplaceRegExp); }},
        {"find ignoring case", [](CTestPaneView& p, CPaneDoc&) { return p.view.Find(u"XYZ", ovFindNext); }},
        {"count by pages",
         [](CTestPaneView&, CPaneDoc& d) {
             CFindMatchesResult page;
             const int32_t status = d.FindMatchesPage(u"xyz", ovFindNext, nullptr, nullptr, 10, FindMatchesCountOnly,
                                                      page, nullptr);
             return page.m_nMatches == 0 ? status : 0;
         }},
        {"count",
         [](CTestPaneView& p, CPaneDoc&) {
             int64_t count = 0;
             return p.view.Count(u"xyz", ovFindReplaceCase, &count, nullptr);
         },
         NotAvailable},
        {"select all",
         [](CTestPaneView& p, CPaneDoc&) {
             int64_t count = 0;
             return p.view.SelectAllFound(u"xyz", ovFindReplaceCase | ovFindNext | ovFindSelectAll, &count, nullptr);
         },
         NotAvailable},
        {"bookmark all",
         [](CTestPaneView& p, CPaneDoc&) {
             int64_t count = 0;
             return p.view.BookmarkAllFound(u"xyz", ovFindReplaceCase, &count, nullptr);
         },
         NotAvailable},
        {"mark found lines",
         [](CTestPaneView&, CPaneDoc& d) {
             long long count = 0;
             return int32_t(d.MarkFoundLines(u"xyz", ovFindReplaceCase, &count));
         },
         NotAvailable},
    };
    for (const CSourceEncodingRow& enc : EncodingRows()) {
        const std::string bytes = enc.bytes(text);
        for (const CChange& change : changes) {
            for (const CRoad& road : roads) {
                SCOPED_TRACE(std::string(enc.name) + ", " + change.name + ", " + road.name);
                CTempTestFile file(bytes);
                CPaneDoc doc;
                doc.NewDocument(2);
                ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
                ASSERT_TRUE(doc.ReadsLinesInPlace());
                doc.ReCalcPos(true, 0, -1, false);
                CTestPaneView pane(doc);
                pane.view.SetLogicalCaretData(CPointU{3, 150}, false);
                const std::string path(file.m_path.begin(), file.m_path.end());
                if (change.kind == 2) {
                    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
                    out << std::string(bytes.size(), 'z');
                } else {
                    ASSERT_EQ(::truncate(path.c_str(), change.kind == 0 ? off_t(bytes.size() / 2) : 0), 0);
                }
                const std::string before = Text(SeenOf(pane, doc));
                EXPECT_EQ(uint32_t(road.run(pane, doc)), road.status);
                EXPECT_EQ(Text(SeenOf(pane, doc)), before);
            }
        }
    }
}

}  // namespace

namespace {

// ---- a kernel's block edges ----------------------------------------------------------------

// Lines of every length 0..70, and longer ones, hold one match each at every offset, so that
// matches straddle the 16- and 32-unit blocks of the vector kernels and end at a line's last
// units; patterns of 1 to 40 units, in the text's case or the other one, with a surrogate
// pair and a lone surrogate. Find Next walks through every match in line order, Find
// Previous back, and the counts find each once, in every storage and kernel family.
TEST(FindHostileText, MatchesAtEveryOffsetOfEveryLineLengthAreEachFoundOnce)
{
    CKernelScope restore;
    struct CPattern {
        const char* name;
        std::u16string text;     // as it stands in the lines
        std::u16string typed;    // what the user types
        uint64_t flags;
    };
    const std::u16string pair = u"\U00010400", lone(1, char16_t(0xDC00));
    const CPattern patterns[] = {
        {"one unit", u"b", u"b", ovFindReplaceCase},
        {"two units, other case", u"\u00C9B", u"\u00E9b", 0},
        {"a pair and a lone half", u"a" + pair + lone + u"Z", std::u16string(u"A\U00010428") + lone + u"z", 0},
        {"seventeen units", u"abcdefghijklmnopq", u"abcdefghijklmnopq", ovFindReplaceCase},
        {"forty units, other case", std::u16string(20, u'\u03A3') + std::u16string(20, u'B'),
         std::u16string(20, u'\u03C3') + std::u16string(20, u'b'), 0},
    };
    std::vector<int> lengths;
    for (int len = 0; len <= 70; ++len)
        lengths.push_back(len);
    lengths.push_back(129);
    lengths.push_back(300);
    for (const CPattern& pat : patterns) {
        const int n = int(pat.text.size());
        std::vector<CLine> lines;
        std::vector<CMatch> want;
        for (const int len : lengths) {
            for (int o = 0; o + n <= len; ++o) {
                std::u16string t(size_t(len), u'x');
                t.replace(size_t(o), size_t(n), pat.text);
                want.push_back(CMatch{int64_t(lines.size()), o, o + n});
                lines.push_back(CLine{t, LineEndLf});
            }
            if (len < n)
                lines.push_back(CLine{std::u16string(size_t(len), u'x'), LineEndCrLf});
        }
        lines.back().end = LineEndNone;
        for (const EStore store : AllStores) {
            if (Storable(store, FileText(lines)) != FileText(lines))
                continue;
            for (const ov::EKernelSelection family : Families()) {
                ov::SetVectorKernelsUpTo(family);
                SCOPED_TRACE(std::string(pat.name) + ", " + StoreName(store) + ", kernels " +
                             std::to_string(int(family)));
                CPaneDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillStore(doc, store, FileText(lines), file));
                CTestPaneView pane(doc);
                CFindMatchesResult page;
                ASSERT_EQ(doc.FindMatchesPage(pat.typed.c_str(), pat.flags | ovFindNext, nullptr, nullptr,
                                              int64_t(want.size()) + 5, FindMatchesCountOnly, page, nullptr),
                          0);
                EXPECT_EQ(page.m_nMatches, int64_t(want.size()));
                if (store == EStore::Memory) {
                    int64_t count = -1;
                    EXPECT_EQ(pane.view.Count(pat.typed.c_str(), pat.flags, &count, nullptr), 0);
                    EXPECT_EQ(count, int64_t(want.size()));
                }
                // Forward through every match, then back.
                std::vector<CMatch> seen;
                pane.view.SetLogicalCaretData(CPointU{0, 0}, false);
                for (size_t i = 0; i < want.size() + 1; ++i) {
                    if (pane.view.Find(pat.typed.c_str(), pat.flags | ovFindNext) != 0)
                        break;
                    const CViewData& d = pane.data();
                    seen.push_back(CMatch{d.m_ptSelStart.y, d.m_ptSelStart.x, d.m_ptSelEnd.x});
                }
                EXPECT_TRUE(seen == want) << "forward: " << seen.size() << " of " << want.size();
                std::vector<CMatch> back;
                pane.view.Deselect();
                pane.view.SetLogicalCaretData(CPointU{0, doc.GetLineCount() - 1}, false);
                pane.view.SetLogicalCaretData(CPointU{int64_t(lines.back().text.size()), doc.GetLineCount() - 1},
                                              false);
                for (size_t i = 0; i < want.size() + 1; ++i) {
                    if (pane.view.Find(pat.typed.c_str(), pat.flags) != 0)
                        break;
                    const CViewData& d = pane.data();
                    back.insert(back.begin(), CMatch{d.m_ptSelStart.y, d.m_ptSelStart.x, d.m_ptSelEnd.x});
                }
                EXPECT_TRUE(back == want) << "backward: " << back.size() << " of " << want.size();
            }
        }
    }
}

}  // namespace

namespace {

// ---- every road, one rule ----------------------------------------------------------------

/// A match by its columns on line 0.
using CCols = std::pair<int64_t, int64_t>;

/// What one road of the pane found over a document of one line.
struct CRoadMatches {
    const char* road;
    std::vector<CCols> matches;
};

std::string ColsText(const std::vector<CCols>& cols)
{
    std::string s;
    for (const CCols& c : cols)
        s += " " + std::to_string(c.first) + "-" + std::to_string(c.second);
    return s.empty() ? " none" : s;
}

/// Every road of the pane over one line: Find Next and Find Previous walked through the
/// line, the pages of matches, Count, Select All, Bookmark All, Mark Found Lines and Replace
/// All (its text into replaced, then undone); no caret or selection end of a find may lie
/// between the halves of a pair.
std::vector<CRoadMatches> EveryRoad(EStore store, const std::u16string& line, const std::u16string& typed,
                                    uint64_t flags, std::u16string& replaced, std::string& failure)
{
    std::vector<CRoadMatches> out;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    if (!FillStore(doc, store, line, file)) {
        failure = "the document could not be filled";
        return out;
    }
    CTestPaneView pane(doc);
    auto splits = [&](int64_t x) {
        return x > 0 && x < int64_t(line.size()) && IsHighHalf(line[size_t(x - 1)]) && IsLowHalf(line[size_t(x)]);
    };
    auto walk = [&](bool forward) {
        CRoadMatches r{forward ? "find next" : "find previous", {}};
        pane.view.Deselect();
        pane.view.SetLogicalCaretData(CPointU{forward ? 0 : int64_t(line.size()), 0}, false);
        for (size_t i = 0; i <= line.size(); ++i) {
            if (pane.view.Find(typed.c_str(), flags | (forward ? ovFindNext : 0)) != 0)
                break;
            const CViewData& d = pane.data();
            if (splits(d.m_ptSelStart.x) || splits(d.m_ptSelEnd.x) || splits(d.m_ptLogicalCaret.x))
                failure += std::string(r.road) + " put a selection end or the caret inside a pair; ";
            const CCols m{d.m_ptSelStart.x, d.m_ptSelEnd.x};
            if (forward)
                r.matches.push_back(m);
            else
                r.matches.insert(r.matches.begin(), m);
        }
        out.push_back(r);
    };
    walk(true);
    walk(false);
    {
        CRoadMatches r{"pages of matches", {}};
        CFindMatchesResult page;
        doc.FindMatchesPage(typed.c_str(), flags | ovFindNext, nullptr, nullptr, 100, 100, page, nullptr);
        for (const CFindMatchesItem& item : page.m_items)
            r.matches.push_back({item.m_ptStart.x, item.m_ptEnd.x});
        out.push_back(r);
    }
    // Over lines kept in files a road may answer that it is not available yet: it is then
    // left out of the comparison, and must have changed nothing.
    auto available = [&](const char* road, int64_t hr) {
        if (hr != int64_t(ov::E_NOTIMPL))
            return true;
        if (doc.GetLineText(0) != line)
            failure += std::string(road) + " answered not available but changed the text; ";
        return false;
    };
    {
        int64_t count = 0;
        if (available("count", pane.view.Count(typed.c_str(), flags, &count, nullptr))) {
            CRoadMatches r{"count", {}};
            // Count tells how many: compared with the others by that number of matches.
            for (int64_t i = 0; i < count; ++i)
                r.matches.push_back({-1, -1});
            out.push_back(r);
        }
    }
    {
        int64_t count = 0;
        if (available("select all", pane.view.SelectAllFound(typed.c_str(), flags | ovFindNext | ovFindSelectAll,
                                                             &count, nullptr))) {
            CRoadMatches r{"select all", {}};
            if (const std::vector<CSel>* sels = pane.data().m_pSelArray)
                for (const CSel& s : *sels) {
                    if (splits(s.m_nStartPos) || splits(s.m_nEndPos))
                        failure += "select all selected half of a pair; ";
                    r.matches.insert(r.matches.begin(), {s.m_nStartPos, s.m_nEndPos});
                }
            std::sort(r.matches.begin(), r.matches.end());
            out.push_back(r);
        }
        pane.view.Deselect();
    }
    {
        int64_t count = 0;
        if (available("bookmark all", pane.view.BookmarkAllFound(typed.c_str(), flags, &count, nullptr)))
            out.push_back({"bookmark all", (doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK) ? std::vector<CCols>{{0, 0}}
                                                                                         : std::vector<CCols>{}});
        long long marked = 0;
        if (available("mark found lines", doc.MarkFoundLines(typed.c_str(), flags, &marked)))
            out.push_back({"mark found lines", (doc.RecordAt(0)->m_byFlags & LINE_FIND_MARK)
                                                   ? std::vector<CCols>{{0, 0}}
                                                   : std::vector<CCols>{}});
    }
    {
        // U+E000 stands for each replaced match; the count is compared, the text after it
        // by the caller, and Undo gives the line back.
        int64_t count = 0;
        if (available("replace all", pane.view.ReplaceAll(typed.c_str(), u"\uE000", flags, &count))) {
            replaced = doc.GetLineText(0);
            out.push_back({"replace all", std::vector<CCols>(size_t(std::max<int64_t>(count, 0)), CCols{-1, -1})});
            if (count > 0 && pane.view.UndoRedo(false) != 1)
                failure += "undo of replace all failed; ";
            if (doc.GetLineText(0) != line)
                failure += "undo did not give the line back; ";
        } else {
            replaced.clear();
        }
    }
    return out;
}

// The characters whose case or halves could set the roads apart: each road finds exactly
// the matches of the one rule (a small Deseret letter meets its capital ignoring case; the
// final sigma, dotless i, dotted capital I, sharp s, the ligature ff and the Kelvin sign meet
// only themselves; a lone half of a find text matches only a lone half of the text, never a
// half of a pair, also in a run of low halves and as a whole word), in every storage.
TEST(FindHostileText, EveryRoadFindsTheSameMatchesForTheCharactersThatCouldSetThemApart)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    constexpr uint64_t Word = ovFindReplaceOnlyWord, Case = ovFindReplaceCase;
    struct CCase {
        const char* name;
        std::u16string line, find;
        uint64_t flags;
        std::vector<CCols> want;
    };
    const std::u16string pair = u"\U00010400", small = u"\U00010428";
    const std::u16string high(1, char16_t(0xD801)), low(1, char16_t(0xDC00));
    const CCase cases[] = {
        {"small Deseret finds its capital", u"x" + pair + u"y" + small, small, 0, {{1, 3}, {4, 6}}},
        {"capital Deseret finds its small", u"x" + pair + u"y" + small, pair, 0, {{1, 3}, {4, 6}}},
        {"Deseret as a whole word (a pair's halves are word boundaries)", u"a" + pair + u" A" + small + u"b xa" + pair,
         u"a" + small, Word, {{0, 3}, {4, 7}}},
        {"Deseret inside a longer find", u"\u00E9" + pair + u"\u00C9" + small, u"\u00C9" + small, 0, {{0, 3}, {3, 6}}},
        {"small sigma meets capital sigma, not final sigma", u"\u03A3\u03C3\u03C2", u"\u03C3", 0, {{0, 1}, {1, 2}}},
        {"final sigma meets only itself", u"\u03A3\u03C3\u03C2", u"\u03C2", 0, {{2, 3}}},
        {"i meets I, not the dotted or dotless forms", u"\u0130\u0131iI", u"i", 0, {{2, 3}, {3, 4}}},
        {"dotless i meets only itself", u"\u0130\u0131iI", u"\u0131", 0, {{1, 2}}},
        {"dotted capital I meets only itself", u"\u0130\u0131iI", u"\u0130", 0, {{0, 1}}},
        {"sharp s meets only itself", u"\u00DFSS\u1E9Ess", u"\u00DF", 0, {{0, 1}}},
        {"ss does not meet sharp s", u"\u00DFSS\u1E9Ess", u"ss", 0, {{1, 3}, {4, 6}}},
        {"the ligature ff meets only itself", u"\uFB00FF ff", u"\uFB00", 0, {{0, 1}}},
        {"ff does not meet the ligature", u"\uFB00FF ff", u"ff", 0, {{1, 3}, {4, 6}}},
        {"the Kelvin sign meets only itself", u"\u212AkK", u"k", 0, {{1, 2}, {2, 3}}},
        {"a lone low half, not inside a pair", pair + low, low, Case, {{2, 3}}},
        {"a lone low half ignoring case", pair + low + u"a", low + u"A", 0, {{2, 4}}},
        {"a lone high half, not inside a pair", pair + high + u"x", high, Case, {{2, 3}}},
        {"a find ending in a high half, not inside a pair", u"a" + pair + u" a" + high, u"a" + high, Case, {{4, 6}}},
        {"a find starting with a low half, not inside a pair", pair + u"b" + low + u"b", low + u"b", Case, {{3, 5}}},
        {"lone halves in a run of low halves", low + low + u"b", low + u"b", Case, {{1, 3}}},
        {"a lone low half as a whole word", high + low + u" " + low, low, Word | Case, {{3, 4}}},
        {"a whole pair is found whole", u"x" + pair + low, pair, Case, {{1, 3}}},
    };
    for (const EStore store : AllStores) {
        for (const CCase& c : cases) {
            if (Storable(store, c.line) != c.line)
                continue;
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            std::string failure;
            std::u16string replaced = c.line;
            const std::vector<CRoadMatches> roads =
                EveryRoad(store, c.line, Escaped(c.find), c.flags | ovFindReplaceEscSeq, replaced, failure);
            EXPECT_EQ(failure, "");
            std::u16string want = c.line;
            for (auto m = c.want.rbegin(); m != c.want.rend(); ++m)
                want.replace(size_t(m->first), size_t(m->second - m->first), u"\uE000");
            const bool replacedAll = std::any_of(roads.begin(), roads.end(), [](const CRoadMatches& r) {
                return std::string(r.road) == "replace all";
            });
            if (replacedAll) {
                EXPECT_EQ(Printable(replaced), Printable(want)) << "the text after replace all";
            }
            for (const CRoadMatches& r : roads) {
                if (std::string(r.road) == "count" || std::string(r.road) == "replace all") {
                    EXPECT_EQ(r.matches.size(), c.want.size()) << r.road;
                } else if (std::string(r.road) == "bookmark all" || std::string(r.road) == "mark found lines") {
                    EXPECT_EQ(r.matches.empty(), c.want.empty()) << r.road;
                } else {
                    EXPECT_EQ(ColsText(r.matches), ColsText(c.want)) << r.road;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A lone high surrogate is one character to an expression on every road, as the unit after
// it (or the line's end) is one more: an expression beside it finds what a plain reading
// finds, `$`, `\z`, a look-ahead and a look-behind at the line's end meet the end after it,
// and a pattern naming U+FFFF takes only a real U+FFFF. On main Find Next and Previous,
// the pages of matches, Count, Select All and the marks read the lone half and the unit
// after it as one character, every road missed the end after a lone half that ended the
// line, and U+FFFF in a pattern took a lone half.
TEST(FindHostileText, AnExpressionBesideALoneHighHalfFindsOnEveryRoadWhatTheOneRuleFinds)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    constexpr uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase;
    struct CCase {
        const char* name;
        std::u16string line, pattern;
        std::vector<CCols> want;
    };
    const std::u16string high(1, char16_t(0xD801)), nonchar(1, char16_t(0xFFFF));
    const CCase cases[] = {
        {"the unit after a lone half", u"a" + high + u"b", u"b", {{2, 3}}},
        {"every character, the lone half one of them", u"a" + high + u"b", u".", {{0, 1}, {1, 2}, {2, 3}}},
        {"a lone half between two units", u"a" + high + u"b", u"a.b", {{0, 3}}},
        {"word units beside a lone half", u"a" + high + u"bc d", u"\\w", {{0, 1}, {2, 3}, {3, 4}, {5, 6}}},
        {"the line's end after a lone half", u"a" + high, u".$", {{1, 2}}},
        {"the subject's end after a lone half", u"a" + high, u".\\z", {{1, 2}}},
        {"a look-ahead for the end after a lone half", u"a" + high, u".(?=$)", {{1, 2}}},
        {"a look-behind at the end after a lone half", u"a" + high, u".(?<=a.)", {{1, 2}}},
        {"a lone half ending a line of pairs", u"\U00010400" + high, u"(?<=\\x{10400}).$", {{2, 3}}},
        {"U+FFFF named takes only itself", u"a" + high + u"b" + nonchar, u"\\x{FFFF}", {{3, 4}}},
        {"U+FFFF as itself takes only itself", u"a" + high + u"b" + nonchar, nonchar, {{3, 4}}},
        {"a range up to U+FFFF takes only itself", u"a" + high + u"b" + nonchar, u"[\\x{FFF0}-\\x{FFFF}]", {{3, 4}}},
        {"not U+FFFF takes the lone half", u"a" + high + nonchar, u"[^\\x{FFFF}]", {{0, 1}, {1, 2}}},
    };
    for (const EStore store : AllStores) {
        for (const CCase& c : cases) {
            if (Storable(store, c.line) != c.line)
                continue;
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            std::string failure;
            std::u16string replaced = c.line;
            const std::vector<CRoadMatches> roads = EveryRoad(store, c.line, c.pattern, Re, replaced, failure);
            EXPECT_EQ(failure, "");
            std::u16string want = c.line;
            for (auto m = c.want.rbegin(); m != c.want.rend(); ++m)
                want.replace(size_t(m->first), size_t(m->second - m->first), u"\uE000");
            for (const CRoadMatches& r : roads) {
                if (std::string(r.road) == "replace all") {
                    EXPECT_EQ(Printable(replaced), Printable(want)) << "the text after replace all";
                    EXPECT_EQ(r.matches.size(), c.want.size()) << r.road;
                } else if (std::string(r.road) == "count") {
                    EXPECT_EQ(r.matches.size(), c.want.size()) << r.road;
                } else if (std::string(r.road) == "bookmark all" || std::string(r.road) == "mark found lines") {
                    EXPECT_EQ(r.matches.empty(), c.want.empty()) << r.road;
                } else {
                    EXPECT_EQ(ColsText(r.matches), ColsText(c.want)) << r.road;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Memory running out for the engine's copy of a line with a lone high surrogate is told as
// memory on Find Next and Find Previous, over the whole document and in a selection (on
// the branch before this mend it was "not found"); the selection and text stay.
TEST(FindHostileText, NoMemoryForTheCopyOfALineWithALoneHighHalfIsToldAsMemory)
{
    CPaneSettingsGuard settings;
    constexpr uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceQuiet;
    struct CScopedCopyFails {
        CScopedCopyFails() { ov::g_bRegexSubjectCopyFailsForTest.store(true); }
        ~CScopedCopyFails() { ov::g_bRegexSubjectCopyFailsForTest.store(false); }
    };
    const std::u16string line = u"xa" + std::u16string(1, char16_t(0xD801)) + u"b xb";
    struct CRow {
        const char* name;
        const char16_t* pattern;
        uint64_t flags;
        bool inSelection;
    };
    const CRow rows[] = {
        {"find next", u"[b]x?", Re | ovFindNext, false},
        {"find previous", u"[b]x?", Re, false},
        {"find next, whole words", u"x[b]", Re | ovFindNext | ovFindReplaceOnlyWord, false},
        {"find next in a selection", u"[b]x?", Re | ovFindNext | ovFindReplaceSelOnly, true},
        {"find previous in a selection", u"[b]x?", Re | ovFindReplaceSelOnly, true},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPaneDoc doc;
        doc.Load({line, u"b"});
        CTestPaneView pane(doc);
        if (row.inSelection) {
            CViewData& d = pane.data();
            d.m_ptSelStart = CPointU{0, 0};
            d.m_ptSelEnd = CPointU{int64_t(line.size()), 0};
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData(d.m_ptSelEnd, false);
        } else
            pane.view.SetLogicalCaretData(CPointU{(row.flags & ovFindNext) ? 0 : int64_t(line.size()), 0}, false);
        int status = 0;
        {
            const CScopedCopyFails fails;
            status = pane.view.Find(row.pattern, row.flags);
        }
        EXPECT_EQ(uint32_t(status), 0x8007000Eu);
        EXPECT_EQ(doc.GetLineText(0), line);
    }
}

}  // namespace

namespace {

/// The code points of line as [start, end) unit spans: a pair is one, a lone half of either
/// kind one of its own.
std::vector<CCols> CodePoints(const std::u16string& line)
{
    std::vector<CCols> out;
    for (size_t i = 0; i < line.size();) {
        const size_t n = IsHighHalf(line[i]) && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF ? 2 : 1;
        out.push_back({int64_t(i), int64_t(i + n)});
        i += n;
    }
    return out;
}

// Seeded lines of letters, blanks, pairs and lone high halves (often one ending the line):
// every road (Find Next and Previous, the pages of matches, Count, Select All, the marks,
// Replace All) finds for each expression what a reading by code points finds, the lone half
// one code point of its own and the end after it the line's end.
TEST(FindHostileText, SeededLinesWithLoneHighHalvesFindOnEveryRoadWhatACodePointReadingFinds)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    constexpr uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase;
    const std::u16string high(1, char16_t(0xD801));
    const std::u16string pieces[] = {u"a", u"b", u"ab", u" ", high, high, u"\U00010400"};
    using CReference = std::function<std::vector<CCols>(const std::u16string&, const std::vector<CCols>&)>;
    const auto unitIs = [](char16_t c) {
        return [c](const std::u16string& line, const std::vector<CCols>& points) {
            std::vector<CCols> out;
            for (const CCols& p : points)
                if (p.second - p.first == 1 && line[size_t(p.first)] == c)
                    out.push_back(p);
            return out;
        };
    };
    const std::pair<const char16_t*, CReference> patterns[] = {
        {u".", [](const std::u16string&, const std::vector<CCols>& points) { return points; }},
        {u".$",
         [](const std::u16string&, const std::vector<CCols>& points) {
             return points.empty() ? std::vector<CCols>{} : std::vector<CCols>{points.back()};
         }},
        {u"^.",
         [](const std::u16string&, const std::vector<CCols>& points) {
             return points.empty() ? std::vector<CCols>{} : std::vector<CCols>{points.front()};
         }},
        {u"b", unitIs(u'b')},
        {u"[^a ]",
         [](const std::u16string& line, const std::vector<CCols>& points) {
             std::vector<CCols> out;
             for (const CCols& p : points)
                 if (line[size_t(p.first)] != u'a' && line[size_t(p.first)] != u' ')
                     out.push_back(p);
             return out;
         }},
        {u".(?=b)",
         [](const std::u16string& line, const std::vector<CCols>& points) {
             std::vector<CCols> out;
             for (const CCols& p : points)
                 if (size_t(p.second) < line.size() && line[size_t(p.second)] == u'b')
                     out.push_back(p);
             return out;
         }},
    };
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        CGen gen(seed);
        std::u16string line;
        const int count = gen.Int(1, 6);
        for (int i = 0; i < count; ++i)
            line += pieces[size_t(gen.Int(0, int(std::size(pieces)) - 1))];
        if (gen.Chance(50))
            line += high;  // a lone half ending the line
        const std::vector<CCols> points = CodePoints(line);
        for (const EStore store : AllStores) {
            if (Storable(store, line) != line)
                continue;
            for (const auto& [pattern, reference] : patterns) {
                SCOPED_TRACE(std::string(StoreName(store)) + ", seed " + std::to_string(seed) + ", line " +
                             Printable(line) + ", pattern " + Printable(pattern));
                const std::vector<CCols> want = reference(line, points);
                std::string failure;
                std::u16string replaced = line;
                const std::vector<CRoadMatches> roads = EveryRoad(store, line, pattern, Re, replaced, failure);
                EXPECT_EQ(failure, "");
                std::u16string wantText = line;
                for (auto m = want.rbegin(); m != want.rend(); ++m)
                    wantText.replace(size_t(m->first), size_t(m->second - m->first), u"\uE000");
                for (const CRoadMatches& r : roads) {
                    if (std::string(r.road) == "replace all") {
                        EXPECT_EQ(Printable(replaced), Printable(wantText)) << "the text after replace all";
                        EXPECT_EQ(r.matches.size(), want.size()) << r.road;
                    } else if (std::string(r.road) == "count") {
                        EXPECT_EQ(r.matches.size(), want.size()) << r.road;
                    } else if (std::string(r.road) == "bookmark all" || std::string(r.road) == "mark found lines") {
                        EXPECT_EQ(r.matches.empty(), want.empty()) << r.road;
                    } else {
                        EXPECT_EQ(ColsText(r.matches), ColsText(want)) << r.road;
                    }
                }
            }
        }
    }
}

}  // namespace
