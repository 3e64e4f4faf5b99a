// The pane's Extract over hostile text, seeded: lines holding U+0000, lone surrogates of
// both halves, surrogate pairs, combining marks, case pairs beyond ASCII, mixed line ends
// (CR LF, lone CR, LF), empty lines, long lines, a last line with or without an end; finds
// typed with escape sequences, match case or not, whole words, and finds over a line end;
// expressions (one matching empty on every line); the selection as the range;
// every output kind (file and line, file names, whole lines, matched text) with context
// lines and a separator. A plainly written reference (the matches by a simple scan of each
// line, or of the lines joined for a find over a line end; case pairs and word units from a
// table of its own) gives the extracted lines with their line ends, the status and both
// counts (matches, and the lines they start on); the source must stay as it was (text, line
// ends, caret, selection, modified flag, what undo and redo offer, no found-line mark left)
// and the result is a new document (modified only when something arrived, nothing to undo,
// an empty last line). Every document storage: memory, the temporary line file, read in
// place from UTF-8 and from code page 1252.

#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t KindFileLine = 0, KindFileNames = ovFindFileNamesOnly, KindLine = ovFindLineOnly,
                   KindMatched = ovFindFileNamesOnly | ovFindLineOnly;

using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::Storable;
using ov::test::StoreName;

// The storages the extract model runs over.
constexpr EStore AllStores[] = {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Cp1252};

// ---- the document ----------------------------------------------------------------------

using CLine = ov::test::CRefLine;

const std::u16string Pieces[] = {
    u"a",          u"A",      u"b",      u"ab",     std::u16string(1, u'\0'), std::u16string(1, char16_t(0xDC00)),
    std::u16string(1, char16_t(0xD801)), u"\U00010400", u"\U00010428", u"e\u0301", u"\u0301", u"\u00DF",
    u"\u1E9E",     u"\u0130", u"\u0131", u"i",      u"I",     u"\u03A3",  u"\u03C3", u"\u212A",
    u"k",          u"K",      u" ",      u"\t",     u"_",     u"aa",      u"\u00E9", u"\""};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    const int count = gen.Int(1, 9);
    static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
    for (int i = 0; i < count; ++i) {
        const int len = gen.Chance(10) ? gen.Int(200, 700) : gen.Chance(15) ? 0 : gen.Int(1, 40);
        std::u16string s;
        while (int(s.size()) < len)
            s += gen.Piece();
        lines.push_back(CLine{s, Ends[gen.Int(0, 2)]});
    }
    if (gen.Chance(30))
        lines.push_back(CLine{u"", LineEndNone});
    lines.back().end = LineEndNone;
    // A CR before an empty line ended by LF would read as one CR LF.
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].text.empty() && lines[i].end != LineEndNone && lines[i - 1].end == LineEndCr)
            lines[i - 1].end = LineEndLf;
    return lines;
}

std::string Printable(const std::u16string& text)
{
    return ov::test::HexPrintable(text);
}

/// The find text written with escape sequences (tests/support/text/hostile_text.h).
std::u16string Escaped(const std::u16string& text)
{
    return ov::test::EscapedFind(text);
}

// ---- the reference ---------------------------------------------------------------------

/// The pattern and, ignoring case, unit for unit the upper-case partner of its lower-cased
/// form (a unit of the text meets either).
struct CRefFind {
    std::u16string pattern, alt;
    bool wholeWord = false;
};

// The case pairs and word class of the units the documents are made of, written out by
// hand (from the Unicode simple case mappings and the word classes: letters and digits are
// word units; the underscore, spaces, quotes, combining marks, U+0000 and surrogates are
// not), never the product's own tables. A surrogate pair is mapped as a pair.
struct CCaseMap {
    char16_t from, to;
};
// Beyond ASCII: what lowers, and what uppers (the pair U+10400/U+10428 below).
constexpr CCaseMap Lowers[] = {
    {u'\u00C9', u'\u00E9'},  // E with acute
    {u'\u03A3', u'\u03C3'},  // sigma
};
constexpr CCaseMap Uppers[] = {
    {u'\u00E9', u'\u00C9'},
    {u'\u03C3', u'\u03A3'},
};
/// The units whose case partner the simple mappings and the editor's case table may tell
/// apart (sharp s and its capital, I with dot, dotless i, the Kelvin sign): a find holding
/// one matches case, so the reference needs no partner for it.
bool CaseContested(const std::u16string& units)
{
    return units.find_first_of(u"\u00DF\u1E9E\u0130\u0131\u212A") != std::u16string::npos;
}

