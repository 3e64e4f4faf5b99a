// Replace over hostile text, by the pane object's commands: Replace (one match), Replace
// All, and Replace All inside a selection, several selections and a box, seeded, on lines
// holding U+0000, lone surrogates, surrogate pairs, mixed CR, LF and CR LF line ends,
// empty lines, an empty last line and long lines; plain finds with and without case,
// whole words, finds typed with escape sequences (a line break among them, so that a match
// crosses a line end), and regular expressions with empty matches (`^`, `$`, `x*`), groups,
// case-change escapes, code points, tabs and line breaks in the template. A plainly
// written reference (every match by a simple scan, the template expanded by hand) gives
// what the user must see after every step: the lines and their line ends, the caret and
// the selections, the bookmarks, the modified flag and the steps Undo and Redo offer; Undo
// after a step gives back exactly what was seen before it and Redo what was seen after
// it. Every storage (memory, the temporary line file, read in place from UTF-8 and UTF-16
// LE) and one or three workers give exactly that, where the command runs: Replace All over
// lines not held in memory is not available yet (refused in words, nothing changed), and
// bookmarks are compared where no line is split or joined (a join keeps one line's mark,
// and Undo does not bring the other back). A lone high surrogate is one character to an
// expression, the unit after it (or the line's end) one more, on every command. Replace (one match) with the line anchors at the
// selection's edges compares the selection as Replace All in the selection reads it. A
// selection made by clicks after a find in another selection is the one Replace All in the
// selection works in (the find's range is left).

#include "core/document/layout/char_cluster.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/runtime/host/core_globals.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/replace_tuning_scope.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t NothingFound = 1;
constexpr int32_t NotAvailable = int32_t(0x80004001u);

using ov::test::FileText;
using ov::test::HexPrintable;
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::LineAsSeen;
using ov::test::LinesShown;
using ov::test::PieceLines;
using ov::test::StepsOffered;

// ---- the document ----------------------------------------------------------------------

using CLine = ov::test::CRefLine;

/// The text as the storage holds it: UTF-8 writes a lone surrogate as U+FFFD.
std::u16string Storable(EDocStorage store, std::u16string text)
{
    return ov::test::StoredText(store == EDocStorage::Utf8File ? ov::test::EStoredAs::Utf8 : ov::test::EStoredAs::Utf16,
                                std::move(text));
}

const std::u16string Pieces[] = {
    u"a", u"b", u"A", u"B", u"ab", u"aB", u"Ab", u"abb", u" ", u"x", u"_", u"\t", u"\u00E9",
    std::u16string(1, u'\0'), std::u16string(u"b\0", 2), std::u16string(1, char16_t(0xDC00)),
    u"\U00010400", u"a\U00010400", u"b ab"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
    /// A piece; now and then a lone high surrogate.
    std::u16string Piece() { return Chance(1) ? std::u16string(1, char16_t(0xD800)) : CSeededGen::Piece(); }
};

std::vector<CLine> MakeLines(CGen& gen)
{
    return PieceLines(gen, {1, 8, 6, 20, 14});
}

/// The document as one text: a line end is one unit '\n', its kind kept beside it.
struct CFlat {
    std::u16string text;
    std::vector<uint8_t> kind;  // per unit: the line-end kind of a '\n', else 0

    static CFlat Of(const std::vector<CLine>& lines)
    {
        CFlat f;
        for (size_t y = 0; y < lines.size(); ++y) {
            f.text += lines[y].text;
            f.kind.insert(f.kind.end(), lines[y].text.size(), 0);
            if (y + 1 < lines.size()) {
                f.text += u'\n';
                f.kind.push_back(lines[y].end);
            }
        }
        return f;
    }
    std::vector<CLine> Lines() const
    {
        std::vector<CLine> lines(1);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n') {
                lines.back().end = kind[i];
                lines.push_back({});
            } else {
                lines.back().text += text[i];
            }
        }
        lines.back().end = LineEndNone;
        return lines;
    }
    /// (x, y) of an offset.
    CPointU Pos(size_t offset) const
    {
        int64_t y = 0;
        size_t start = 0;
        for (size_t i = 0; i < offset && i < text.size(); ++i)
            if (text[i] == u'\n') {
                ++y;
                start = i + 1;
            }
        return {int64_t(std::min(offset, text.size()) - start), y};
    }
    size_t Offset(CPointU p) const
    {
        size_t at = 0;
        for (int64_t y = 0; y < p.y; ++y)
            at = text.find(u'\n', at) + 1;
        return at + size_t(p.x);
    }
    size_t LineStart(size_t at) const
    {
        const size_t nl = at ? text.rfind(u'\n', at - 1) : std::u16string::npos;
        return nl == std::u16string::npos ? 0 : nl + 1;
    }
    size_t LineEnd(size_t at) const
    {
        const size_t nl = text.find(u'\n', at);
        return nl == std::u16string::npos ? text.size() : nl;
    }
};

// ---- the finds and their reference -------------------------------------------------------

struct CHit {
    size_t start, end;
    std::u16string with;
};

enum class EMatch {
    Plain,      // the units of `text`, case as the flags say
    Word,       // Plain as a whole word
    StarOf,     // a run (maybe empty) of the unit text[0]
    LineStart,  // the empty match at each line's start
    LineEnd,    // the empty match at each line's end
    GroupsAB,   // ([aA])([bB]) with groups 1 and 2
    AAtEnd,     // a at a line's end
};

