// The document's find and replace commands: replace all, find all and the found-line marks
// against a naive matcher over the document's text (plain, whole word, an expression with
// empty matches, patterns over line breaks, surrogate pairs, CR LF and LF mixed), in the
// whole document, a range, a box and a multi-selection, with what Undo and Redo offer and
// give back; find all, bookmarks and marks on every storage; one-line patterns on files the
// engine cannot read yet. (The edge cases and the faults are in doc_find_edges_test.cpp.)

#include "core/document/basic_doc_find.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT Nothing = 1;

// ---- The document under test ------------------------------------------------------------

/// The document under test (its protected members within reach of the tests).
class CCommandDoc : public CBasicDoc {
public:
    CCommandDoc() : CBasicDoc(nullptr, nullptr) {}
};

struct CLoaded {
    std::unique_ptr<CCommandDoc> doc = std::make_unique<CCommandDoc>();
    std::unique_ptr<CTempTestFile> file;
};

CLoaded Load(const std::u16string& text, EDocStorage storage = EDocStorage::Memory)
{
    CLoaded d;
    EXPECT_TRUE(FillDocument(*d.doc, storage, text, d.file));
    return d;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

std::string Pos(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string SelText(const CSel& s)
{
    return Pos({s.m_nStartPos, s.m_nStartLine}) + "-" + Pos({s.m_nEndPos, s.m_nEndLine}) + "^" +
           Pos({s.m_nCaretPos, s.m_nCaretLine});
}

std::string SelsText(const std::vector<CSel>& sels)
{
    std::string out;
    for (const CSel& s : sels)
        out += (out.empty() ? "" : " ") + SelText(s);
    return out;
}

CSel MakeSel(CPointU a, CPointU b)
{
    return CSel{a.y, b.y, b.y, int32_t(a.x), int32_t(b.x), int32_t(b.x), 0};
}

bool Undo(CBasicDoc& doc, bool redo, CPointU* caret = nullptr, std::vector<CSel>* selsOut = nullptr)
{
    CPointU c{0, 0}, s{0, 0}, e{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool done = doc.UndoRedo(c, redo, s, e, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    if (caret)
        *caret = c;
    if (selsOut)
        *selsOut = sels ? *sels : std::vector<CSel>{};
    delete sels;
    return done;
}

/// What the user sees of the document's state besides its text: the modified flag and the
/// undo and redo steps on offer.
std::string Offers(const CBasicDoc& doc)
{
    return std::string(doc.m_bModified ? "modified" : "unmodified") + " undo " + (doc.IsUndoEmpty() ? "0" : "1") +
           " redo " + (doc.IsRedoEmpty() ? "0" : "1");
}

// ---- The reference ----------------------------------------------------------------------

/// A document text with its line starts: positions convert both ways.
struct CTextMap {
    explicit CTextMap(std::u16string t) : text(std::move(t))
    {
        starts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ends.push_back(i);
                starts.push_back(i + 2);
                ++i;
            } else if (text[i] == u'\r' || text[i] == u'\n') {
                ends.push_back(i);
                starts.push_back(i + 1);
            }
        }
        ends.push_back(text.size());
    }
    CPointU PointOf(size_t off) const
    {
        size_t y = size_t(std::upper_bound(starts.begin(), starts.end(), off) - starts.begin()) - 1;
        return CPointU{int64_t(std::min(off, ends[y]) - starts[y]), int64_t(y)};
    }
    size_t OffsetOf(CPointU p) const
    {
        if (p.y >= int64_t(starts.size()))
            return text.size();
        return std::min(starts[size_t(p.y)] + size_t(p.x), ends[size_t(p.y)]);
    }
    std::u16string text;
    std::vector<size_t> starts, ends;
};

enum class EKind { Plain, NoCase, Word, XRun, Lines };

/// One pattern: what is typed, its flags, and how the reference matches it.
struct CPattern {
    std::u16string typed;
    uint64_t flags;
    EKind kind;
};

bool IsWordUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

/// Length of the line end at i (2 for CR LF), 0 when there is none.
size_t LineEndAt(const std::u16string& t, size_t i)
{
    if (i >= t.size())
        return 0;
    if (t[i] == u'\r')
        return i + 1 < t.size() && t[i + 1] == u'\n' ? 2 : 1;
    return t[i] == u'\n' ? 1 : 0;
}

/// The length of a match at p, or -1.
long MatchAt(const CPattern& pat, const std::u16string& t, size_t p)
{
    if (pat.kind == EKind::XRun) {
        size_t e = p;
        while (e < t.size() && t[e] == u'x')
            ++e;
        return long(e - p);
    }
    size_t i = p;
    std::u16string typed;
    for (size_t k = 0; k < pat.typed.size(); ++k) {
        // CR, LF and CR LF of the pattern each stand for any line end.
        const bool cr = pat.typed[k] == u'\r';
        typed += cr ? u'\n' : pat.typed[k];
        if (cr && k + 1 < pat.typed.size() && pat.typed[k + 1] == u'\n')
            ++k;
    }
    for (char16_t c : typed) {
        if (c == u'\n' && pat.kind == EKind::Lines) {
            const size_t n = LineEndAt(t, i);
            if (n == 0)
                return -1;
            i += n;
            continue;
        }
        if (i >= t.size() || LineEndAt(t, i) != 0)
            return -1;
        const bool same = pat.kind == EKind::NoCase ? Lower(t[i]) == Lower(c) : t[i] == c;
        if (!same)
            return -1;
        ++i;
    }
    if (pat.kind == EKind::Word) {
        if ((p > 0 && IsWordUnit(t[p - 1])) || (i < t.size() && IsWordUnit(t[i])))
            return -1;
    }
    return long(i - p);
}

/// One step of one character: a CR LF and a surrogate pair are one.
size_t Step(const std::u16string& t, size_t p)
{
    if (const size_t n = LineEndAt(t, p))
        return p + n;
    if (t[p] >= 0xD800 && t[p] <= 0xDBFF && p + 1 < t.size() && t[p + 1] >= 0xDC00 && t[p + 1] <= 0xDFFF)
        return p + 2;
    return p + 1;
}

/// The offset moved back to the start of the character it lies in (a selection never
/// splits a surrogate pair).
size_t WholeCharacter(const std::u16string& t, size_t off)
{
    if (off > 0 && off < t.size() && t[off] >= 0xDC00 && t[off] <= 0xDFFF && t[off - 1] >= 0xD800 &&
        t[off - 1] <= 0xDBFF)
        return off - 1;
    return off;
}

struct CSpan {
    size_t s, e;
};

/// Whether p starts a line of t.
bool AtLineStart(const std::u16string& t, size_t p)
{
    return p == 0 || t[p - 1] == u'\n' || (t[p - 1] == u'\r' && (p >= t.size() || t[p] != u'\n'));
}

/// Leftmost matches without overlap in [from, to] (to: the text's end for the whole
/// document; a zone ends its search at a match past its end), an empty match never at the
/// end of the match before it nor at the zone's end. The engine's line passes of an
/// expression (the x runs): an empty match at every character of the zone, also right
/// after a non-empty one and at the zone's end, and at the end of a line when the match
/// before on it was empty or the line is empty (never right after a run that reaches the
/// line's end, nor where a zone starts at the end of a line that is not empty); a stream
/// range (streamRange) that ends at the start of a line leaves that line out.
std::vector<CSpan> Matches(const CPattern& pat, const std::u16string& t, size_t from, size_t to, bool zone,
                           bool streamRange = false)
{
    std::vector<CSpan> out;
    size_t p = from;
    bool afterNonEmpty = false;
    if (pat.kind == EKind::XRun) {
        const size_t last = zone ? std::min(to, t.size()) : t.size();
        bool afterRun = false;  // the match before on this line was not empty
        while (p <= last) {
            if (p == t.size() || LineEndAt(t, p) != 0) {
                const bool lineEmpty = AtLineStart(t, p);
                const bool bareStart = p == from && !lineEmpty;
                if (!afterRun && !bareStart && !(zone && streamRange && p == to && AtLineStart(t, p)) &&
                    !(lineEmpty && p == t.size() && p > 0))
                    out.push_back({p, p});
                afterRun = false;
                if (p >= last)
                    break;
                p = Step(t, p);
                continue;
            }
            if (zone && streamRange && p == to && AtLineStart(t, p))
                break;
            const long n = MatchAt(pat, t, p);
            if (zone && p + size_t(n) > to)
                break;
            out.push_back({p, p + size_t(n)});
            afterRun = n > 0;
            p = n > 0 ? p + size_t(n) : Step(t, p);
        }
        return out;
    }
    while (p <= t.size()) {
        if (zone && p >= to)
            break;
        const long n = MatchAt(pat, t, p);
        if (n >= 0 && zone && p + size_t(n) > to)
            break;
        if (n > 0) {
            out.push_back({p, p + size_t(n)});
            p += size_t(n);
            afterNonEmpty = true;
            continue;
        }
        if (n == 0 && !afterNonEmpty)
            out.push_back({p, p});
        afterNonEmpty = false;
        if (p == t.size())
            break;
        p = Step(t, p);
    }
    return out;
}

/// The line end of the line that holds p (LF on the last line, the document's default).
std::u16string LineEndOf(const std::u16string& t, size_t p)
{
    while (p < t.size() && LineEndAt(t, p) == 0)
        ++p;
    const size_t n = LineEndAt(t, p);
    if (n)
        return t.substr(p, n);
    // The last line: the line end of the line before it.
    for (size_t i = t.size(); i > 0; --i)
        if (const size_t k = LineEndAt(t, i - 1))
            return i >= 2 && k == 1 && t[i - 1] == u'\n' && t[i - 2] == u'\r' ? u"\r\n" : t.substr(i - 1, k);
    return u"\n";
}

/// The text a replacement puts in for the match at s: a line break of the replacement takes
/// the line end of the line it goes into.
std::u16string Inserted(const std::u16string& t, size_t s, const std::u16string& with)
{
    std::u16string out;
    for (size_t i = 0; i < with.size(); ++i) {
        if (with[i] == u'\r' || with[i] == u'\n') {
            out += LineEndOf(t, s);
            if (with[i] == u'\r' && i + 1 < with.size() && with[i + 1] == u'\n')
                ++i;
        } else {
            out += with[i];
        }
    }
    return out;
}

/// The replacements made.
std::u16string Apply(const std::u16string& t, const std::vector<CSpan>& spans, const std::u16string& with)
{
    std::u16string out;
    size_t at = 0;
    for (const CSpan& s : spans) {
        out.append(t, at, s.s - at);
        out += Inserted(t, s.s, with);
        at = s.e;
    }
    out.append(t, at, std::u16string::npos);
    return out;
}

/// Lines of a seeded text: letters, blanks, an emoji, CR LF and LF mixed.
std::u16string SeededText(std::mt19937& rng, bool asciiOnly)
{
    static const std::u16string Units[] = {u"a", u"b", u"x", u"x", u"A", u" ", u"ab", u"\U0001F600"};
    const int lines = 1 + int(rng() % 7);
    std::u16string t;
    for (int y = 0; y < lines; ++y) {
        const int n = int(rng() % 9);
        for (int k = 0; k < n; ++k) {
            const std::u16string& u = Units[rng() % (asciiOnly ? 7 : 8)];
            t += u;
        }
        if (y + 1 < lines)
            t += rng() % 2 ? u"\r\n" : u"\n";
    }
    return t;
}

const CPattern& SeededPattern(std::mt19937& rng, bool multiLineOnly)
{
    static const CPattern Patterns[] = {
        {u"ab", ovFindReplaceCase, EKind::Plain},
        {u"ab", 0, EKind::NoCase},
        {u"ab", ovFindReplaceCase | ovFindReplaceOnlyWord, EKind::Word},
        {u"x*", ovFindReplaceCase | ovFindReplaceRegExp, EKind::XRun},
        {u"\U0001F600", ovFindReplaceCase, EKind::Plain},
        {u"b\nx", ovFindReplaceCase, EKind::Lines},
        {u"\n", ovFindReplaceCase, EKind::Lines},
        {u"x\r\na", ovFindReplaceCase, EKind::Lines},
    };
    constexpr size_t first = 5, count = sizeof Patterns / sizeof Patterns[0];
    return multiLineOnly ? Patterns[first + rng() % (count - first)] : Patterns[rng() % count];
}

/// Every CR LF and CR made LF.
std::u16string Lf(const std::u16string& t)
{
    std::u16string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r') {
            out += u'\n';
            if (i + 1 < t.size() && t[i + 1] == u'\n')
                ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// ---- Replace all against the reference ----------------------------------------------------

enum class EScope { Document, Range, Box, Selections };

TEST(DocFindCommands, ReplaceAllMatchesTheReference)
{
    std::mt19937 rng(20260);
    static const std::u16string Replacements[] = {u"-", u"", u"<\r\n>", u"\U0001F600"};
    for (int round = 0; round < 400; ++round) {
        const EScope scope = EScope(round % 4);
        const bool ascii = scope == EScope::Box;
        const std::u16string start = SeededText(rng, ascii);
        const CPattern& pat = SeededPattern(rng, false);
        if (scope == EScope::Box && pat.kind == EKind::Lines)
            continue;
        // A box takes replacements on one line (how a line break moves the box's columns is
        // the engine's).
        const std::u16string& with = Replacements[scope == EScope::Box ? rng() % 2 : rng() % 4];
        CLoaded d = Load(start);
        CCommandDoc& doc = *d.doc;
        const CTextMap map(doc.GetText());
        ASSERT_EQ(Narrow(map.text), Narrow(start));
        SCOPED_TRACE("round " + std::to_string(round) + " text " + Narrow(start) + " find " + Narrow(pat.typed) +
                     " with " + Narrow(with) + " scope " + std::to_string(int(scope)));

        // The zones and what the reference replaces in them.
        std::vector<CSpan> spans;
        std::vector<CSpan> zones;
        CBasicDoc::CReplaceRange range;
        std::vector<CSel> sels;
        const size_t lines = map.starts.size();
        if (scope == EScope::Document) {
            spans = Matches(pat, map.text, 0, map.text.size(), false);
        } else if (scope == EScope::Range) {
            size_t a = rng() % (map.text.size() + 1), b = rng() % (map.text.size() + 1);
            if (a > b)
                std::swap(a, b);
            a = WholeCharacter(map.text, map.OffsetOf(map.PointOf(a)));
            b = WholeCharacter(map.text, map.OffsetOf(map.PointOf(b)));
            range.m_ptTop = map.PointOf(a);
            range.m_ptBottom = map.PointOf(b);
            zones.push_back({a, b});
        } else if (scope == EScope::Box) {
            int64_t y1 = int64_t(rng() % lines), y2 = int64_t(rng() % lines);
            if (y1 > y2)
                std::swap(y1, y2);
            int64_t x1 = int64_t(rng() % 6), x2 = int64_t(rng() % 6);
            if (x1 > x2)
                std::swap(x1, x2);
            // Corners on their lines' text (the box's columns are those of the corners).
            x1 = std::min<int64_t>(x1, int64_t(map.ends[size_t(y1)] - map.starts[size_t(y1)]));
            x2 = std::min<int64_t>(x2, int64_t(map.ends[size_t(y2)] - map.starts[size_t(y2)]));
            x1 = std::min(x1, x2);
            range.m_ptTop = {x1, y1};
            range.m_ptBottom = {x2, y2};
            range.m_nSelType = 1;
            for (int64_t y = y1; y <= y2; ++y)
                zones.push_back({map.OffsetOf({x1, y}), map.OffsetOf({x2, y})});
        } else {
            // Up to three selections on separate lines, listed bottom-first as a view keeps them.
            for (size_t y = 0; y < lines && sels.size() < 3; y += 1 + rng() % 2) {
                const size_t lastLine = std::min(lines - 1, y + rng() % 2);
                const size_t a = WholeCharacter(map.text, map.starts[y] + rng() % (map.ends[y] - map.starts[y] + 1));
                const size_t b = WholeCharacter(
                    map.text, map.starts[lastLine] + rng() % (map.ends[lastLine] - map.starts[lastLine] + 1));
                if (b < a)
                    continue;
                sels.insert(sels.begin(), MakeSel(map.PointOf(a), map.PointOf(b)));
                zones.insert(zones.begin(), {a, b});
                y = lastLine;
            }
            if (sels.empty())
                continue;
            range.m_pSels = &sels;
        }
        std::vector<CSpan> ordered = zones;
        std::sort(ordered.begin(), ordered.end(), [](const CSpan& x, const CSpan& y) { return x.s < y.s; });
        std::vector<size_t> zoneMatches;
        for (const CSpan& z : ordered) {
            const std::vector<CSpan> in = Matches(pat, map.text, z.s, z.e, true, scope == EScope::Range);
            zoneMatches.push_back(in.size());
            spans.insert(spans.end(), in.begin(), in.end());
        }
        const std::u16string want = Apply(map.text, spans, with);

        long long count = -5;
        const uint64_t flags = pat.flags | ovFindNext | (scope == EScope::Document ? 0 : ovFindReplaceSelOnly);
        const ov::HRESULT status =
            doc.ReplaceAll(pat.typed.c_str(), with.c_str(), flags, &count, scope == EScope::Document ? nullptr : &range);
        ASSERT_GE(status, 0);
        EXPECT_EQ(status, spans.empty() ? Nothing : 0);
        EXPECT_EQ(count, (long long)spans.size());
        // Over line breaks, the kind a new line end takes is the engine's (compared as LF).
        const bool kindOpen = pat.kind == EKind::Lines && with.find(u'\n') != std::u16string::npos;
        EXPECT_EQ(Narrow(kindOpen ? Lf(doc.GetText()) : doc.GetText()), Narrow(kindOpen ? Lf(want) : want));
        if (scope == EScope::Selections && (pat.kind != EKind::Lines || with.find(u'\n') == std::u16string::npos)) {
            // Each selection covers its replaced text, the caret at its end (a one-line
            // pattern's replacement may bring line breaks: the selections below move down).
            const CTextMap after(want);
            std::vector<CSel> expect = sels;
            long long shift = 0;
            size_t k = 0;
            std::vector<CSel> wantSels;
            for (size_t zi = 0; zi < ordered.size(); ++zi) {
                const CSpan& z = ordered[zi];
                long long inside = 0;
                for (size_t m = 0; m < zoneMatches[zi]; ++m, ++k)
                    inside += (long long)Inserted(map.text, spans[k].s, with).size() - (long long)(spans[k].e - spans[k].s);
                const size_t ns = size_t((long long)z.s + shift);
                shift += inside;
                const size_t ne = size_t((long long)z.e + shift);
                wantSels.push_back(MakeSel(after.PointOf(ns), after.PointOf(ne)));
            }
            std::vector<CSel> got = sels;
            std::sort(got.begin(), got.end(), [](const CSel& x, const CSel& y) {
                return x.m_nEndLine < y.m_nEndLine || (x.m_nEndLine == y.m_nEndLine && x.m_nEndPos < y.m_nEndPos);
            });
            EXPECT_EQ(SelsText(got), SelsText(wantSels));
        } else if (scope == EScope::Range && with.find(u'\n') == std::u16string::npos) {
            const CTextMap after(want);
            long long delta = 0;
            for (const CSpan& s : spans)
                delta += (long long)with.size() - (long long)(s.e - s.s);
            EXPECT_EQ(Pos(range.m_ptBottom), Pos(after.PointOf(size_t((long long)zones[0].e + delta))));
        }
        // Matches that all read as their replacement change nothing: no step either.
        if (spans.empty() || want == start) {
            EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 0") << "nothing replaced, nothing to undo";
        } else {
            EXPECT_EQ(Offers(doc), "modified undo 1 redo 0");
            // What Undo and Redo offer tells the truth after each of them, twice over.
            for (int pass = 0; pass < 2; ++pass) {
                ASSERT_TRUE(Undo(doc, false));
                EXPECT_EQ(Narrow(doc.GetText()), Narrow(start)) << "undo";
                EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1") << "after undo";
                ASSERT_TRUE(Undo(doc, true));
                EXPECT_EQ(Narrow(kindOpen ? Lf(doc.GetText()) : doc.GetText()), Narrow(kindOpen ? Lf(want) : want))
                    << "redo";
                EXPECT_EQ(Offers(doc), "modified undo 1 redo 0") << "after redo";
            }
        }
    }
}

// ---- Find all and marks against the reference ----------------------------------------------

class DocFindAllStorage : public ::testing::TestWithParam<EDocStorage> {};

// An empty match at a selection's start puts its text inside the selection: the start stays
// in front of it, and the end follows the text (the empty match at the selection's end, the
// line's end, too).
TEST(DocFindCommands, AnEmptyMatchAtASelectionsStartKeepsTheStart)
{
    CLoaded d = Load(u"ab\ncd");
    CCommandDoc& doc = *d.doc;
    std::vector<CSel> sels{MakeSel({0, 1}, {2, 1})};
    CBasicDoc::CReplaceRange range;
    range.m_pSels = &sels;
    long long count = -1;
    ASSERT_EQ(doc.ReplaceAll(u"x*", u"<\n>", ovFindNext | ovFindReplaceRegExp | ovFindReplaceSelOnly, &count, &range),
              0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Narrow(Lf(doc.GetText())), Narrow(u"ab\n<\n>c<\n>d<\n>"));
    ASSERT_EQ(sels.size(), 1u);
    EXPECT_EQ(Pos({sels[0].m_nStartPos, sels[0].m_nStartLine}), Pos({0, 1})) << "the start stays before the text";
    EXPECT_EQ(Pos({sels[0].m_nEndPos, sels[0].m_nEndLine}), Pos({1, 4}));
}

TEST_P(DocFindAllStorage, FindAllAndMarksMatchTheReference)
{
    std::mt19937 rng(777 + int(GetParam()));
    for (int round = 0; round < 150; ++round) {
        const std::u16string start = SeededText(rng, false);
        // Files read in place are searched by the collector only until the engine reads them.
        const bool engineReads = GetParam() == EDocStorage::Memory;
        const CPattern& pat = SeededPattern(rng, !engineReads);
        CLoaded d = Load(start, GetParam());
        CCommandDoc& doc = *d.doc;
        // Every other round the collector names the lines where a match can start first
        // (in parts and blocks of a few lines, never handing over to the searches in turn).
        if (round % 2 == 1) {
            doc.m_findTuning.m_nCollectPrescanLines = 0;
            doc.m_findTuning.m_nCollectPrescanPartLines = 3;
            doc.m_findTuning.m_nCollectPrescanLeastBlock = 1;
            doc.m_findTuning.m_nCollectPrescanMostFlagged = 0;
        }
        // A pattern over a line break in a one-line document is a one-line find.
        if (!engineReads && doc.GetLineCount() < 2)
            continue;
        const CTextMap map(doc.GetText());
        SCOPED_TRACE("round " + std::to_string(round) + " text " + Narrow(start) + " find " + Narrow(pat.typed));
        const std::vector<CSpan> spans = Matches(pat, map.text, 0, map.text.size(), false);
        const uint64_t flags = pat.flags | ovFindNext;

        // Count and lines (by the line each match ends on for the collector, starts on for
        // the engine's one-line matches: the same line).
        long long count = -1, lineCount = -1;
        ASSERT_EQ(doc.FindAll(pat.typed.c_str(), flags, &count, nullptr, nullptr, &lineCount),
                  spans.empty() ? Nothing : 0);
        long long wantLines = 0;
        for (size_t i = 0; i < spans.size(); ++i)
            if (i == 0 || map.PointOf(spans[i].e).y != map.PointOf(spans[i - 1].e).y)
                ++wantLines;
        EXPECT_EQ(count, (long long)spans.size());
        EXPECT_EQ(lineCount, wantLines);

        // Select all: the last match first, carets at the ends.
        std::vector<CSel> sels{MakeSel({0, 0}, {0, 0})};
        ASSERT_EQ(doc.FindAll(pat.typed.c_str(), flags, &count, nullptr, &sels, nullptr), spans.empty() ? Nothing : 0);
        std::vector<CSel> wantSels;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            CSel s = MakeSel(map.PointOf(it->s), map.PointOf(it->e));
            s.m_nExtra = -1;
            wantSels.push_back(s);
        }
        EXPECT_EQ(SelsText(sels), SelsText(wantSels));

        // Bookmarks: the lines the matches start on.
        ASSERT_EQ(doc.FindAll(pat.typed.c_str(), flags | ovFindBookmark, &count, nullptr, nullptr, nullptr),
                  spans.empty() ? Nothing : 0);
        std::vector<bool> bookmarked(map.starts.size()), marked(map.starts.size());
        for (const CSpan& s : spans) {
            bookmarked[size_t(map.PointOf(s.s).y)] = true;
            const CPointU a = map.PointOf(s.s), b = map.PointOf(s.e);
            const int64_t last = b.x == 0 && b.y > a.y ? b.y - 1 : b.y;
            for (int64_t y = a.y; y <= last; ++y)
                marked[size_t(y)] = true;
        }
        long long wantMarked = 0;
        for (size_t y = 0; y < map.starts.size(); ++y) {
            EXPECT_EQ(doc.IsBookmarkLine(int64_t(y)), bookmarked[y]) << "line " << y;
            wantMarked += marked[y] ? 1 : 0;
        }

        // Marks of the lines that hold a match; then cleared.
        long long markedCount = -1;
        ASSERT_EQ(doc.MarkFoundLines(pat.typed.c_str(), flags, &markedCount), wantMarked ? 0 : Nothing);
        EXPECT_EQ(markedCount, wantMarked);
        for (size_t y = 0; y < map.starts.size(); ++y)
            EXPECT_EQ((doc.RecordAt(int64_t(y))->m_byFlags & LINE_FIND_MARK) != 0, bool(marked[y])) << "line " << y;
        EXPECT_EQ(doc.m_bFoundLines.load(), wantMarked ? 1 : 0);
        doc.ClearFoundLines();
        for (size_t y = 0; y < map.starts.size(); ++y)
            EXPECT_EQ(doc.RecordAt(int64_t(y))->m_byFlags & LINE_FIND_MARK, 0);
        EXPECT_EQ(doc.m_bFoundLines.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, DocFindAllStorage, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

TEST(DocFindCommands, OneLinePatternsOnFilesWaitForTheEngine)
{
    for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CLoaded d = Load(u"ab\nab", storage);
        long long count = -1;
        EXPECT_EQ(d.doc->FindAll(u"ab", ovFindNext, &count, nullptr, nullptr, nullptr), ov::E_NOTIMPL);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(d.doc->ReplaceAll(u"ab", u"c", ovFindNext, &count, nullptr), ov::E_NOTIMPL);
        EXPECT_EQ(Narrow(d.doc->GetText()), "ab<A>ab");
        // The range find of the pane goes on through the find dispatcher, with the rules of
        // the engine's road: forward with both positions at the origin is the whole
        // document; backward finds the last match before the second position.
        struct Row {
            uint64_t flags;
            CPointU first, second;
            ov::HRESULT status;
            const char* match;
        } rows[] = {
            {ovFindNext, {1, 0}, {2, 1}, 0, "(0,1)(2,1)"},
            {ovFindNext, {0, 0}, {0, 0}, 0, "(0,0)(2,0)"},
            {0, {0, 0}, {2, 1}, 0, "(0,1)(2,1)"},
            {0, {0, 0}, {1, 1}, 0, "(0,0)(2,0)"},
            {0, {0, 0}, {0, 0}, Nothing, ""},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(Pos(r.first) + Pos(r.second) + " flags " + std::to_string(r.flags));
            CPointU s{-7, -7}, e{-7, -7};
            EXPECT_EQ(d.doc->FindScanRange(u"ab", r.flags, r.first, r.second, s, e), r.status);
            EXPECT_EQ(r.status == 0 ? Pos(s) + Pos(e) : "", r.match);
        }
    }
}

}  // namespace