char16_t PlainCaseOf(char16_t c, bool upper)
{
    if (!upper && c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    if (upper && c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    for (const CCaseMap& m : upper ? std::span<const CCaseMap>(Uppers) : std::span<const CCaseMap>(Lowers))
        if (c == m.from)
            return m.to;
    return c;
}

/// Lower or upper case unit by unit; the pair U+10400/U+10428 (D801 DC00 / D801 DC28) as a pair.
std::u16string PlainCase(const std::u16string& s, bool upper)
{
    std::u16string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0xD801 && i + 1 < out.size() && (out[i + 1] == 0xDC00 || out[i + 1] == 0xDC28)) {
            out[i + 1] = upper ? char16_t(0xDC00) : char16_t(0xDC28);
            ++i;
        } else {
            out[i] = PlainCaseOf(out[i], upper);
        }
    }
    return out;
}

CRefFind Prepare(const std::u16string& units, bool matchCase, bool wholeWord)
{
    CRefFind f{units, units, wholeWord};
    if (matchCase)
        return f;
    f.pattern = PlainCase(units, false);
    f.alt = PlainCase(f.pattern, true);
    return f;
}

bool WordUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    static constexpr char16_t Letters[] = {u'\u00DF', u'\u1E9E', u'\u0130', u'\u0131', u'\u03A3',
                                           u'\u03C3', u'\u212A', u'\u00E9', u'\u00C9'};
    return std::find(std::begin(Letters), std::end(Letters), c) != std::end(Letters);
}

/// Whether the pattern matches at p: unit by unit, never splitting a surrogate pair, at word
/// boundaries for a whole word.
bool MatchesAt(const std::u16string& t, size_t p, const CRefFind& f)
{
    const size_t n = f.pattern.size();
    if (p + n > t.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (t[p + i] != f.pattern[i] && t[p + i] != f.alt[i])
            return false;
    if (p > 0 && IsLowHalf(t[p]) && IsHighHalf(t[p - 1]))
        return false;
    if (p + n < t.size() && IsHighHalf(t[p + n - 1]) && IsLowHalf(t[p + n]))
        return false;
    if (f.wholeWord) {
        if (p > 0 && WordUnit(t[p - 1]) && WordUnit(t[p]))
            return false;
        if (p + n < t.size() && WordUnit(t[p + n - 1]) && WordUnit(t[p + n]))
            return false;
    }
    return true;
}

struct CHit {
    int64_t y1, x1, y2, x2;
};

/// The matches left to right without overlap; a pattern holding a line feed is searched in
/// the lines joined by line feeds (any line end meets it), match case.
std::vector<CHit> RefHits(const std::vector<CLine>& lines, const CRefFind& f)
{
    std::vector<CHit> hits;
    const size_t n = f.pattern.size();
    if (f.pattern.find(u'\n') != std::u16string::npos) {
        std::u16string all;
        std::vector<std::pair<int64_t, int64_t>> at;
        for (size_t y = 0; y < lines.size(); ++y) {
            for (size_t x = 0; x <= lines[y].text.size(); ++x)
                at.push_back({int64_t(y), int64_t(x)});
            all += lines[y].text;
            if (y + 1 < lines.size())
                all += u'\n';
        }
        for (size_t p = 0; p + n <= all.size();) {
            if (MatchesAt(all, p, f)) {
                hits.push_back({at[p].first, at[p].second, at[p + n].first, at[p + n].second});
                p += n;
            } else {
                ++p;
            }
        }
        return hits;
    }
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& t = lines[y].text;
        for (size_t p = 0; p + n <= t.size();) {
            if (MatchesAt(t, p, f)) {
                hits.push_back({int64_t(y), int64_t(p), int64_t(y), int64_t(p + n)});
                p += n;
            } else {
                ++p;
            }
        }
    }
    return hits;
}