struct CKind {
    const char* name;
    std::u16string find, templ;  // as the user types them
    uint64_t flags;
    EMatch match;
    std::u16string text;  // what Plain and Word look for, StarOf's unit
    /// The replacement of a hit (the matched text and its groups).
    std::function<std::u16string(const std::u16string& m, const std::u16string& g1, const std::u16string& g2)> expand;
    int32_t refusal = 0;  // the status of a find that is refused
    bool regex() const { return (flags & ovFindReplaceRegExp) != 0; }
    bool emptyMatches() const
    {
        return match == EMatch::StarOf || match == EMatch::LineStart || match == EMatch::LineEnd;
    }
    bool breaks() const { return text.find(u'\n') != std::u16string::npos; }
};

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c == u'\u00E9' ? u'\u00C9' : c;
}
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c == u'\u00C9' ? u'\u00E9' : c;
}

bool IsWordUnit(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}

/// The units the surrogate pairs and lone halves of a text step over: 2 at a pair, else 1.
size_t Step(const std::u16string& t, size_t at)
{
    return at + 1 < t.size() && IsHighHalf(t[at]) && IsLowHalf(t[at + 1]) ? 2 : 1;
}

/// The match of the kind that starts at `at` of the flat text, not ending past `to`: its
/// end, or npos; groups 1 and 2 where the kind has them. `^` and `$` hold at the line's
/// edges, or at [subjectStart, subjectEnd) when given (the text an expression searches).
size_t MatchAt(const CKind& k, const std::u16string& t, size_t at, size_t to, std::u16string& g1, std::u16string& g2,
               size_t subjectStart = std::u16string::npos, size_t subjectEnd = std::u16string::npos)
{
    constexpr size_t None = std::u16string::npos;
    const bool matchCase = (k.flags & ovFindReplaceCase) != 0;
    const auto same = [&](char16_t a, char16_t b) { return matchCase ? a == b : Lower(a) == Lower(b); };
    const auto lineStartAt = [&](size_t i) {
        return subjectStart != None ? i == subjectStart : i == 0 || t[i - 1] == u'\n';
    };
    const auto lineEndAt = [&](size_t i) {
        return subjectEnd != None ? i == subjectEnd : i == t.size() || t[i] == u'\n';
    };
    switch (k.match) {
    case EMatch::Plain:
    case EMatch::Word: {
        if (at + k.text.size() > to)
            return None;
        for (size_t j = 0; j < k.text.size(); ++j)
            if (!same(t[at + j], k.text[j]))
                return None;
        const size_t end = at + k.text.size();
        if (k.match == EMatch::Word &&
            !((at == 0 || !IsWordUnit(t[at - 1])) && (end == t.size() || !IsWordUnit(t[end]))))
            return None;
        return end;
    }
    case EMatch::StarOf: {
        size_t end = at;
        while (end < to && t[end] == k.text[0])
            ++end;
        return end;
    }
    case EMatch::LineStart:
        return lineStartAt(at) ? at : None;
    case EMatch::LineEnd:
        return lineEndAt(at) ? at : None;
    case EMatch::GroupsAB:
        if (at + 2 > to || Lower(t[at]) != u'a' || Lower(t[at + 1]) != u'b')
            return None;
        g1 = t.substr(at, 1);
        g2 = t.substr(at + 1, 1);
        return at + 2;
    case EMatch::AAtEnd:
        return at + 1 <= to && t[at] == u'a' && lineEndAt(at + 1) ? at + 1 : None;
    }
    return None;
}

/// The hits of the kind in [from, to) of the flat text, left to right, none overlapping.
/// An empty last line is searched only when lastLineCounts: a pass over the whole document
/// or a range leaves it out unless it is bookmarked; Replace steps over it; the pieces of
/// several selections or a box take it. A range that ends at column 0 of a line below its
/// start leaves that line out, and an empty part at the end of a line that is not empty (a
/// selection starting at a line's end, a box piece past a short line) holds no match; a
/// search from the caret (fromCaret) finds an empty match at the caret at a line's end.
/// A find without a line break in it searches each line's part by itself. An expression
/// searches the line (or, with `^` and `$` at the selection's edges, the part alone): every
/// place of the part (between characters, its end too) where it matches, left to right,
/// is taken when the match ends inside the part and starts at or after the end of the match
/// taken before it; a match reaching the end of the searched text ends the search (no empty
/// match after it there).
std::vector<CHit> Hits(const CKind& k, const CFlat& f, size_t from, size_t to, bool lastLineCounts,
                       bool range = false, bool fromCaret = false)
{
    constexpr size_t None = std::u16string::npos;
    const std::u16string& t = f.text;
    std::vector<CHit> hits;
    if (k.refusal)
        return hits;
    std::u16string g1, g2;
    const auto scan = [&](size_t a, size_t b) {
        for (size_t at = a; at < b;) {
            const size_t end = MatchAt(k, t, at, b, g1, g2);
            if (end == None) {
                ++at;
                continue;
            }
            hits.push_back({at, end, k.expand(t.substr(at, end - at), g1, g2)});
            at = end;
        }
    };
    if (k.breaks()) {
        scan(from, to);
        return hits;
    }
    const bool anchors = (k.flags & (ovExFindBOL | ovExFindEOL)) == (ovExFindBOL | ovExFindEOL);
    for (size_t line = f.LineStart(from); line <= to;) {
        const size_t lineEnd = f.LineEnd(line);
        const size_t first = std::max(from, line), last = std::min(to, lineEnd);
        const bool emptyLast = line == lineEnd && lineEnd == t.size() && !lastLineCounts;
        const bool endsAtItsStart = range && to == line && from < line;
        const bool bareEdge = first == last && last == lineEnd && line != lineEnd && !fromCaret;
        if (first <= last && !emptyLast && !endsAtItsStart && !bareEdge) {
            if (!k.regex()) {
                scan(first, last);
            } else {
                const size_t subjectStart = anchors ? first : line, subjectEnd = anchors ? last : lineEnd;
                size_t takenEnd = first;
                bool reachedTheEnd = false;
                for (size_t at = first; at <= last && !reachedTheEnd; at += at < last ? Step(t, at) : 1) {
                    if (at < takenEnd)
                        continue;
                    const size_t end = MatchAt(k, t, at, subjectEnd, g1, g2, subjectStart, subjectEnd);
                    if (end == None || end > last)
                        continue;
                    hits.push_back({at, end, k.expand(t.substr(at, end - at), g1, g2)});
                    takenEnd = end;
                    reachedTheEnd = end == subjectEnd;
                }
            }
        }
        if (lineEnd >= to)
            break;
        line = lineEnd + 1;
    }
    return hits;
}