/// The matches of an expression, by a plain scan of each line: for 1, "a+" (the longest runs
/// of a, and of A ignoring case); for 2, "x*", which matches on every line (the empty
/// string where no x is), so only the lines it meets are told (count -1).
std::vector<CHit> RefExpressionHits(const std::vector<CLine>& lines, int expression, bool matchCase)
{
    std::vector<CHit> hits;
    const char16_t unit = expression == 1 ? u'a' : u'x';
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& t = lines[y].text;
        auto meets = [&](char16_t c) { return c == unit || (!matchCase && c == unit - 0x20); };
        if (expression == 2) {
            // Every line but the empty last one, which is no line of the text.
            if (y + 1 < lines.size() || !t.empty())
                hits.push_back({int64_t(y), 0, int64_t(y), 0});
            continue;
        }
        for (size_t p = 0; p < t.size();) {
            if (!meets(t[p])) {
                ++p;
                continue;
            }
            size_t q = p;
            while (q < t.size() && meets(t[q]))
                ++q;
            hits.push_back({int64_t(y), int64_t(p), int64_t(y), int64_t(q)});
            p = q;
        }
    }
    return hits;
}

/// The hits wholly inside the range from a to b.
std::vector<CHit> InsideRange(const std::vector<CHit>& hits, int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    std::vector<CHit> in;
    for (const CHit& h : hits) {
        const bool startIn = h.y1 > ay || (h.y1 == ay && h.x1 >= ax);
        const bool endIn = h.y2 < by || (h.y2 == by && h.x2 <= bx);
        if (startIn && endIn)
            in.push_back(h);
    }
    return in;
}

/// The lines a match starts on.
int64_t HitLines(const std::vector<CHit>& hits)
{
    std::vector<int64_t> ys;
    for (const CHit& h : hits)
        ys.push_back(h.y1);
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return int64_t(ys.size());
}

struct CRefLine {
    std::u16string text;
    uint8_t end;
    bool operator==(const CRefLine&) const = default;
};

std::string Show(const std::vector<CRefLine>& lines)
{
    std::string out;
    for (const CRefLine& l : lines)
        out += "[" + Printable(l.text) + "|" + std::to_string(l.end) + "]";
    return out;
}

/// The extracted lines (the result's final empty line left out) by the writer's rules.
std::vector<CRefLine> RefExtract(const std::vector<CLine>& lines, const std::vector<CHit>& hits, uint8_t kind,
                                 int32_t before, int32_t after, const std::u16string& separator,
                                 const std::u16string& path, uint8_t defaultEnd)
{
    const size_t count = lines.size();
    std::vector<uint8_t> ends;
    for (size_t y = 0; y < count; ++y) {
        uint8_t e = lines[y].end;
        if (y + 1 == count)
            e = count > 1 ? lines[y - 1].end : defaultEnd;  // the last line takes the end before it
        ends.push_back(e == LineEndNone ? uint8_t(LineEndCrLf) : e);
    }
    std::vector<CRefLine> out;
    if (kind == 1) {
        if (!hits.empty())
            out.push_back({path + u": ", defaultEnd});
        return out;
    }
    if (kind == 3) {
        for (const CHit& h : hits)
            for (int64_t y = h.y1; y <= h.y2; ++y) {
                const std::u16string& t = lines[size_t(y)].text;
                const size_t from = y == h.y1 ? size_t(h.x1) : 0, to = y == h.y2 ? size_t(h.x2) : t.size();
                out.push_back({t.substr(from, to - from), ends[size_t(y)]});
            }
        return out;
    }
    std::vector<bool> mark(count, false);
    for (const CHit& h : hits)
        mark[size_t(h.y1)] = true;
    std::vector<bool> found = mark;
    for (size_t i = 0, left = 0; i < count; ++i) {
        if (mark[i])
            left = size_t(after);
        else if (left > 0) {
            found[i] = true;
            --left;
        }
    }
    const std::vector<bool> below = found;
    for (size_t i = count, left = 0; i-- > 0;) {
        if (below[i])
            left = size_t(before);
        else if (left > 0) {
            found[i] = true;
            --left;
        }
    }
    size_t bound = count;
    if (lines.back().text.empty())
        --bound;
    const bool context = before != 0 || after != 0;
    for (size_t i = 0; i < bound; ++i) {
        if (!found[i])
            continue;
        if ((i == 0 || !found[i - 1]) && context && !separator.empty())
            out.push_back({separator, ends[i]});
        std::u16string text = lines[i].text;
        if (kind == 0) {
            const std::string number = std::to_string(i + 1);
            text = path + u"(" + std::u16string(number.begin(), number.end()) + u"): " + text;
        }
        out.push_back({text, ends[i]});
    }
    return out;
}

// ---- what the user sees ----------------------------------------------------------------

struct CSourceSeen {
    std::vector<CRefLine> lines;
    bool sel = false;
    int64_t ax = 0, ay = 0, ex = 0, ey = 0, cx = 0, cy = 0;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool marks = false;
    bool operator==(const CSourceSeen&) const = default;
};

std::string Text(const CSourceSeen& s)
{
    std::ostringstream o;
    o << Show(s.lines) << " sel " << s.sel << " " << s.ax << "," << s.ay << "-" << s.ex << "," << s.ey << " caret "
      << s.cx << "," << s.cy << " modified " << s.modified << " undo " << s.undo << " redo " << s.redo << " marks "
      << s.marks;
    return o.str();
}

std::vector<CRefLine> DocLines(CBasicDoc& doc, bool withLast)
{
    std::vector<CRefLine> out;
    const int64_t n = doc.GetLineCount() - (withLast ? 0 : 1);
    for (int64_t y = 0; y < n; ++y)
        out.push_back({doc.GetLineText(y), doc.RecordAt(y)->GetLineEnd()});
    return out;
}

CSourceSeen SeenOf(CTestPaneView& pane, CPaneDoc& doc)
{
    const CViewData& d = pane.data();
    CSourceSeen s;
    s.lines = DocLines(doc, true);
    s.sel = d.m_bSel != 0;
    if (s.sel) {
        s.ax = d.m_ptSelStart.x, s.ay = d.m_ptSelStart.y, s.ex = d.m_ptSelEnd.x, s.ey = d.m_ptSelEnd.y;
    }
    s.cx = d.m_ptLogicalCaret.x, s.cy = d.m_ptLogicalCaret.y;
    s.modified = doc.m_bModified != 0;
    s.undo = doc.GetUndoGroupCount(false, 100);
    s.redo = doc.GetUndoGroupCount(true, 100);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.marks = s.marks || (doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK) != 0;
    s.marks = s.marks || doc.m_bFoundLines.load() != 0;
    return s;
}

/// A position of the line that does not split a surrogate pair.
int64_t PairSafeX(CGen& gen, const std::u16string& t)
{
    int64_t x = gen.Int(0, int(t.size()));
    if (x > 0 && size_t(x) < t.size() && IsLowHalf(t[size_t(x)]) && IsHighHalf(t[size_t(x - 1)]))
        --x;
    return x;
}

/// A find of one to three pieces of the document (or a piece of the pieces), sometimes over
/// a line end.
std::u16string MakeFind(CGen& gen, const std::vector<CLine>& lines)
{
    if (gen.Chance(15) && lines.size() > 1) {
        // The end of one line, a line feed, the start of the next.
        const size_t y = size_t(gen.Int(0, int(lines.size()) - 2));
        const std::u16string& a = lines[y].text;
        const std::u16string& b = lines[y + 1].text;
        const size_t tail = std::min<size_t>(a.size(), size_t(gen.Int(0, 2)));
        const size_t head = std::min<size_t>(b.size(), size_t(gen.Int(0, 2)));
        std::u16string f = a.substr(a.size() - tail) + u"\n" + b.substr(0, head);
        return f;
    }
    std::u16string f;
    const int pieces = gen.Int(1, 3);
    for (int i = 0; i < pieces; ++i)
        f += gen.Piece();
    return f;
}