std::vector<CKind> Kinds()
{
    const auto fixed = [](std::u16string s) {
        return [s](const std::u16string&, const std::u16string&, const std::u16string&) { return s; };
    };
    const uint64_t esc = ovFindReplaceEscSeq | ovFindReplaceCase;
    const uint64_t re = ovFindReplaceRegExp | ovFindReplaceCase;
    return {
        {"plain_case", u"ab", u"Q", ovFindReplaceCase, EMatch::Plain, u"ab", fixed(u"Q")},
        {"plain_ignore_case_to_nothing", u"aB", u"", 0, EMatch::Plain, u"ab", fixed(u"")},
        {"whole_word", u"ab", u"W", ovFindReplaceCase | ovFindReplaceOnlyWord, EMatch::Word, u"ab", fixed(u"W")},
        {"escaped_across_a_line_end", u"b\\n", u"\\t|", esc, EMatch::Plain, u"b\n", fixed(u"\t|")},
        {"escaped_break_in_the_replacement", u"\\u00e9", u"1\\n2", esc, EMatch::Plain, u"\u00E9", fixed(u"1\n2")},
        {"escaped_pair", u"\\x010400", u"\\u00e9", esc, EMatch::Plain, u"\U00010400", fixed(u"\u00E9")},
        {"regex_star", u"b*", u"-", re, EMatch::StarOf, u"b", fixed(u"-")},
        {"regex_star_of_absent", u"x*", u".", re, EMatch::StarOf, u"x", fixed(u".")},
        {"regex_line_start", u"^", u">", re, EMatch::LineStart, u"", fixed(u">")},
        {"regex_line_end", u"$", u"<", re, EMatch::LineEnd, u"", fixed(u"<")},
        {"regex_star_anchored_at_the_edges", u"b*", u"-", re | ovExFindBOL | ovExFindEOL, EMatch::StarOf, u"b",
         fixed(u"-")},
        {"regex_line_start_at_the_edges", u"^", u">", re | ovExFindBOL | ovExFindEOL, EMatch::LineStart, u"",
         fixed(u">")},
        {"regex_line_end_at_the_edges", u"$", u"<", re | ovExFindBOL | ovExFindEOL, EMatch::LineEnd, u"", fixed(u"<")},
        {"regex_groups_and_case", u"([aA])([bB])", u"\\u$1\\L$2X\\E$2\\t", re, EMatch::GroupsAB, u"",
         [](const std::u16string&, const std::u16string& g1, const std::u16string& g2) {
             return std::u16string(1, Upper(g1[0])) + Lower(g2[0]) + u"x" + g2 + u"\t";
         }},
        {"regex_groups_swapped_upper", u"([aA])([bB])", u"\\U\\2\\E\\1\\x{10400}", re, EMatch::GroupsAB, u"",
         [](const std::u16string&, const std::u16string& g1, const std::u16string& g2) {
             return std::u16string(1, Upper(g2[0])) + g1 + u"\U00010400";
         }},
        {"regex_line_end_split_with_a_nul", u"a$", u"\\x{0}\\n$0", re, EMatch::AAtEnd, u"",
         [](const std::u16string& m, const std::u16string&, const std::u16string&) {
             return std::u16string(1, u'\0') + u"\n" + m;
         }},
        {"regex_pair", u"\\x{10400}", u"[$0]", re, EMatch::Plain, u"\U00010400",
         [](const std::u16string& m, const std::u16string&, const std::u16string&) { return u"[" + m + u"]"; }},
        {"refused_nul_in_the_find", u"a\\x00", u"Q", esc, EMatch::Plain, u"", fixed(u"Q"), StatusFindHoldsNul},
        {"regex_nul", u"b\\x{0}", u"<$0>", re, EMatch::Plain, std::u16string(u"b\0", 2),
         [](const std::u16string& m, const std::u16string&, const std::u16string&) { return u"<" + m + u">"; }},
    };
}