/// A source document of a storage with its pane: hostile lines, something to undo and
/// sometimes something to redo (a letter typed, and taken back).
struct CSource {
    explicit CSource(EStore s) : store(s) {}
    void Make(CGen& gen)
    {
        lines = MakeLines(gen);
        for (CLine& l : lines)
            l.text = Storable(store, l.text);
        ASSERT_TRUE(FillStore(doc, store, FileText(lines), file));
        if (doc.m_strPath.empty())
            doc.m_strPath = u"/p/hostile.txt";
        ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
        pane = std::make_unique<CTestPaneView>(doc);
        const size_t y = size_t(gen.Int(0, int(lines.size()) - 1));
        const int64_t x = PairSafeX(gen, lines[y].text);
        pane->view.Deselect();
        pane->view.SetLogicalCaretData(CPointU{x, int64_t(y)}, false);
        ASSERT_EQ(pane->view.TypeString(u"Q", false), 0);
        lines[y].text.insert(size_t(x), u"Q");
        if (gen.Chance(50)) {
            ASSERT_EQ(pane->view.UndoRedo(false), 1);
            lines[y].text.erase(size_t(x), 1);
        }
    }
    /// A caret or a selection somewhere.
    void PlaceCaret(CGen& gen)
    {
        const size_t y1 = size_t(gen.Int(0, int(lines.size()) - 1));
        const size_t y2 = size_t(gen.Int(0, int(lines.size()) - 1));
        pane->view.Deselect();
        if (gen.Chance(50)) {
            pane->view.SetLogicalCaretData(CPointU{PairSafeX(gen, lines[y1].text), int64_t(y1)}, false);
            return;
        }
        CPointU a{PairSafeX(gen, lines[y1].text), int64_t(y1)};
        CPointU b{PairSafeX(gen, lines[y2].text), int64_t(y2)};
        if (b.y < a.y || (b.y == a.y && b.x < a.x))
            std::swap(a, b);
        CViewData& d = pane->data();
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        d.m_bSel = 1;
        pane->view.SetLogicalCaretData(b, false);
    }

    EStore store;
    std::vector<CLine> lines;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
};