// ---- what the user sees --------------------------------------------------------------------

struct CSeen {
    std::vector<CLine> lines;
    std::string sel;  // the caret, the selection, every selection of a multi-selection
    std::vector<int64_t> bookmarks;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << s.sel << (s.modified ? " modified" : "") << " undo " << s.undoSteps << " redo " << s.redoSteps
        << " bookmarks";
    for (const int64_t y : s.bookmarks)
        out << " " << y;
    out << "\n    [";
    out << LinesShown(s.lines, [](const std::u16string& t) { return HexPrintable(t); }) << "]";
    return out.str();
}

bool operator==(const CSeen& a, const CSeen& b)
{
    return Describe(a) == Describe(b);
}

/// Where two views differ: the state words of each, and the first line that differs, cut
/// around its first differing unit.
std::string Differ(const CSeen& got, const CSeen& want)
{
    std::string out;
    const auto head = [](const CSeen& s) {
        std::string d = Describe(s);
        return d.substr(0, d.find('\n'));
    };
    out += "\n    got  " + head(got) + " lines " + std::to_string(got.lines.size()) + "\n    want " + head(want) +
           " lines " + std::to_string(want.lines.size());
    static const char* const Ends[4] = {"\\r\\n", "\\r", "\\n", ""};
    for (size_t y = 0; y < std::max(got.lines.size(), want.lines.size()); ++y) {
        const CLine none{u"(none)", 3};
        const CLine& g = y < got.lines.size() ? got.lines[y] : none;
        const CLine& w = y < want.lines.size() ? want.lines[y] : none;
        if (g.text == w.text && g.end == w.end)
            continue;
        size_t at = 0;
        while (at < g.text.size() && at < w.text.size() && g.text[at] == w.text[at])
            ++at;
        const size_t from = at > 30 ? at - 30 : 0;
        out += "\n    line " + std::to_string(y) + " from unit " + std::to_string(from) + " (differs at " +
               std::to_string(at) + ")\n      got  " + HexPrintable(g.text.substr(std::min(from, g.text.size()), 80)) +
               (g.text.size() > from + 80 ? "..." : "") + Ends[g.end & 3] + "\n      want " +
               HexPrintable(w.text.substr(std::min(from, w.text.size()), 80)) + (w.text.size() > from + 80 ? "..." : "") +
               Ends[w.end & 3];
        break;
    }
    return out;
}

/// The state words and the lines, long lines cut.
std::string Brief(const CSeen& s)
{
    CSeen cut = s;
    for (CLine& line : cut.lines)
        if (line.text.size() > 60)
            line.text = line.text.substr(0, 60) + u"...";
    return Describe(cut);
}

CSeen SeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        s.lines.push_back(LineAsSeen<CLine>(doc, y));
        if (doc.IsBookmarkLine(y))
            s.bookmarks.push_back(y);
    }
    s.sel = ShownSelection(pane);
    s.modified = doc.m_bModified != 0;
    s.undoSteps = StepsOffered(doc, false);
    s.redoSteps = StepsOffered(doc, true);
    return s;
}

// ---- the run -----------------------------------------------------------------------------

enum class ECommand { ReplaceOne, ReplaceAll, InSelection, InSelections, InBox };
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"Replace", "Replace All", "Replace All in the selection",
                                        "Replace All in the selections", "Replace All in the box"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EDocStorage store, int workers) : m_gen(seed), m_store(store), m_workers(workers) {}
    /// Empty when every step saw what the reference says, else the first difference.
    std::string Go();
    std::map<std::string, int> m_replacedByKind;
    std::map<int, int> m_byCommand;
    int m_nNotAvailable = 0;
    int m_nLoneHighAtAnEnd = 0;  // expression steps over a lone high surrogate ending a line
    int m_nRangesLeft = 0;  // ranges a find in another selection kept, left by clicks
    int m_nLoneHighReplaceOne = 0;  // Replace (one match) of an expression over a lone high surrogate

private:
    std::string Step(const CKind& kind);
    std::string Fail(const std::string& why) { return why + "\n  " + m_trace; }
    CGen m_gen;
    EDocStorage m_store;
    int m_workers;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    CFlat m_flat;  // the reference
    std::string m_trace;
    std::string m_log;  // the steps before
};