TEST(ExtractHostileModel, ThePanesExtractWritesWhatTheReferenceFindsAndLeavesTheSourceAlone)
{
    CPaneSettingsGuard settings;
    const std::pair<uint64_t, uint8_t> Kinds[] = {
        {KindFileLine, 0}, {KindFileNames, 1}, {KindLine, 2}, {KindMatched, 3}};
    int found = 0, foundOverLineEnd = 0, foundIgnoringCase = 0, steps = 0, expressions = 0, emptyMatches = 0,
        inSelections = 0;
    for (const EStore store : AllStores) {
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            CGen gen(seed * 7919u + uint32_t(store));
            CSource src(store);
            ASSERT_NO_FATAL_FAILURE(src.Make(gen)) << StoreName(store) << " seed " << seed;
            std::vector<CLine>& lines = src.lines;
            CPaneDoc& doc = src.doc;
            CTestPaneView& pane = *src.pane;
            for (int step = 0; step < 12; ++step) {
                src.PlaceCaret(gen);
                const CSourceSeen before = SeenOf(pane, doc);

                // Sometimes an expression over the hostile text, one of them matching empty.
                const int expression = gen.Chance(20) ? gen.Int(1, 2) : 0;
                std::u16string units = expression == 1 ? u"a+" : expression == 2 ? u"x*" : MakeFind(gen, lines);
                const bool overLineEnd = !expression && units.find(u'\n') != std::u16string::npos;
                const bool matchCase = overLineEnd || CaseContested(units) || gen.Chance(50);
                const bool wholeWord = !expression && !overLineEnd && gen.Chance(25);
                // Sometimes the selection is the range: only the matches wholly inside it (a find
                // over a line end takes no range: not available, by the rules; nor, yet, a
                // document whose lines are in a file, which refuses a range as not available).
                const bool inSelection =
                    store == EStore::Memory && expression != 2 && !overLineEnd && before.sel && gen.Chance(60);
                // An expression matching empty writes whole lines or the file name (the
                // matched text of each empty match is not modelled).
                const auto [kindFlags, kind] = Kinds[size_t(gen.Int(0, expression == 2 ? 2 : 3))];
                const int32_t above = gen.Chance(40) ? gen.Int(0, 2) : 0;
                const int32_t below = gen.Chance(40) ? gen.Int(0, 2) : 0;
                const std::u16string separator = gen.Chance(50) ? u"--" : u"";
                uint64_t flags = (expression ? ovFindReplaceRegExp : ovFindReplaceEscSeq) | kindFlags;
                if (matchCase)
                    flags |= ovFindReplaceCase;
                if (wholeWord)
                    flags |= ovFindReplaceOnlyWord;
                if (inSelection)
                    flags |= ovFindReplaceSelOnly;
                const std::u16string typed = expression ? units : Escaped(units);
                std::vector<CHit> hits = expression ? RefExpressionHits(lines, expression, matchCase)
                                                    : RefHits(lines, Prepare(units, matchCase, wholeWord));
                if (inSelection)
                    hits = InsideRange(hits, before.ax, before.ay, before.ex, before.ey);
                const bool lineKind = kind == 0 || kind == 2;
                const std::vector<CRefLine> want =
                    RefExtract(lines, hits, kind, lineKind ? above : 0, lineKind ? below : 0, separator,
                               doc.m_strPath, doc.m_byDefReturnType);
                SCOPED_TRACE(testing::Message() << StoreName(store) << " seed " << seed << " step " << step
                                                << " find " << Printable(typed) << " expression " << expression
                                                << " in selection " << inSelection << " kind " << int(kind) << " case "
                                                << matchCase << " word " << wholeWord << " above " << above
                                                << " below " << below << " separator " << Printable(separator)
                                                << " text " << Printable(FileText(lines)));

                CBasicDoc result(nullptr, nullptr);
                int64_t count = -1, matched = -1;
                const int32_t status = pane.view.Extract(typed.c_str(), nullptr, flags, result, &count, above, below,
                                                         separator.c_str(), nullptr, &matched);
                const CSourceSeen after = SeenOf(pane, doc);
                EXPECT_EQ(Text(after), Text(before));
                if (units.find(u'\0') != std::u16string::npos) {
                    // A find holding U+0000 is refused in words before the result is touched.
                    EXPECT_EQ(status, StatusFindHoldsNul);
                    EXPECT_EQ(result.GetLineCount(), 0);
                    if (HasFailure())
                        return;
                    continue;
                }
                ++steps;
                found += !hits.empty();
                foundOverLineEnd += !hits.empty() && overLineEnd;
                foundIgnoringCase += !hits.empty() && !matchCase;
                EXPECT_EQ(status, hits.empty() ? 1 : 0);
                EXPECT_EQ(Show(DocLines(result, false)), Show(want));
                // The counts, alike in every storage: a find over a line end counts its
                // matches and the lines they start on; one within lines counts as the engine's
                // find pass: the matched texts their matches (not told for an expression
                // matching empty), the line kinds the lines they write, and the file-names
                // kind nothing (it writes the name at the first match and stops).
                if (overLineEnd) {
                    EXPECT_EQ(count, int64_t(hits.size())) << "matches";
                    EXPECT_EQ(matched, HitLines(hits)) << "matched lines";
                } else if (kind == 1) {
                    EXPECT_EQ(count, 0) << "matches";
                    EXPECT_EQ(matched, 0) << "matched lines";
                } else {
                    if (kind != 3) {
                        EXPECT_EQ(count, HitLines(hits)) << "matches: the lines written";
                    } else if (expression != 2) {
                        EXPECT_EQ(count, int64_t(hits.size())) << "matches";
                    }
                    EXPECT_EQ(matched, HitLines(hits)) << "matched lines";
                }
                expressions += expression != 0 && !hits.empty();
                emptyMatches += expression == 2;
                inSelections += inSelection && !hits.empty();
                ASSERT_GE(result.GetLineCount(), 1);
                EXPECT_EQ(result.GetLineText(result.GetLineCount() - 1), u"");
                EXPECT_EQ(result.m_bModified != 0, !want.empty());
                EXPECT_EQ(result.GetUndoGroupCount(false, 100), 0);
                EXPECT_EQ(result.GetUndoGroupCount(true, 100), 0);
                if (HasFailure())
                    return;  // one case's trace is enough to read
            }
        }
    }
    // The cases reach what they are for: matches, matches over a line end, ignoring case.
    EXPECT_GT(found, steps / 4);
    EXPECT_GT(foundOverLineEnd, 10);
    EXPECT_GT(foundIgnoringCase, 50);
    EXPECT_GT(expressions, 20);
    EXPECT_GT(emptyMatches, 10);
    EXPECT_GT(inSelections, 10);
    std::printf("%d extracts, %d found something, %d over a line end, %d ignoring case, %d by expression, %d "
                "matching empty, %d in a selection\n",
                steps, found, foundOverLineEnd, foundIgnoringCase, expressions, emptyMatches, inSelections);
}