std::string CRun::Go()
{
    std::vector<CLine> lines = MakeLines(m_gen);
    for (CLine& line : lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillDocument(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->ReCalcPos(true, 0, -1, false);
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_flat = CFlat::Of(lines);
    {
        const CSeen seen = SeenOf(*m_doc, *m_pane);
        CSeen want = seen;
        want.lines = lines;
        if (!(seen == want))
            return "opened:\n  doc  " + Describe(seen) + "\n  want " + Describe(want);
    }
    // Some bookmarks.
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y)
        if (m_gen.Chance(30))
            m_doc->BookmarkToggle(y, 1);
    const std::vector<CKind> kinds = Kinds();
    // Pieces of one line, first-match blocks of two.
    CReplaceTuningScope workers(m_workers, {1, 2, 1});
    for (int step = 0; step < 6; ++step) {
        const CKind& kind = kinds[size_t(m_gen.Int(0, int(kinds.size()) - 1))];
        const std::string failed = Step(kind);
        if (!failed.empty())
            return m_log + "step " + std::to_string(step) + ": " + failed;
        m_log += "step " + std::to_string(step) + ": " + m_trace + "\n";
    }
    return "";
}

std::string CRun::Step(const CKind& kind)
{
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    const CFlat before = m_flat;
    const size_t size = before.text.size();
    const int64_t lineCount = int64_t(before.Lines().size());
    // The command and the selection it starts from.
    ECommand command = ECommand(m_gen.Int(0, 4));
    if ((command == ECommand::InSelections || command == ECommand::InBox) && kind.breaks())
        command = ECommand::InSelection;
    m_byCommand[int(command)]++;
    if (kind.regex())
        for (size_t i = 0; i < size; ++i)
            if (IsHighHalf(before.text[i]) && !(i + 1 < size && IsLowHalf(before.text[i + 1]))) {
                const bool atAnEnd = i + 1 == size || before.text[i + 1] == u'\n';
                m_nLoneHighAtAnEnd += atAnEnd ? 1 : 0;
                m_nLoneHighReplaceOne += command == ECommand::ReplaceOne ? 1 : 0;
                break;
            }
    pane.view.SearchDeselect();
    pane.view.Deselect();
    // Carets and selection edges stand between characters, never inside a surrogate pair.
    const auto snap = [&](size_t at) {
        return at > 0 && at < size && IsHighHalf(before.text[at - 1]) && IsLowHalf(before.text[at]) ? at - 1 : at;
    };
    size_t a = snap(size_t(m_gen.Int(0, int(size)))), b = snap(size_t(m_gen.Int(0, int(size))));
    struct CSeg {
        size_t from, to;
    };
    std::vector<CSeg> segs;  // top to bottom
    int64_t boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0;
    switch (command) {
    case ECommand::ReplaceOne:
    case ECommand::ReplaceAll:
        if (m_gen.Chance(50) && a != b) {
            pane.view.SetLogicalCaretData(before.Pos(a), false);
            d.m_ptSelStart = before.Pos(a);
            d.m_ptSelEnd = before.Pos(b);
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData(before.Pos(b), false);
        } else {
            pane.view.SetLogicalCaretData(before.Pos(b), false);
        }
        break;
    case ECommand::InSelection:
        if (a == b)
            b = size;
        if (a == b)
            return "";
        if (m_gen.Chance(40)) {
            // Now and then a find in another selection first; the clicks that make this
            // selection leave the range that find kept, and Replace All works in this one.
            const size_t c = snap(size_t(m_gen.Int(0, int(size)))), e = snap(size_t(m_gen.Int(0, int(size))));
            if (c != e) {
                d.m_ptSelStart = before.Pos(c);
                d.m_ptSelEnd = before.Pos(e);
                d.m_bSel = 1;
                pane.view.SetLogicalCaretData(before.Pos(e), false);
                pane.view.Find(kind.find.c_str(), kind.flags | ovFindNext | ovFindReplaceSelOnly);
                m_nRangesLeft += d.m_ptSearchStart.y != -1 ? 1 : 0;
            }
            pane.view.ClickAt(before.Pos(a), false, false);
            pane.view.ClickAt(before.Pos(b), false, true);
        } else {
            d.m_ptSelStart = before.Pos(a);
            d.m_ptSelEnd = before.Pos(b);
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData(before.Pos(b), false);
        }
        segs.push_back({std::min(a, b), std::max(a, b)});
        break;
    case ECommand::InSelections: {
        // One piece of some lines.
        std::vector<CSel> sels;
        for (int64_t y = 0; y < lineCount; ++y) {
            const size_t start = before.Offset({0, y}), n = before.LineEnd(start) - start;
            if (n > 0 && m_gen.Chance(60)) {
                const size_t s = snap(start + size_t(m_gen.Int(0, int(n) - 1))) - start;
                const size_t e = snap(start + s + 1 + size_t(m_gen.Int(0, int(n - s) - 1))) - start;
                if (e <= s)
                    continue;
                segs.push_back({start + s, start + e});
                sels.insert(sels.begin(), MakeSel({int64_t(s), y}, {int64_t(e), y}, {int64_t(e), y}));
            }
        }
        if (sels.size() < 2)
            return "";
        pane.view.SetLogicalCaretData(SelEnd(sels.front()), false);
        d.m_ptSelStart = SelStart(sels.front());
        d.m_ptSelEnd = SelEnd(sels.front());
        d.m_bSel = 1;
        d.m_pSelArray = new std::vector<CSel>();
        for (auto it = sels.rbegin(); it != sels.rend(); ++it)
            pane.view.InsertSel(*it, false);
        break;
    }
    case ECommand::InBox: {
        boxTop = m_gen.Int(0, int(lineCount) - 1);
        boxBottom = std::min<int64_t>(lineCount - 1, boxTop + m_gen.Int(0, 2));
        boxLeft = m_gen.Int(0, 4);
        boxRight = boxLeft + 1 + m_gen.Int(0, 6);
        // Only lines of units one column wide each (no tab, no pair) keep columns as units.
        for (int64_t y = boxTop; y <= boxBottom; ++y) {
            const size_t start = before.Offset({0, y}), end = before.LineEnd(start);
            for (size_t i = start; i < end && i < start + size_t(boxRight) + 2; ++i)
                if (before.text[i] == u'\t' || IsHighHalf(before.text[i]) || IsLowHalf(before.text[i]) || before.text[i] == 0 ||
                    before.text[i] == u'\u00E9')
                    return "";
            const size_t n = end - start;
            segs.push_back({start + std::min(size_t(boxLeft), n), start + std::min(size_t(boxRight), n)});
        }
        d.m_ptSelStart = {boxLeft, boxTop};
        d.m_ptSelEnd = {boxRight, boxBottom};
        d.m_bSel = 1;
        d.m_bBox = 1;
        pane.view.SetLogicalCaretData({boxRight, boxBottom}, false);
        break;
    }
    }
    const CSeen seenBefore = SeenOf(*m_doc, pane);
    m_trace = std::string(kind.name) + " by " + CommandName(command) + " from " + seenBefore.sel + "\n  before " +
              Brief(seenBefore);

    // The reference.
    std::vector<CHit> hits;
    if (command == ECommand::ReplaceOne) {
        // The selection when it is a match, else the next match from the caret.
        const size_t top = std::min(a, b), bottom = std::max(a, b);
        const bool selected = d.m_bSel && top != bottom;
        // With the line anchors at the selection's edges the selection is compared as Replace
        // All in the selection reads it: its first match there must be the whole of it. The
        // search from the caret is no search in a selection: the anchors are the lines'.
        const bool anchors = (kind.flags & (ovExFindBOL | ovExFindEOL)) != 0;
        CKind unanchored = kind;
        unanchored.flags &= ~(ovExFindBOL | ovExFindEOL);
        if (selected && anchors) {
            const std::vector<CHit> inSel = Hits(kind, before, top, bottom, false, true);
            if (!inSel.empty() && inSel[0].start == top && inSel[0].end == bottom)
                hits.push_back(inSel[0]);
        } else if (selected) {
            for (const CHit& h : Hits(kind, before, 0, size, false))
                if (h.start == top && h.end == bottom)
                    hits.push_back(h);
        }
        // The search starts at the caret (an empty match right there is the one).
        if (hits.empty())
            for (const CHit& h : Hits(unanchored, before, b, size, false, false, true))
                if (hits.empty())
                    hits.push_back(h);
    } else {
        const bool lastMarked = m_doc->IsBookmarkLine(lineCount - 1);
        if (segs.empty())
            hits = Hits(kind, before, 0, size, lastMarked);
        for (const CSeg& s : segs)
            for (const CHit& h : Hits(kind, before, s.from, s.to, command != ECommand::InSelection || lastMarked,
                                      command == ECommand::InSelection))
                hits.push_back(h);
    }
    for (size_t i = 1; i < hits.size(); ++i)
        if (hits[i].start < hits[i - 1].end)
            return "the reference's matches overlap at " + std::to_string(hits[i].start) + " of " + m_trace;
    CFlat after;
    {
        size_t at = 0;
        for (const CHit& h : hits) {
            after.text += before.text.substr(at, h.start - at);
            after.kind.insert(after.kind.end(), before.kind.begin() + ptrdiff_t(at),
                              before.kind.begin() + ptrdiff_t(h.start));
            // A break the replacement brings takes the kind of the line it goes into (the
            // last line: the kind of the line before it).
            const size_t ls = before.LineStart(h.start), le = before.LineEnd(h.start);
            uint8_t lineKind = le < before.text.size() ? before.kind[le] : LineEndNone;
            if (lineKind == LineEndNone) {
                const size_t prev = ls ? ls - 1 : std::u16string::npos;
                lineKind = prev != std::u16string::npos ? before.kind[prev] : m_doc->m_byDefReturnType;
            }
            for (const char16_t c : h.with) {
                after.text += c;
                after.kind.push_back(c == u'\n' ? lineKind : 0);
            }
            at = h.end;
        }
        after.text += before.text.substr(at);
        after.kind.insert(after.kind.end(), before.kind.begin() + ptrdiff_t(at), before.kind.end());
    }
    const bool changed = after.text != before.text || after.kind != before.kind;

    // The command.
    int64_t count = -1;
    int32_t status = 0;
    const uint64_t flags = kind.flags | ovFindNext;
    switch (command) {
    case ECommand::ReplaceOne:
        status = pane.view.Replace(kind.find.c_str(), kind.templ.c_str(), flags);
        break;
    case ECommand::ReplaceAll:
        status = pane.view.ReplaceAll(kind.find.c_str(), kind.templ.c_str(), flags, &count);
        break;
    default:
        status = pane.view.ReplaceAll(kind.find.c_str(), kind.templ.c_str(), flags | ovFindReplaceSelOnly, &count);
        break;
    }
    const CSeen seenAfter = SeenOf(*m_doc, pane);
    m_trace += "\n  status " + ov::test::LowerHex(uint32_t(status)) + " count " +
               std::to_string(count);
    const bool bringsBreaks = std::any_of(hits.begin(), hits.end(),
                                          [](const CHit& h) { return h.with.find(u'\n') != std::u16string::npos; });
    if (kind.refusal || status < 0) {
        // A refusal changes nothing, and has its words.
        if (!(seenAfter == seenBefore))
            return Fail("a refusal changed what the user sees" + Differ(seenAfter, seenBefore));
        // Not available yet (the engine's per-line drivers over lines not held in memory
        // are stand-ins): every Replace All over the temporary line file or lines read in
        // place. Replace (one match) is never refused so.
        const bool standIn = m_store != EDocStorage::Memory && command != ECommand::ReplaceOne;
        if (standIn && status == NotAvailable)
            ++m_nNotAvailable;
        if (kind.refusal ? status != kind.refusal : !(status == NotAvailable && standIn))
            return Fail("refused with an unexpected status");
        return "";
    }
    {
        CSeen want = seenAfter;
        want.lines = after.Lines();
        if (!(seenAfter == want))
            return Fail("the replacement differs" + Differ(seenAfter, want));
    }
    if (command != ECommand::ReplaceOne && count != int64_t(hits.size()))
        return Fail("counted " + std::to_string(count) + ", want " + std::to_string(hits.size()));
    if (command != ECommand::ReplaceOne && status != (hits.empty() ? NothingFound : 0))
        return Fail("status, want " + std::to_string(hits.empty() ? NothingFound : 0));
    m_replacedByKind[kind.name] += int(hits.size());
    // Where the selection and the caret stand afterwards.
    {
        int64_t shift = 0;
        for (const CHit& h : hits)
            shift += int64_t(h.with.size()) - int64_t(h.end - h.start);
        const std::vector<CLine> now = after.Lines();
        std::string want;
        if (command == ECommand::ReplaceAll) {
            // Where they were, limited to the new text, and never between the halves of a
            // surrogate pair (such a point goes to the pair's start).
            const auto limit = [&](CPointU p) {
                if (p.y >= int64_t(now.size()))
                    return CPointU{int64_t(now.back().text.size()), int64_t(now.size()) - 1};
                const std::u16string& t = now[size_t(p.y)].text;
                p.x = std::min<int64_t>(p.x, int64_t(t.size()));
                if (p.x > 0 && p.x < int64_t(t.size()) && IsHighSurrogateUnit(t[size_t(p.x - 1)]) &&
                    IsLowSurrogateUnit(t[size_t(p.x)]))
                    --p.x;
                return p;
            };
            const CPointU caret = limit(before.Pos(b));
            CPointU top = limit(before.Pos(a)), bottom = caret;
            if (after.Offset(bottom) < after.Offset(top))
                std::swap(top, bottom);
            if (seenBefore.sel.rfind("sel ", 0) == 0 && after.Offset(top) != after.Offset(bottom))
                want = "sel " + PosText(top) + "-" + PosText(bottom) + "; ";
            want += "caret " + PosText(caret);
        } else if (command == ECommand::InSelection) {
            // The range, its end moved by the replacements, the caret at its end.
            const CPointU top = after.Pos(segs[0].from), bottom = after.Pos(size_t(int64_t(segs[0].to) + shift));
            if (segs[0].from != size_t(int64_t(segs[0].to) + shift))
                want = "sel " + PosText(top) + "-" + PosText(bottom) + "; ";
            want += "caret " + PosText(bottom);
        } else if (command == ECommand::ReplaceOne && !hits.empty()) {
            // The next match from behind the replacement (an empty one right there stepped
            // over) selected, else the caret behind the replacement.
            const size_t behind = hits[0].start + hits[0].with.size();
            std::vector<CHit> next;
            CKind unanchored = kind;
            unanchored.flags &= ~(ovExFindBOL | ovExFindEOL);
            for (const CHit& h : Hits(unanchored, after, behind, after.text.size(), false, false, true))
                if (!(h.start == behind && h.end == behind)) {
                    next.push_back(h);
                    break;
                }
            if (!next.empty() && next[0].start == next[0].end)
                want = "caret " + PosText(after.Pos(next[0].end));  // an empty match is no selection
            else if (!next.empty())
                want = "sel " + PosText(after.Pos(next[0].start)) + "-" + PosText(after.Pos(next[0].end)) + "; caret " +
                       PosText(after.Pos(next[0].end));
            else
                want = "caret " + PosText(after.Pos(behind));
        }
        if (!want.empty() && seenAfter.sel != want)
            return Fail("the selection afterwards: " + seenAfter.sel + ", want " + want);
    }
    if (!changed) {
        if (seenAfter.undoSteps != seenBefore.undoSteps || seenAfter.redoSteps != seenBefore.redoSteps ||
            seenAfter.modified != seenBefore.modified)
            return Fail("nothing changed but the steps or the flag did");
        m_flat = after;
        return "";
    }
    if (!seenAfter.modified || seenAfter.undoSteps != seenBefore.undoSteps + 1 || seenAfter.redoSteps != 0)
        return Fail("a change is not one step");
    // Bookmarks stay on their lines where no line was split or joined.
    if (after.Lines().size() == before.Lines().size() && !kind.breaks() && seenAfter.bookmarks != seenBefore.bookmarks)
        return Fail("bookmarks moved");
    // A step that splits or joins lines moves bookmarks by the rules of its road (a join
    // keeps one line's bookmark, typing's split moves it to the second half), and Undo
    // and Redo move them by their own edits: bookmarks are compared where no line was split
    // or joined.
    const bool bookmarksKept = !(bringsBreaks || kind.breaks());
    if (pane.view.UndoRedo(false) != 1)
        return Fail("Undo refused");
    {
        CSeen undone = SeenOf(*m_doc, pane);
        CSeen want = seenBefore;
        want.redoSteps = 1;
        if (!bookmarksKept)
            undone.bookmarks = want.bookmarks;
        if (!(undone == want))
            return Fail("Undo differs" + Differ(undone, want));
    }
    if (pane.view.UndoRedo(true) != 1)
        return Fail("Redo refused");
    {
        CSeen redone = SeenOf(*m_doc, pane);
        if (!bookmarksKept)
            redone.bookmarks = seenAfter.bookmarks;
        if (!(redone == seenAfter))
            return Fail("Redo differs" + Differ(redone, seenAfter));
    }
    m_flat = after;
    return "";
}

TEST(ReplaceHostileModel, EveryCommandOverHostileTextEqualsThePlainReplacementOnEveryStorageAndWorkerCount)
{
    CPaneSettingsGuard settings;
    std::map<std::string, int> replaced;
    std::map<int, int> commands;
    int notAvailable = 0, loneAtAnEnd = 0, loneReplaceOne = 0, rangesLeft = 0;
    for (const EDocStorage store : AllDocStorages)
        for (const int workers : {1, 3})
            for (uint32_t seed = 1; seed <= 150; ++seed) {
                SCOPED_TRACE(std::string(DocStorageName(store)) + ", workers " + std::to_string(workers) + ", seed " +
                             std::to_string(seed));
                CRun run(seed * 7919u + uint32_t(workers), store, workers);
                const std::string failed = run.Go();
                ASSERT_EQ(failed, "");
                for (const auto& [k, n] : run.m_replacedByKind)
                    replaced[k] += n;
                for (const auto& [c, n] : run.m_byCommand)
                    commands[c] += n;
                notAvailable += run.m_nNotAvailable;
                loneAtAnEnd += run.m_nLoneHighAtAnEnd;
                loneReplaceOne += run.m_nLoneHighReplaceOne;
                rangesLeft += run.m_nRangesLeft;
            }
    // Every kind but the refused ones replaced something, and every command ran.
    for (const CKind& k : Kinds()) {
        if (!k.refusal) {
            EXPECT_GT(replaced[k.name], 0) << k.name;
        }
    }
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_GT(notAvailable, 0);
    // Expressions met a lone high surrogate at a line's end, and Replace (one match) one.
    EXPECT_GT(loneAtAnEnd, 0);
    EXPECT_GT(loneReplaceOne, 0);
    // Replace All in a selection made after a find in another one kept its range.
    EXPECT_GT(rangesLeft, 0);
}

// An expression that matches the empty string finds it on an empty line and at the end of
// a line after an empty match one character before: Replace All, Replace All in the
// selection and Count take every one (on main an empty line had none, and x* over "ab"
// only two of its three).
TEST(ReplaceHostileModel, EmptyMatchesOnEmptyLinesAndAtLineEndsAreAllTaken)
{
    struct CCase {
        const char16_t* pattern;
        int64_t count;
        const char* after;  // the lines joined by '|'
    };
    const CCase cases[] = {
        {u"^", 3, "-ab|-|-b||"},
        {u"$", 3, "ab-|-|b-||"},
        {u"b*", 4, "-a-|-|-||"},
        {u"x*", 6, "-a-b-|-|-b-||"},
        {u"(?=b)|$", 5, "a-b-|-|-b-||"},
    };
    const uint64_t re = ovFindReplaceRegExp | ovFindReplaceCase | ovFindNext;
    for (const CCase& c : cases)
        for (const bool inSelection : {false, true}) {
            SCOPED_TRACE(HexPrintable(c.pattern) + (inSelection ? " in the selection" : ""));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\n\nb\n", file));
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
            CTestPaneView pane(doc);
            int64_t counted = 0, lines = 0;
            ASSERT_EQ(pane.view.Count(c.pattern, re, &counted, &lines), 0);
            EXPECT_EQ(counted, c.count);
            if (inSelection) {
                CViewData& d = pane.data();
                d.m_ptSelStart = {0, 0};
                d.m_ptSelEnd = {1, 2};
                d.m_bSel = 1;
                pane.view.SetLogicalCaretData({1, 2}, false);
            }
            int64_t replaced = 0;
            const uint64_t flags = re | (inSelection ? ovFindReplaceSelOnly : 0);
            ASSERT_EQ(pane.view.ReplaceAll(c.pattern, u"-", flags, &replaced), 0);
            EXPECT_EQ(replaced, c.count);
            std::string text;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                text += HexPrintable(doc.GetLineText(y)) + "|";
            EXPECT_EQ(text, c.after);
        }
}

// When the copy an expression searches over a lone high surrogate finds no memory, Replace
// All says so as a lack of memory (not a bare failure) and the text stays as it was.
TEST(ReplaceHostileModel, NoMemoryForTheSearchedCopyIsToldAsMemoryAndChangesNothing)
{
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    const std::u16string line = u"\xD800" u"a" + std::u16string(600000, u'b');
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, line + u"\n", file));
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    CTestPaneView pane(doc);
    int64_t replaced = 0;
    ov::HRESULT status = 0;
    {
        CFailLargeAllocations fail(1 << 20);
        status = pane.view.ReplaceAll(u"a", u"-", ovFindReplaceRegExp | ovFindReplaceCase | ovFindNext, &replaced);
    }
    EXPECT_EQ(status, ov::E_OUTOFMEMORY);
    EXPECT_EQ(doc.GetLineText(0), line);
    EXPECT_FALSE(doc.m_bModified != 0);
}

}  // namespace