/// The heading's lines as the writer splits a text: at LF, at a CR no LF follows, at CR LF,
/// each written with CR LF.
std::vector<CRefLine> HeadingLines(const std::u16string& text)
{
    std::vector<CRefLine> out(1, CRefLine{u"", LineEndCrLf});
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.push_back(CRefLine{u"", LineEndCrLf});
        } else {
            out.back().text += text[i];
        }
    }
    return out;
}

std::u16string ReplacedFind(std::u16string heading, const std::u16string& find)
{
    const std::u16string key = u"$(Find)";
    for (size_t at = heading.find(key); at != std::u16string::npos; at = heading.find(key, at + find.size()))
        heading.replace(at, key.size(), find);
    return heading;
}

// Several strings at once (whole lines or the matches of each item after its heading) and
// the bookmarked lines, over the same sources: the result by the reference, the source as
// it was.
TEST(ExtractHostileModel, SeveralStringsAndBookmarkedLinesWriteWhatTheReferenceSaysAndLeaveTheSourceAlone)
{
    CPaneSettingsGuard settings;
    int multiFound = 0, bookmarked = 0, steps = 0;
    for (const EStore store : AllStores) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            CGen gen(seed * 104729u + uint32_t(store));
            CSource src(store);
            ASSERT_NO_FATAL_FAILURE(src.Make(gen)) << StoreName(store) << " seed " << seed;
            std::vector<CLine>& lines = src.lines;
            CPaneDoc& doc = src.doc;
            CTestPaneView& pane = *src.pane;
            for (int step = 0; step < 8; ++step) {
                src.PlaceCaret(gen);
                CBasicDoc result(nullptr, nullptr);
                std::vector<CRefLine> want;
                int32_t status = 0, wantStatus = 0;
                bool wantModified = false;
                std::ostringstream what;
                ++steps;
                if (gen.Chance(50)) {
                    // Bookmarks on some lines (the empty last line too), then Extract
                    // Bookmarked Lines.
                    std::vector<bool> marks(lines.size());
                    for (size_t y = 0; y < lines.size(); ++y) {
                        CStrLine* rec = doc.RecordAt(int64_t(y));
                        const bool had = (rec->m_byFlags & LINE_BOOKMARK) != 0;
                        marks[y] = gen.Chance(35);
                        if (marks[y] != had) {
                            rec->m_byFlags ^= LINE_BOOKMARK;
                            doc.m_nBookmarks += marks[y] ? 1 : -1;
                        }
                    }
                    what << "bookmarks";
                    for (size_t y = 0; y < lines.size(); ++y)
                        if (marks[y])
                            what << " " << y;
                    const CSourceSeen before = SeenOf(pane, doc);
                    std::vector<CHit> hits;
                    for (size_t y = 0; y < lines.size(); ++y)
                        if (marks[y])
                            hits.push_back({int64_t(y), 0, int64_t(y), 0});
                    want = RefExtract(lines, hits, 2, 0, 0, u"", doc.m_strPath, doc.m_byDefReturnType);
                    int64_t written = -1;
                    status = doc.ExtractBookmarkedLines(result, &written);
                    // The bookmark count decides the status: 0 when a bookmark was extracted,
                    // also one on the empty last line alone, which writes no line. The result
                    // is marked modified then, but an untitled empty document stays clear.
                    const bool anyMark = std::find(marks.begin(), marks.end(), true) != marks.end();
                    wantStatus = anyMark ? 0 : 1;
                    wantModified = anyMark && (!want.empty() || result.m_bUntitled != 1);
                    bookmarked += !want.empty();
                    what << " text " << Printable(FileText(lines));
                    EXPECT_EQ(written, int64_t(want.size())) << what.str();
                    EXPECT_EQ(Text(SeenOf(pane, doc)), Text(before)) << what.str();
                } else {
                    // One to three items, each with its own case and word options, whole lines
                    // or the matches, with or without a heading.
                    const bool matchedOnly = gen.Chance(50);
                    const std::u16string heading = gen.Chance(60) ? u"== $(Find) ==" : u"";
                    std::vector<CBasicDoc::CMultiItem> items;
                    std::vector<std::u16string> units;
                    const int count = gen.Int(1, 3);
                    int64_t total = 0;
                    for (int i = 0; i < count; ++i) {
                        std::u16string u;
                        do {
                            u = MakeFind(gen, lines);
                        } while (u.find(u'\0') != std::u16string::npos || u.find(u'\n') != std::u16string::npos);
                        const bool matchCase = CaseContested(u) || gen.Chance(50), wholeWord = gen.Chance(25);
                        uint64_t itemFlags = ovFindReplaceEscSeq;
                        if (matchCase)
                            itemFlags |= ovFindReplaceCase;
                        if (wholeWord)
                            itemFlags |= ovFindReplaceOnlyWord;
                        items.push_back({Escaped(u), u"", itemFlags});
                        what << " [" << Printable(items.back().strFind) << " case " << matchCase << " word "
                             << wholeWord << "]";
                        if (!heading.empty())
                            for (const CRefLine& l : HeadingLines(ReplacedFind(heading, items.back().strFind)))
                                want.push_back(l);
                        const std::vector<CHit> hits = RefHits(lines, Prepare(u, matchCase, wholeWord));
                        total += int64_t(hits.size());
                        for (const CRefLine& l : RefExtract(lines, hits, matchedOnly ? 3 : 2, 0, 0, u"", doc.m_strPath,
                                                            doc.m_byDefReturnType))
                            want.push_back(l);
                    }
                    const CSourceSeen before = SeenOf(pane, doc);
                    const uint64_t flags = matchedOnly ? (ovFindFileNamesOnly | ovFindLineOnly) : ovFindLineOnly;
                    int64_t matches = -1;
                    status = pane.view.ExtractMulti(items, false, flags, result, &matches, 0, 0, nullptr,
                                                    heading.empty() ? nullptr : heading.c_str());
                    wantStatus = total >= 1 ? 0 : 1;
                    wantModified = total >= 1 || !want.empty();
                    multiFound += total >= 1;
                    what << " matched only " << matchedOnly << " heading " << Printable(heading) << " text "
                         << Printable(FileText(lines));
                    EXPECT_EQ(Text(SeenOf(pane, doc)), Text(before)) << what.str();
                }
                SCOPED_TRACE(testing::Message() << StoreName(store) << " seed " << seed << " step " << step << " "
                                                << what.str());
                EXPECT_EQ(status, wantStatus);
                EXPECT_EQ(Show(DocLines(result, false)), Show(want));
                ASSERT_GE(result.GetLineCount(), 1);
                EXPECT_EQ(result.GetLineText(result.GetLineCount() - 1), u"");
                EXPECT_EQ(result.m_bModified != 0, wantModified);
                EXPECT_EQ(result.GetUndoGroupCount(false, 100), 0);
                EXPECT_EQ(result.GetUndoGroupCount(true, 100), 0);
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(multiFound, steps / 5);
    EXPECT_GT(bookmarked, steps / 5);
}

}  // namespace
