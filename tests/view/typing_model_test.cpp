// Typing over a pane object against a plain reference: random lines, random keys (letters,
// a wide character, a character above U+FFFF, a combining mark, braces, Tab, Enter, a CR
// alone, a short string), caret moves and selections made with the keys, Undo, Redo and
// saves. After every step the reference and the pane must show the same lines with their
// ends, caret and selection, modified flag and steps Undo and Redo offer. Consecutive
// characters typed at the caret are one step (a typing run; with "UndoCharByChar" each is a
// step); any other key, a move, Undo, Redo and a save end the run. A save leaves only the text
// saved unmodified, wherever Undo and Redo reach it. Keys typed at several carets and over
// boxes have a reference of their own. OV_TYPING_MODEL_SEEDS sets how many seeds run
// (default 200).

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/indent_rules.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace ov::test;

namespace {

constexpr char16_t CombiningAcute = 0x0301;

bool IsCombining(char16_t u) { return u >= 0x0300 && u <= 0x036F; }

/// What the pane is to show: lines with their ends, the caret, a stream selection (from
/// anchor to the caret) or none, the modified flag.
struct CRefState {
    std::vector<CRefLine> lines;
    CPointU caret{0, 0};
    bool sel = false;
    CPointU anchor{0, 0};
    bool modified = false;
};

/// Whether a typing run is open (its step the newest, the caret at its end); unknown after
/// a key whose typing aid fired.
enum class ERun { Closed, Open, Unknown };

/// The reference: the state, the steps Undo offers (each the state before it and after it)
/// and those Redo offers, and whether a typing run is open.
class CTypingRef {
public:
    explicit CTypingRef(std::vector<CRefLine> lines) { m_now.lines = std::move(lines); }

    const CRefState& Now() const { return m_now; }
    int64_t UndoSteps() const { return int64_t(m_undo.size()); }
    int64_t RedoSteps() const { return int64_t(m_redo.size()); }
    ERun Run() const { return m_run; }

    /// A key that changes the text: run is true for a character typed at the caret, which
    /// joins the open run. change edits the state.
    template <class TChange>
    void Edit(bool run, TChange&& change)
    {
        m_bKnown = true;
        if (!(run && m_run == ERun::Open)) {
            m_undo.push_back({m_now, m_now});
            m_redo.clear();
        }
        change(m_now);
        m_now.modified = true;
        m_now.sel = false;
        m_undo.back().after = m_now;
        m_run = run ? ERun::Open : ERun::Closed;
    }
    /// A key whose effect the reference takes from the pane (the typing aids' work), once
    /// its steps were held to their bounds: after is what the pane shows, steps how many
    /// steps it added to what Undo offers, run the run it leaves. None: the key went into
    /// the newest step (a run), or changed no text. Several: the states between them are
    /// taken from the pane as Undo and Redo reach them. False when the key cannot have done
    /// that (text changed with no step to go in).
    bool Observed(const CRefState& after, int64_t steps, ERun run)
    {
        // (A key that went on in the open run ends its step, text changed or not.)
        const bool joined = steps == 0 && run == ERun::Open && m_run == ERun::Open;
        m_run = run;
        m_bKnown = true;
        const bool changed = !SameText(after, m_now);
        if (steps < 0 || (steps == 0 && changed && m_undo.empty()))
            return false;
        if (steps == 0 && (changed || joined) && !m_undo.empty())
            m_undo.back().after = after;
        for (int64_t i = 0; i < steps; ++i)
            m_undo.push_back({m_now, after, i == 0, i + 1 == steps});
        if (changed || steps > 0)
            m_redo.clear();
        m_now = after;
        return true;
    }
    /// What the pane shows, where the reference did not know it (a state inside a key that
    /// made several steps).
    void Adopt(const CRefState& now) { m_now = now; }
    bool Known() const { return m_bKnown; }
    static bool SameText(const CRefState& a, const CRefState& b)
    {
        if (a.lines.size() != b.lines.size())
            return false;
        for (size_t y = 0; y < a.lines.size(); ++y)
            if (a.lines[y].text != b.lines[y].text || a.lines[y].end != b.lines[y].end)
                return false;
        return true;
    }
    /// A save: the run ends, and only the state saved reads unmodified, here and where Undo
    /// or Redo reach it again (the newest step's end, the next redo's start).
    void Save()
    {
        EndRun();
        for (std::vector<CStep>* list : {&m_undo, &m_redo})
            for (CStep& step : *list)
                step.before.modified = step.after.modified = true;
        m_now.modified = false;
        if (!m_undo.empty())
            m_undo.back().after.modified = false;
        if (!m_redo.empty())
            m_redo.back().before.modified = false;
    }
    /// The key just typed, which made steps new steps, typed a line break, deleted one:
    /// noted on its step; steps the reference cannot tell apart (several) are unknown. (A
    /// key that made none types no break: a character that went on in the open run, Enter
    /// in overwrite mode that went down.)
    void NoteBreaks(bool typed, bool deleted, int64_t steps)
    {
        if (steps <= 0 || size_t(steps) > m_undo.size())
            return;
        if (steps > 1) {
            for (size_t i = m_undo.size() - size_t(steps); i < m_undo.size(); ++i)
                m_undo[i].breaksKnown = false;
            return;
        }
        m_undo.back().typedBreak |= typed;
        m_undo.back().deletedBreak |= deleted;
    }
    /// The document's default line end after Undo (Redo with redo) of the step offered, which
    /// starts from the state now: a replay that joins lines sets it as every joining does,
    /// from the state the joining begins with (DefaultEndOfJoin); one that joins none keeps
    /// it. False where the reference cannot tell whether the replay joins lines.
    bool DefaultEndAfterReplay(bool redo, uint8_t configEnd, uint8_t& end) const
    {
        const std::vector<CStep>& from = redo ? m_redo : m_undo;
        if (from.empty())
            return true;
        const CStep& step = from.back();
        if (!step.breaksKnown || !(redo ? step.beforeKnown : step.afterKnown))
            return false;
        if (redo ? step.deletedBreak : step.typedBreak)
            end = DefaultEndOfJoin(m_now, configEnd);
        return true;
    }
    /// A joining of lines sets the document's default end from the configuration's kind for
    /// new lines, then from the first line's end where there are two lines or more.
    static uint8_t DefaultEndOfJoin(const CRefState& from, uint8_t configEnd)
    {
        return from.lines.size() > 1 ? from.lines[0].end : configEnd;
    }
    /// A move, or a key that changed nothing: the run ends.
    void EndRun() { m_run = ERun::Closed; }
    /// The run the newest step holds goes on: a character is typed where it ended, after
    /// moves that left it open (clicks, a character stepped over).
    void Reopen() { m_run = ERun::Open; }
    void MoveTo(CPointU caret, bool select)
    {
        EndRun();
        if (select && !m_now.sel) {
            m_now.sel = true;
            m_now.anchor = m_now.caret;
        } else if (!select) {
            m_now.sel = false;
        }
        m_now.caret = caret;
        if (m_now.sel && PosEqual(m_now.anchor, caret))
            m_now.sel = false;
    }
    /// Undo (Redo with redo) with nothing offered changes nothing, and an open run goes on.
    bool Replay(bool redo)
    {
        std::vector<CStep>& from = redo ? m_redo : m_undo;
        if (from.empty())
            return false;
        EndRun();
        const CStep& step = from.back();
        m_now = redo ? step.after : step.before;
        m_bKnown = redo ? step.afterKnown : step.beforeKnown;
        (redo ? m_undo : m_redo).push_back(step);
        from.pop_back();
        return true;
    }

private:
    struct CStep {
        CRefState before, after;
        bool beforeKnown = true, afterKnown = true;
        /// Whether its Undo joins lines (it typed a line break) and its Redo (it deleted
        /// one); not known for a key that made several steps.
        bool typedBreak = false, deletedBreak = false, breaksKnown = true;
    };
    CRefState m_now;
    std::vector<CStep> m_undo, m_redo;
    ERun m_run = ERun::Closed;
    /// False right after an Undo or Redo reached a state the reference does not know.
    bool m_bKnown = true;
};

/// The cluster boundaries of a line as the caret keys step over them: a surrogate pair is
/// one character, and so is a character with the combining marks after it (a tab's too, and
/// a mark's at the line start).
int64_t NextStop(const std::u16string& t, int64_t x)
{
    if (x >= int64_t(t.size()))
        return x;
    const char16_t u = t[size_t(x)];
    int64_t next = x + 1;
    if (IsHighSurrogateUnit(u) && next < int64_t(t.size()) && IsLowSurrogateUnit(t[size_t(next)]))
        ++next;
    while (next < int64_t(t.size()) && IsCombining(t[size_t(next)]))
        ++next;
    return next;
}

int64_t PrevStop(const std::u16string& t, int64_t x)
{
    int64_t at = 0;
    for (int64_t p = 0; p < x;) {
        at = p;
        p = NextStop(t, p);
    }
    return at;
}

/// The key a step types; Kind says how.
enum class EKey { Char, Enter, LoneCr, String, Left, Right, ShiftLeft, ShiftRight, Undo, Redo, Save };

struct CKeyDraw {
    EKey key;
    uint32_t ch;
};

CKeyDraw DrawKey(CSeededGen& gen, bool aids)
{
    static const uint32_t chars[] = {u'a', u'b', u' ', 0x4E2D, 0x1F600, CombiningAcute, u'{', u'}', u'\t', u';'};
    static const uint32_t pairs[] = {u'(', u')', u'"', u'{', u'}', u'\''};
    const int r = gen.Int(0, 99);
    if (aids && r < 10)
        return {EKey::Char, gen.Pick(pairs)};
    if (r < 40)
        return {EKey::Char, gen.Pick(chars)};
    if (r < 48)
        return {EKey::Enter, 0};
    if (r < 54)
        return {EKey::LoneCr, 0};
    if (r < 58)
        return {EKey::String, 0};
    if (r < 66)
        return {EKey::Left, 0};
    if (r < 74)
        return {EKey::Right, 0};
    if (r < 78)
        return {EKey::ShiftLeft, 0};
    if (r < 82)
        return {EKey::ShiftRight, 0};
    if (r < 91)
        return {EKey::Undo, 0};
    if (r < 98)
        return {EKey::Redo, 0};
    return {EKey::Save, 0};
}

bool IsEdit(EKey key)
{
    return key == EKey::Char || key == EKey::Enter || key == EKey::LoneCr || key == EKey::String;
}

/// Types an editing key through its road.
void TypeKey(CTestPaneView& pane, const CKeyDraw& k)
{
    switch (k.key) {
    case EKey::Char:
        if (k.ch == u'\t')
            pane.view.Tab(false);
        else
            pane.view.Type(k.ch);
        break;
    case EKey::Enter: pane.view.Type(u'\r'); break;
    case EKey::LoneCr: pane.view.TypeString(u"\r", false); break;
    case EKey::String: pane.view.TypeString(u"q\u0301", false); break;
    default: break;
    }
}

std::string KeyName(const CKeyDraw& k)
{
    switch (k.key) {
    case EKey::Char: return "char " + std::to_string(k.ch);
    case EKey::Enter: return "Enter";
    case EKey::LoneCr: return "CR alone";
    case EKey::String: return "string";
    case EKey::Left: return "Left";
    case EKey::Right: return "Right";
    case EKey::ShiftLeft: return "Shift+Left";
    case EKey::ShiftRight: return "Shift+Right";
    case EKey::Undo: return "Undo";
    case EKey::Redo: return "Redo";
    case EKey::Save: return "Save";
    }
    return "?";
}

std::u16string UnitsOf(uint32_t ch)
{
    if (ch > 0xFFFF)
        return {char16_t(0xD800 + ((ch - 0x10000) >> 10)), char16_t(0xDC00 + (ch & 0x3FF))};
    return std::u16string(1, char16_t(ch));
}

/// The selection's top and bottom.
void TopBottom(const CRefState& s, CPointU& top, CPointU& bottom)
{
    const bool anchorFirst = s.anchor.y < s.caret.y || (s.anchor.y == s.caret.y && s.anchor.x <= s.caret.x);
    top = anchorFirst ? s.anchor : s.caret;
    bottom = anchorFirst ? s.caret : s.anchor;
}

/// Whether the selection lies in one line and holds just units: typed over it, they change
/// nothing (no step): the selection goes and the caret stands at its bottom.
bool SelectionHolds(const CRefState& s, const std::u16string& units)
{
    if (!s.sel)
        return false;
    CPointU top, bottom;
    TopBottom(s, top, bottom);
    return top.y == bottom.y &&
           s.lines[size_t(top.y)].text.substr(size_t(top.x), size_t(bottom.x - top.x)) == units;
}

/// Whether the state's selection spans a line break.
bool SelectsBreak(const CRefState& s) { return s.sel && s.anchor.y != s.caret.y; }

/// Deletes the selection (lines joined keep the bottom line's end; the joining sets the
/// document's default end); the caret at its top.
void DeleteSelection(CRefState& s, uint8_t& defaultEnd, uint8_t configEnd)
{
    if (!s.sel)
        return;
    CPointU top, bottom;
    TopBottom(s, top, bottom);
    if (top.y != bottom.y)
        defaultEnd = CTypingRef::DefaultEndOfJoin(s, configEnd);
    CRefLine& first = s.lines[size_t(top.y)];
    const CRefLine& last = s.lines[size_t(bottom.y)];
    first.text = first.text.substr(0, size_t(top.x)) + last.text.substr(size_t(bottom.x));
    first.end = last.end;
    s.lines.erase(s.lines.begin() + top.y + 1, s.lines.begin() + bottom.y + 1);
    s.caret = top;
    s.sel = false;
}

/// The end a line reads with: the last line reads as the line before it (or as the
/// document's default when it is the only one).
uint8_t ReadEnd(const CRefState& s, int64_t y, uint8_t defaultEnd)
{
    if (y + 1 < int64_t(s.lines.size()))
        return s.lines[size_t(y)].end;
    return y > 0 ? s.lines[size_t(y - 1)].end : defaultEnd;
}

/// Splits the caret line at the caret with a break of the given kind; the tail keeps the
/// line's own end.
void Split(CRefState& s, uint8_t kind)
{
    CRefLine& line = s.lines[size_t(s.caret.y)];
    CRefLine tail{line.text.substr(size_t(s.caret.x)), line.end};
    line.text.resize(size_t(s.caret.x));
    line.end = kind;
    s.lines.insert(s.lines.begin() + s.caret.y + 1, tail);
    s.caret = {0, s.caret.y + 1};
}

bool SameLine(const CRefLine& a, const CRefLine& b) { return a.text == b.text && a.end == b.end; }

bool HoldsNul(const CRefState& s)
{
    for (const CRefLine& line : s.lines)
        if (line.text.find(char16_t(0)) != std::u16string::npos)
            return true;
    return false;
}

/// A line's units around a place, the place marked "|".
std::string AroundCaret(const std::u16string& line, int64_t x)
{
    const size_t at = size_t(std::clamp<int64_t>(x, 0, int64_t(line.size())));
    const size_t from = at > 8 ? at - 8 : 0;
    return PrintableUnits(std::u16string_view(line).substr(from, at - from), 40) + "|" +
           PrintableUnits(std::u16string_view(line).substr(at), 12);
}

std::u16string NoLeadingBlanks(const std::u16string& t)
{
    const size_t at = t.find_first_not_of(u" \t");
    return at == std::u16string::npos ? u"" : t.substr(at);
}

bool IsOpener(uint32_t ch) { return ch == u'(' || ch == u'{' || ch == u'"' || ch == u'\''; }

char16_t CloserOf(uint32_t ch) { return ch == u'(' ? u')' : ch == u'{' ? u'}' : char16_t(ch); }

/// What a key typed with the typing aids did, held to what does not depend on them: the
/// lines above and below the ones it reached as they were (the selection's lines, the caret's,
/// one more for a line break), no U+0000 anywhere, the typed units just before the caret (an
/// Enter's new line holding only blanks before it); and its steps: none only for a plain
/// character typed at the open run's end with no aid firing (or a key that changed no
/// text), two only for an opening character whose closer appears after the caret, else one.
/// "" when it holds, else what does not; run is the run the key leaves.
std::string AidKeyHolds(const CRefState& before, const CRefState& after, const CKeyDraw& k, int64_t steps,
                        ERun runBefore, bool overwrite, bool typedThrough, ERun& run)
{
    run = ERun::Unknown;
    if (HoldsNul(after))
        return "a U+0000 in the text";
    // Enter in overwrite mode drops a selection without deleting it: it goes to the row
    // below the caret (the text as it was, no step), or breaks the last row at the caret.
    if (overwrite && k.key == EKey::Enter && before.caret.y + 1 < int64_t(before.lines.size())) {
        run = ERun::Closed;
        if (!CTypingRef::SameText(before, after) || after.sel)
            return "Enter in overwrite mode changed the text or kept the selection";
        if (after.caret.y != before.caret.y + 1)
            return "Enter in overwrite mode did not go to the row below";
        return steps == 0 ? "" : "Enter in overwrite mode that went down made " + std::to_string(steps) + " steps";
    }
    CPointU top = before.caret, bottom = before.caret;
    if (before.sel && !(overwrite && k.key == EKey::Enter))
        TopBottom(before, top, bottom);
    const int64_t reached = bottom.y - top.y + 1;
    const int64_t kept = int64_t(before.lines.size()) - reached;
    int64_t grownMin = 0, grownMax = 0;
    // (Enter between a pair's characters may open an empty line between them.)
    const std::u16string& was = before.lines[size_t(before.caret.y)].text;
    const std::u16string rest = was.substr(size_t(before.caret.x));
    if (k.key == EKey::Enter) {
        const char16_t prev = before.caret.x > 0 ? was[size_t(before.caret.x - 1)] : 0;
        grownMin = 1;
        grownMax = !before.sel && IsOpener(prev) && !rest.empty() && rest[0] == CloserOf(prev) ? 2 : 1;
    }
    if (k.key == EKey::LoneCr)
        grownMax = 1;
    // (A pair wrapped around a selection keeps its lines.)
    const bool wrap = before.sel && k.key == EKey::Char && IsOpener(k.ch);
    if (wrap)
        grownMin = grownMax = reached - 1;
    const int64_t made = int64_t(after.lines.size()) - kept;
    if (made < 1 + grownMin || made > 1 + grownMax)
        return "lines made: " + std::to_string(made) + " of " + std::to_string(reached) + " reached (" +
               AroundCaret(before.lines[size_t(before.caret.y)].text, before.caret.x) + " became " +
               AroundCaret(after.lines[size_t(after.caret.y)].text, after.caret.x) + ")";
    for (int64_t y = 0; y < top.y; ++y)
        if (!SameLine(after.lines[size_t(y)], before.lines[size_t(y)]))
            return "line " + std::to_string(y) + " above the key changed";
    for (int64_t i = 1; i <= int64_t(before.lines.size()) - bottom.y - 1; ++i)
        if (!SameLine(after.lines[after.lines.size() - size_t(i)], before.lines[before.lines.size() - size_t(i)]))
            return "line " + std::to_string(int64_t(before.lines.size()) - i) + " below the key changed";
    const std::u16string& line = after.lines[size_t(after.caret.y)].text;
    const std::u16string head = line.substr(0, size_t(std::min<int64_t>(after.caret.x, int64_t(line.size()))));
    std::u16string units;
    if (k.key == EKey::Char && !wrap)
        units = k.ch == u'\t' ? (head.empty() || head.back() != u' ' ? u"\t" : u" ") : UnitsOf(k.ch);
    if (k.key == EKey::String)
        units = u"q\u0301";
    if (!units.empty() && (head.size() < units.size() || head.substr(head.size() - units.size()) != units))
        return "the typed units are not before the caret";
    if (k.key == EKey::Enter &&
        (after.caret.y != top.y + 1 || head.find_first_not_of(u" \t") != std::u16string::npos))
        return "Enter's caret is not after blanks on the next line";

    // Plain: only the units typed at the caret (over the character after it in overwrite
    // mode, which may be the same), nothing else of the line changed.
    const bool plain = k.key == EKey::Char && !before.sel && after.lines.size() == before.lines.size() &&
                       after.caret.y == before.caret.y &&
                       after.caret.x == before.caret.x + int64_t(UnitsOf(k.ch).size()) &&
                       line.substr(0, size_t(before.caret.x)) == was.substr(0, size_t(before.caret.x)) &&
                       (line.substr(size_t(after.caret.x)) == rest ||
                        (overwrite && line.substr(size_t(after.caret.x)) == rest.substr(size_t(NextStop(rest, 0)))));
    // (Typed over a selection that holds it, a key may record the selection it dropped.)
    if (!plain && CTypingRef::SameText(before, after)) {
        return steps == 0 || (steps == 1 && before.sel)
                   ? ""
                   : "a key that changed no text made " + std::to_string(steps) + " steps";
    }
    // An opening character whose closer appears after the caret (where the line then reads
    // as it did after the caret, or after what the character overwrote or its indent cut).
    const std::u16string tail = size_t(after.caret.x) < line.size() ? line.substr(size_t(after.caret.x) + 1) : u"";
    const bool pairShown = k.key == EKey::Char && IsOpener(k.ch) && !before.sel &&
                           size_t(after.caret.x) < line.size() && line[size_t(after.caret.x)] == CloserOf(k.ch) &&
                           (NoLeadingBlanks(tail) == NoLeadingBlanks(rest) ||
                            (overwrite && NoLeadingBlanks(tail) == NoLeadingBlanks(rest.substr(size_t(NextStop(rest, 0))))));
    int64_t want = 1;
    std::string why = "a key";
    if (plain && CTypingRef::SameText(before, after)) {
        // (A character typed over the same one: none at the run's end, else a step or none.
        // One a typing aid may change is typed, and goes on in the run.)
        run = typedThrough && runBefore == ERun::Open && steps == 0 ? ERun::Open : ERun::Unknown;
        want = runBefore == ERun::Open && k.ch != u'\t' ? 0 : std::min<int64_t>(steps, 1);
        why = "a character typed over the same one";
    } else if (plain && pairShown && steps == 2) {
        run = ERun::Unknown;  // (overwritten by a pair, or typed before the same closer)
        want = 2;
    } else if (plain && k.ch != u'\t') {
        run = ERun::Open;
        if (runBefore == ERun::Open) {
            want = 0;
            why = "a plain character at the run's end";
        } else if (runBefore == ERun::Unknown && steps == 0) {
            want = 0;
        }
    } else if (plain) {
        // A Tab ends the run before it and opens one; typed as spaces, it ends its own.
        run = line[size_t(before.caret.x)] == u'\t' ? ERun::Open : ERun::Closed;
    } else if (pairShown) {
        want = 2;
        why = "an opening character whose closer appears";
    } else if (k.key != EKey::Char && !(k.key == EKey::String && overwrite)) {
        run = ERun::Closed;  // (a string typed over the text may go on as a typing run)
    }
    if (steps != want)
        return why + " made " + std::to_string(steps) + " steps, not " + std::to_string(want) + " (" +
               AroundCaret(was, before.caret.x) + " became " + AroundCaret(line, after.caret.x) + ")";
    return "";
}

/// What the pane shows, as the reference holds it.
CRefState RefFromPane(CPaneDoc& doc, CTestPaneView& pane)
{
    CRefState s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(LineAsSeen<CRefLine>(doc, y));
    const CViewData& d = pane.data();
    s.caret = d.m_ptLogicalCaret;
    s.sel = d.m_bSel && !d.m_pSelArray && !d.m_bBox;
    s.anchor = PosEqual(d.m_ptSelEnd, s.caret) ? d.m_ptSelStart : d.m_ptSelEnd;
    s.modified = doc.m_bModified != 0;
    return s;
}

void Seen(const CRefState& s, int64_t undo, int64_t redo, CLinesSeen& out, CTestPaneView& pane)
{
    // The reference's selection as the pane writes it: a pane with the same selection.
    CViewData& d = pane.data();
    const CViewData saved = d;
    d.m_pSelArray = nullptr;
    d.m_bBox = 0;
    d.m_bSel = s.sel ? 1 : 0;
    d.m_ptSelStart = s.anchor;
    d.m_ptSelEnd = s.caret;
    d.m_ptLogicalCaret = s.caret;
    out.sel = SelectionShown(d, pane.view);
    std::vector<CSel>* sels = saved.m_pSelArray;
    d = saved;
    d.m_pSelArray = sels;
    out.lines = s.lines;
    out.modified = s.modified;
    out.undoSteps = undo;
    out.redoSteps = redo;
}

/// One seed: "" when the pane followed the reference at every step, else the first step
/// that differed with the keys before it.
/// With aids, the typing aids are on (auto-indent by a drawn rule, brackets and quotes
/// closed, tabs as spaces or not, overwrite mode or not): what a key typed is taken from the
/// pane, and the reference holds the pane to its steps (Undo gives back what the pane showed
/// before the key, Redo what it showed after).
std::string RunTypingModel(uint32_t seed, int steps, bool aids)
{
    CPaneSettingsGuard settings;
    CSeededGen gen(seed);
    g_HostSettings.m_bOverwrite = aids && gen.Chance(25);
    CPaneDoc doc;
    // "UndoCharByChar": each character typed is a step of its own.
    const bool byChar = !aids && gen.Chance(20);
    doc.GetEditState().m_bUndoCharByChar = byChar;
    CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
    info.m_bAutoIndent = 0;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    if (aids) {
        IndentRules(doc, gen.Int(0, 2));
        ClosePairs(doc);
        info.m_bInsertSpacesTab = gen.Chance(50) ? 1 : 0;
    }
    std::vector<std::u16string> texts;
    const int count = gen.Int(2, 5);
    static const std::u16string pieces[] = {u"ab", u"", u"x\xD83D\xDE00y", u"  {", u"e\u0301", u"\u4E2D;"};
    for (int i = 0; i < count; ++i)
        texts.push_back(gen.Pick(pieces) + gen.Pick(pieces));
    doc.Load(texts);
    CTestPaneView pane(doc);
    std::vector<CRefLine> lines;
    for (size_t i = 0; i < texts.size(); ++i)
        lines.push_back({texts[i], i + 1 < texts.size() ? uint8_t(LineEndLf) : uint8_t(LineEndNone)});
    CTypingRef ref(lines);
    uint8_t defaultEnd = doc.m_byDefReturnType;
    const uint8_t configEnd = info.m_nCrLfNew;
    std::string keys = g_HostSettings.m_bOverwrite ? " (overwrite)" : "";
    if (byChar)
        keys += " (undo character by character)";
    if (aids)
        keys += " (indent rule " + std::to_string(info.m_bRegexIndent) + (info.m_bInsertSpacesTab ? ", tabs as spaces)" : ")");
    for (int step = 0; step < steps; ++step) {
        const CKeyDraw k = DrawKey(gen, aids);
        keys += " " + KeyName(k);
        const CRefState& now = ref.Now();
        const std::u16string& text = now.lines[size_t(now.caret.y)].text;
        const bool lastLine = now.caret.y + 1 == int64_t(now.lines.size());
        // What the key's step holds for the way back: a line break typed (a CR alone at the
        // end of an LF line, not the last, completes its break instead), one deleted with a
        // selection over lines (Enter in overwrite mode drops the selection, a pair wraps
        // it), and the default end a deletion's joining sets.
        const int64_t stepsBefore = ref.UndoSteps();
        const bool crCompletes = k.key == EKey::LoneCr && now.caret.x == int64_t(text.size()) && !lastLine &&
                                 now.lines[size_t(now.caret.y)].end == LineEndLf;
        const bool typesBreak = k.key == EKey::Enter || (k.key == EKey::LoneCr && !crCompletes);
        const bool deletesBreak = SelectsBreak(now) && !(g_HostSettings.m_bOverwrite && k.key == EKey::Enter) &&
                                  !(aids && k.key == EKey::Char && IsOpener(k.ch));
        const uint8_t joinEnd = CTypingRef::DefaultEndOfJoin(now, configEnd);
        bool endKnown = true;
        // A Tab over a selection of lines indents them: not this model's key.
        if (k.key == EKey::Char && k.ch == u'\t' && now.sel && now.anchor.y != now.caret.y) {
            keys += " (skipped)";
            continue;
        }
        // (A CR alone over a selection: not drawn, as without the aids.)
        if (aids && k.key == EKey::LoneCr && now.sel) {
            keys += " (skipped)";
            continue;
        }
        if (aids && IsEdit(k.key)) {
            const CRefState before = now;
            TypeKey(pane, k);
            const CRefState after = RefFromPane(doc, pane);
            const int64_t steps = StepsOffered(doc, false) - ref.UndoSteps();
            ERun run = ERun::Unknown;
            // In overwrite mode a character a typing aid may change is typed over the same
            // one, not stepped over.
            const bool typedThrough = g_HostSettings.m_bOverwrite && k.key == EKey::Char && k.ch != u'\t' &&
                                      (IsOpener(k.ch) || (info.m_bAutoIndent && k.ch <= 0xFFFF &&
                                                          (info.m_bRegexIndent == 1 || k.ch == u'{' || k.ch == u'}')));
            const std::string wrong =
                AidKeyHolds(before, after, k, steps, ref.Run(), g_HostSettings.m_bOverwrite != 0, typedThrough, run);
            if (!wrong.empty())
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + wrong + ";" + keys;
            if ((steps > 0 || !CTypingRef::SameText(before, after)) && !after.modified)
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                       ": a key that made a step left the document unmodified;" + keys;
            if (!ref.Observed(after, steps, run))
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": steps went back;" + keys;
            if (deletesBreak && steps > 0)
                defaultEnd = joinEnd;
        } else switch (k.key) {
        case EKey::Char: {
            if (k.ch != u'\t' && SelectionHolds(now, UnitsOf(k.ch))) {
                pane.view.Type(k.ch);
                CPointU top, bottom;
                TopBottom(now, top, bottom);
                ref.MoveTo(bottom, false);
                break;
            }
            // A Tab types itself through its key's command, which ends the run before it.
            if (k.ch == u'\t') {
                pane.view.Tab(false);
                ref.EndRun();
            } else {
                pane.view.Type(k.ch);
            }
            // Over a selection the character opens a step (the selection's deletion and the
            // character) that the run then goes on in.
            if (now.sel)
                ref.EndRun();
            ref.Edit(!byChar, [&](CRefState& s) {
                DeleteSelection(s, defaultEnd, configEnd);
                const std::u16string units = UnitsOf(k.ch);
                s.lines[size_t(s.caret.y)].text.insert(size_t(s.caret.x), units);
                s.caret.x += int64_t(units.size());
            });
            break;
        }
        case EKey::Enter:
            pane.view.Type(u'\r');
            ref.Edit(false, [&](CRefState& s) {
                DeleteSelection(s, defaultEnd, configEnd);
                Split(s, ReadEnd(s, s.caret.y, defaultEnd));
            });
            break;
        case EKey::LoneCr: {
            // At the end of an LF line (not the last) the CR completes its break as CR LF;
            // elsewhere it breaks the line with a CR. (Not at a line's start, nor at the end
            // of a CR LF line, nor over a selection.)
            if (now.sel || now.caret.x == 0 || (now.caret.x == int64_t(text.size()) && !lastLine &&
                                                now.lines[size_t(now.caret.y)].end != LineEndLf)) {
                keys += " (skipped)";
                continue;
            }
            pane.view.TypeString(u"\r", false);
            ref.Edit(false, [&](CRefState& s) {
                CRefLine& line = s.lines[size_t(s.caret.y)];
                if (s.caret.x == int64_t(line.text.size()) && s.caret.y + 1 < int64_t(s.lines.size()))
                    line.end = LineEndCrLf;
                else
                    Split(s, LineEndCr);
            });
            break;
        }
        case EKey::String:
            if (SelectionHolds(now, u"q\u0301")) {
                pane.view.TypeString(u"q\u0301", false);
                CPointU top, bottom;
                TopBottom(now, top, bottom);
                ref.MoveTo(bottom, false);
                break;
            }
            pane.view.TypeString(u"q\u0301", false);
            ref.Edit(false, [&](CRefState& s) {
                DeleteSelection(s, defaultEnd, configEnd);
                s.lines[size_t(s.caret.y)].text.insert(size_t(s.caret.x), u"q\u0301");
                s.caret.x += 2;
            });
            break;
        case EKey::Left:
        case EKey::ShiftLeft: {
            const bool select = k.key == EKey::ShiftLeft;
            pane.view.Key(select ? ov::ID_SHIFT_LEFT : ov::ID_LEFT);
            CPointU to = now.caret;
            if (!select && now.sel) {
                CPointU top, bottom;
                TopBottom(now, top, bottom);
                to = top;
            } else if (to.x > 0) {
                to.x = PrevStop(text, to.x);
            } else if (to.y > 0) {
                to = {int64_t(now.lines[size_t(to.y - 1)].text.size()), to.y - 1};
            }
            ref.MoveTo(to, select);
            break;
        }
        case EKey::Right:
        case EKey::ShiftRight: {
            const bool select = k.key == EKey::ShiftRight;
            pane.view.Key(select ? ov::ID_SHIFT_RIGHT : ov::ID_RIGHT);
            CPointU to = now.caret;
            if (!select && now.sel) {
                CPointU top, bottom;
                TopBottom(now, top, bottom);
                to = bottom;
            } else if (to.x < int64_t(text.size())) {
                to.x = NextStop(text, to.x);
            } else if (!lastLine) {
                to = {0, to.y + 1};
            }
            ref.MoveTo(to, select);
            break;
        }
        case EKey::Save:
            // What a save does to the document once its file is written: the open run ends,
            // every step leads away from the text saved.
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.SetHistoryFlagModified();
            doc.SetModifiedFlag(false);
            ref.Save();
            break;
        case EKey::Undo:
        case EKey::Redo: {
            const bool redo = k.key == EKey::Redo;
            // Offered, the step is replayed; else nothing happens (what it answers then is
            // the pane's own affair).
            const bool offered = (redo ? ref.RedoSteps() : ref.UndoSteps()) > 0;
            if (pane.view.UndoRedo(redo) != 1 && offered)
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": no " +
                       (redo ? "redo;" : "undo;") + keys;
            // The line breaks a replay joins set the document's default end as every
            // joining does: the last line reads with it from then on.
            uint8_t end = defaultEnd;
            endKnown = ref.DefaultEndAfterReplay(redo, configEnd, end);
            defaultEnd = endKnown ? end : doc.m_byDefReturnType;
            ref.Replay(redo);
            if (!ref.Known())
                ref.Adopt(RefFromPane(doc, pane));
            break;
        }
        }
        if (IsEdit(k.key))
            ref.NoteBreaks(typesBreak, deletesBreak, ref.UndoSteps() - stepsBefore);
        if (endKnown && doc.m_byDefReturnType != defaultEnd)
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": the default line end is " +
                   std::to_string(doc.m_byDefReturnType) + ", not " + std::to_string(defaultEnd) + ";" + keys;
        CLinesSeen want;
        Seen(ref.Now(), ref.UndoSteps(), ref.RedoSteps(), want, pane);
        const CLinesSeen got = LinesSeenOf(doc, pane);
        if (!SameSeen(got, want))
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ":" + keys + Differ(got, want);
    }
    return "";
}

/// A row a key types at: columns [from, to) of line y (a caret where they are equal).
struct CRow {
    int64_t y, from, to;
    bool operator==(const CRow&) const = default;
};

/// Lines, the caret of each row, the modified flag: what several carets show.
struct CRowsState {
    std::vector<std::u16string> lines;
    std::vector<CRow> rows;
    bool modified = false;
    bool operator==(const CRowsState&) const = default;
};

/// The rows the pane shows, top to bottom: each selection of a multi-selection, each row of
/// a box, or the one caret.
std::vector<CRow> RowsShown(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::vector<CRow> rows;
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        for (const CSel& e : *d.m_pSelArray)
            rows.push_back({e.m_nStartLine, e.m_nStartPos, e.m_nEndPos});
    } else if (d.m_bSel && d.m_bBox) {
        CPointU top, bottom;
        pane.view.GetLogicalSelTopBottom(top, bottom, true);
        for (int64_t y = top.y; y <= bottom.y; ++y)
            rows.push_back({y, std::min(top.x, bottom.x), std::max(top.x, bottom.x)});
    } else {
        rows.push_back({d.m_ptLogicalCaret.y, d.m_ptLogicalCaret.x, d.m_ptLogicalCaret.x});
    }
    std::sort(rows.begin(), rows.end(), [](const CRow& a, const CRow& b) { return a.y < b.y; });
    return rows;
}

CRowsState RowsStateOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CRowsState s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.Line(y));
    s.rows = RowsShown(pane);
    s.modified = doc.m_bModified != 0;
    return s;
}

std::string RowsText(const CRowsState& s)
{
    std::string t = s.modified ? "modified" : "unmodified";
    for (const CRow& r : s.rows)
        t += " " + std::to_string(r.y) + ":" + std::to_string(r.from) + "-" + std::to_string(r.to);
    t += " [";
    for (const std::u16string& line : s.lines)
        t += PrintableUnits(line, 20) + "|";
    return t + "]";
}

/// The places of a line a caret may stand at: the boundaries of its characters.
std::vector<int64_t> CaretStops(const std::u16string& line)
{
    std::vector<int64_t> stops{0};
    for (int64_t x = 0; x < int64_t(line.size());)
        stops.push_back(x = NextStop(line, x));
    return stops;
}

/// How many characters a line starts with that are one column and one unit each (printable
/// ASCII with no mark after it): a box's columns over those are its logical columns on every
/// row.
int64_t NarrowHead(const std::u16string& line)
{
    int64_t n = 0;
    while (n < int64_t(line.size()) && line[size_t(n)] >= 0x20 && line[size_t(n)] < 0x7F &&
           NextStop(line, n) == n + 1)
        ++n;
    return n;
}

/// One seed of keys typed at several carets (one per line) and over boxes, with Undo and
/// Redo: "" when the pane followed the reference, else the first step that differed. The
/// keys: letters, a space, Tab, a wide character, one above U+FFFF and a combining mark, Enter
/// (in insert mode), Backspace and Delete at carets, saves. The reference types each key at
/// every row (over the row's columns, or in overwrite mode over the character at its caret, a
/// surrogate pair or a letter with its marks) as one step, the caret after it on every row;
/// Undo gives back what the pane showed before the key, Redo what it showed after, and only
/// the text saved reads unmodified. With virtual space allowed, carets stand past line ends
/// and boxes reach past them: a row there is filled with spaces up to its column first,
/// Backspace moves such a caret one column left and Delete joins the next line at the line's
/// end. With the typing aids on, an opening character types its pair at every caret (the
/// caret after the closer, over a box the row's text between them), a Tab typed as spaces
/// fills each row to its next tab stop, and auto-indent changes nothing at the rows; with
/// "UndoCharByChar" each key is a step as ever.
std::string RunRowsModel(uint32_t seed, int steps)
{
    CPaneSettingsGuard settings;
    CSeededGen gen(seed);
    g_HostSettings.m_bOverwrite = gen.Chance(30);
    CPaneDoc doc;
    CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
    info.m_bAutoIndent = 0;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    const bool virtualSpace = gen.Chance(40);
    info.m_bVirtualSpace = virtualSpace;
    const bool aids = gen.Chance(40);
    if (aids) {
        IndentRules(doc, gen.Int(0, 2));
        ClosePairs(doc);
        info.m_bInsertSpacesTab = gen.Chance(50) ? 1 : 0;
    }
    doc.GetEditState().m_bUndoCharByChar = gen.Chance(20);
    CRowsState now;
    const int count = gen.Int(3, 6);
    for (int i = 0; i < count; ++i)
        now.lines.push_back(std::u16string(size_t(gen.Int(1, 6)), char16_t(u'a' + i)));
    doc.Load(now.lines);
    CTestPaneView pane(doc);
    struct CStep {
        CRowsState before, after;
    };
    std::vector<CStep> undo, redo;
    std::string keys = g_HostSettings.m_bOverwrite ? " (overwrite)" : "";
    if (virtualSpace)
        keys += " (virtual space)";
    if (aids)
        keys += " (typing aids" + std::string(info.m_bInsertSpacesTab ? ", tabs as spaces)" : ")");
    if (doc.GetEditState().m_bUndoCharByChar)
        keys += " (undo character by character)";
    const auto fail = [&](int step, const std::string& why) {
        return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + why + ";" + keys;
    };
    // A key that changed the text: one step, from before to now.
    const auto made = [&](const CRowsState& before) {
        now.modified = true;
        undo.push_back({before, now});
        redo.clear();
    };
    bool placed = false;
    bool boxRows = false;
    for (int step = 0; step < steps; ++step) {
        const int r = gen.Int(0, 99);
        if (!placed || r < 18) {
            // New carets on two or three lines, or a box over columns every row holds. The
            // caret the last key left is noted first, as the mouse and the keys that place
            // carets note it.
            pane.view.NoteCaretAfterEdit();
            now.rows.clear();
            // (Joined lines may leave one line: carets then, a box needs two.)
            if (gen.Chance(50) || now.lines.size() < 2) {
                std::vector<CPointU> bottomFirst;
                for (int64_t y = int64_t(now.lines.size()) - 1; y >= 0; --y)
                    if (gen.Chance(50) || (y == 0 && bottomFirst.size() < 2)) {
                        std::vector<int64_t> stops = CaretStops(now.lines[size_t(y)]);
                        // (With virtual space, up to three columns past the line's end too.)
                        for (int64_t k = 1; virtualSpace && k <= 3; ++k)
                            stops.push_back(int64_t(now.lines[size_t(y)].size()) + k);
                        bottomFirst.push_back({stops[size_t(gen.Int64(0, int64_t(stops.size()) - 1))], y});
                    }
                CaretsAlone(pane, bottomFirst);
                for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it)
                    now.rows.push_back({it->y, it->x, it->x});
                keys += " carets";
                boxRows = false;
            } else {
                const int64_t y0 = gen.Int64(0, int64_t(now.lines.size()) - 2);
                const int64_t y1 = gen.Int64(y0 + 1, int64_t(now.lines.size()) - 1);
                // The columns every row holds as one-column characters; with virtual space a
                // row of such characters only also holds the columns past its end.
                int64_t shortest = INT64_MAX;
                for (int64_t y = y0; y <= y1; ++y) {
                    const std::u16string& line = now.lines[size_t(y)];
                    const int64_t head = NarrowHead(line);
                    shortest = std::min<int64_t>(shortest, virtualSpace && head == int64_t(line.size()) ? head + 3 : head);
                }
                const int64_t c0 = gen.Int64(0, shortest), c1 = gen.Int64(c0, shortest);
                pane.view.Deselect();
                SetStreamSelection(pane, {c0, y0}, {c1, y1});
                pane.data().m_bBox = 1;
                for (int64_t y = y0; y <= y1; ++y)
                    now.rows.push_back({y, c0, c1});
                keys += " box " + std::to_string(c0) + "-" + std::to_string(c1);
                boxRows = true;
            }
            placed = true;
            if (RowsShown(pane) != now.rows)
                return fail(step, "rows not placed");
            continue;
        }
        const bool carets = std::all_of(now.rows.begin(), now.rows.end(), [](const CRow& row) { return row.from == row.to; });
        if (r < 62) {
            static const uint32_t typed[] = {u'a', u'z', u' ', u'\t', 0x4E2D, 0x1F600, CombiningAcute, u'(', u'"', u'}'};
            const uint32_t ch = gen.Pick(typed);
            const char16_t closer = aids && IsOpener(ch) ? CloserOf(ch) : 0;
            // (A pair over a box in overwrite mode, and one of a box that reaches past line
            // ends, are not drawn.)
            if (closer && (g_HostSettings.m_bOverwrite || boxRows)) {
                keys += " (" + std::to_string(ch) + " skipped)";
                continue;
            }
            // (A Tab as spaces after a combining mark the rows typed is not drawn: the rows
            // measure such a line's columns as if each unit were one.)
            bool markBefore = false;
            for (const CRow& row : now.rows) {
                const std::u16string& line = now.lines[size_t(row.y)];
                markBefore = markBefore || std::any_of(line.begin(), line.begin() + std::min<int64_t>(row.from, int64_t(line.size())), IsCombining);
            }
            if (ch == u'\t' && info.m_bInsertSpacesTab && markBefore) {
                keys += " (Tab skipped)";
                continue;
            }
            keys += " " + std::to_string(ch);
            const CRowsState before = now;
            // A Tab as spaces reaches the next tab stop of its row's column.
            std::vector<int64_t> tabColumns;
            for (const CRow& row : now.rows)
                tabColumns.push_back(doc.LogicalToView({row.from, row.y}, false, true).x);
            if (ch == u'\t')
                pane.view.Tab(false);
            else
                pane.view.Type(ch);
            const int64_t tab = std::max(doc.GetConfigTabSpace(), 1);
            for (size_t i = 0; i < now.rows.size(); ++i) {
                CRow& row = now.rows[i];
                std::u16string& line = now.lines[size_t(row.y)];
                std::u16string units = UnitsOf(ch);
                if (ch == u'\t' && info.m_bInsertSpacesTab)
                    units = std::u16string(size_t(tab - tabColumns[i] % tab), u' ');
                const int64_t len = int64_t(line.size());
                int64_t from = std::min(row.from, len), to = std::min(row.to, len);
                if (to == from && g_HostSettings.m_bOverwrite && !closer)
                    to = NextStop(line, to);
                std::u16string inserted = std::u16string(size_t(std::max<int64_t>(row.from - len, 0)), u' ') + units;
                if (closer)
                    inserted += line.substr(size_t(from), size_t(to - from)) + closer;
                line.replace(size_t(from), size_t(to - from), inserted);
                row.from = row.to = from + int64_t(inserted.size());
            }
            made(before);
        } else if (r < 68) {
            // Enter at every row (insert mode): each line broken there, the rows below moving
            // down, each caret at the start of its new line.
            if (g_HostSettings.m_bOverwrite) {
                keys += " (Enter skipped)";
                continue;
            }
            keys += " Enter";
            const CRowsState before = now;
            pane.view.Type(u'\r');
            int64_t added = 0;
            for (CRow& row : now.rows) {
                row.y += added;
                std::u16string& line = now.lines[size_t(row.y)];
                const int64_t len = int64_t(line.size());
                const int64_t from = std::min(row.from, len), to = std::min(row.to, len);
                std::u16string head = line.substr(0, size_t(from)) + std::u16string(size_t(std::max<int64_t>(row.from - len, 0)), u' ');
                std::u16string tail = line.substr(size_t(to));
                line = head;
                now.lines.insert(now.lines.begin() + row.y + 1, tail);
                ++added;
                row = {row.y + 1, 0, 0};
            }
            made(before);
        } else if (r < 76) {
            // Backspace or Delete at carets (one per line): past a line's end Backspace only
            // steps left; Delete there, or at the end, joins the next line at the line's end;
            // at column 0 Backspace joins the line to the one above. (Not drawn where a join
            // would bring two rows onto one line, nor over boxes.)
            const bool del = r >= 72;
            if (!carets || boxRows) {
                keys += " (key skipped)";
                continue;
            }
            bool blocked = false;
            for (size_t i = 0; i < now.rows.size(); ++i) {
                const CRow& row = now.rows[i];
                const int64_t len = int64_t(now.lines[size_t(row.y)].size());
                if (!del && row.from == 0 && row.y > 0 && i > 0 && now.rows[i - 1].y == row.y - 1)
                    blocked = true;
                if (del && row.from >= len && i + 1 < now.rows.size() && now.rows[i + 1].y == row.y + 1)
                    blocked = true;
            }
            if (blocked) {
                keys += " (key skipped)";
                continue;
            }
            keys += del ? " Delete" : " Back";
            const CRowsState before = now;
            pane.view.Key(del ? ov::ID_DELETE : ov::ID_BACK);
            bool changed = false;
            int64_t removed = 0;
            for (CRow& row : now.rows) {
                row.y -= removed;
                std::u16string& line = now.lines[size_t(row.y)];
                const int64_t len = int64_t(line.size());
                int64_t x = row.from;
                if (!del && x > len) {
                    --x;
                } else if (!del && x > 0) {
                    const int64_t at = PrevStop(line, x);
                    line.erase(size_t(at), size_t(x - at));
                    x = at;
                    changed = true;
                } else if (!del && row.y > 0) {
                    std::u16string& above = now.lines[size_t(row.y - 1)];
                    x = int64_t(above.size());
                    above += line;
                    now.lines.erase(now.lines.begin() + row.y);
                    --row.y;
                    ++removed;
                    changed = true;
                } else if (del && x < len) {
                    line.erase(size_t(x), size_t(NextStop(line, x) - x));
                    changed = true;
                } else if (del && row.y + 1 < int64_t(now.lines.size())) {
                    x = len;
                    line += now.lines[size_t(row.y + 1)];
                    now.lines.erase(now.lines.begin() + row.y + 1);
                    ++removed;
                    changed = true;
                }
                row.from = row.to = x;
            }
            if (changed)
                made(before);
        } else if (r < 80) {
            // A save: the text saved reads unmodified, here and where Undo or Redo reach it.
            keys += " Save";
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.SetHistoryFlagModified();
            doc.SetModifiedFlag(false);
            for (std::vector<CStep>* list : {&undo, &redo})
                for (CStep& taken : *list)
                    taken.before.modified = taken.after.modified = true;
            now.modified = false;
            if (!undo.empty())
                undo.back().after.modified = false;
            if (!redo.empty())
                redo.back().before.modified = false;
        } else {
            const bool again = r >= 92;
            keys += again ? " Redo" : " Undo";
            std::vector<CStep>& from = again ? redo : undo;
            const int offered = pane.view.UndoRedo(again);
            if (from.empty()) {
                if (offered == 1)
                    return fail(step, "replayed a step not offered");
                continue;
            }
            if (offered != 1)
                return fail(step, "not replayed");
            const CStep taken = from.back();
            from.pop_back();
            (again ? undo : redo).push_back(taken);
            now = again ? taken.after : taken.before;
            boxRows = false;
        }
        const CRowsState got = RowsStateOf(doc, pane);
        // (A replay that gives a box back shows its rows as the box.)
        if (pane.data().m_bBox && !pane.data().m_pSelArray)
            boxRows = true;
        const int64_t undoSteps = StepsOffered(doc, false), redoSteps = StepsOffered(doc, true);
        if (!(got == now) || undoSteps != int64_t(undo.size()) || redoSteps != int64_t(redo.size()))
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ":" + keys + "\n    got  " +
                   RowsText(got) + " undo " + std::to_string(undoSteps) + " redo " + std::to_string(redoSteps) +
                   "\n    want " + RowsText(now) + " undo " + std::to_string(undo.size()) + " redo " +
                   std::to_string(redo.size());
    }
    return "";
}

/// The keys of the virtual-space model.
enum class EVsKey { Char, Enter, Back, Delete, Left, Right, ShiftLeft, ShiftRight, Up, Down, Home, End, Click, Undo, Redo, Save };

std::string VsKeyName(EVsKey k)
{
    static const char* const names[] = {"char",  "Enter", "Back", "Delete", "Left", "Right", "Shift+Left", "Shift+Right",
                                        "Up",    "Down",  "Home", "End",    "click", "Undo", "Redo",       "Save"};
    return names[size_t(k)];
}

/// One seed of keys with virtual space allowed: "" when the pane followed the reference at
/// every step, else the first step that differed. The lines hold one-column characters only
/// (letters and spaces), so a column is a character index and a place past a line's end is
/// a column there. The caret goes past a line's end by a click beyond it, by Right at the
/// end, and by Up and Down from a longer line (the remembered column stays); Left steps back
/// one column there, Home and End go to the line's start and end. A character typed there
/// fills the gap with spaces first (in insert and overwrite mode), and its step opens with
/// the caret, so that Undo gives the caret back past the line's end; Enter there breaks the
/// line at its end (in overwrite mode it goes to the row below, keeping the column, and
/// breaks the last row); Backspace there deletes nothing and moves one column left; Delete
/// there joins the next line at the line's end (on the last line nothing happens). Undo,
/// Redo and saves as in the typing model.
std::string RunVirtualSpaceModel(uint32_t seed, int steps)
{
    CPaneSettingsGuard settings;
    CSeededGen gen(seed);
    g_HostSettings.m_bOverwrite = gen.Chance(25);
    CPaneDoc doc;
    const bool byChar = gen.Chance(20);
    doc.GetEditState().m_bUndoCharByChar = byChar;
    CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
    info.m_bAutoIndent = 0;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    info.m_bVirtualSpace = true;
    std::vector<std::u16string> texts;
    static const std::u16string pieces[] = {u"ab", u"", u"a b", u"  ", u"abab"};
    const int count = gen.Int(2, 5);
    for (int i = 0; i < count; ++i)
        texts.push_back(gen.Pick(pieces) + gen.Pick(pieces));
    doc.Load(texts);
    std::vector<CRefLine> lines;
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool last = i + 1 == texts.size();
        const uint8_t end = last ? uint8_t(LineEndNone) : gen.Chance(30) ? uint8_t(LineEndCrLf) : uint8_t(LineEndLf);
        if (!last)
            doc.GetStrLine(int64_t(i))->SetLineEnd(end);
        lines.push_back({texts[i], end});
    }
    CTestPaneView pane(doc);
    CTypingRef ref(lines);
    uint8_t defaultEnd = doc.m_byDefReturnType;
    const uint8_t configEnd = info.m_nCrLfNew;
    // The remembered column of Up and Down: each other move, key and replay sets it to the
    // caret's column.
    int64_t remembered = 0;
    // The end of a typing run left open by a click away from it.
    std::optional<CPointU> dormant;
    std::string keys = g_HostSettings.m_bOverwrite ? " (overwrite)" : "";
    if (byChar)
        keys += " (undo character by character)";
    for (int step = 0; step < steps; ++step) {
        const int r = gen.Int(0, 99);
        const EVsKey key = r < 22 ? EVsKey::Char : r < 27 ? EVsKey::Enter : r < 33 ? EVsKey::Back
                         : r < 39 ? EVsKey::Delete : r < 44 ? EVsKey::Left : r < 50 ? EVsKey::Right
                         : r < 53 ? EVsKey::ShiftLeft : r < 56 ? EVsKey::ShiftRight : r < 61 ? EVsKey::Up
                         : r < 66 ? EVsKey::Down : r < 68 ? EVsKey::Home : r < 71 ? EVsKey::End
                         : r < 81 ? EVsKey::Click : r < 89 ? EVsKey::Undo : r < 97 ? EVsKey::Redo : EVsKey::Save;
        const CRefState& now = ref.Now();
        const CPointU caret = now.caret;
        const int64_t len = int64_t(now.lines[size_t(caret.y)].text.size());
        const int64_t lineCount = int64_t(now.lines.size());
        const bool lastLine = caret.y + 1 == lineCount;
        const bool overwrite = g_HostSettings.m_bOverwrite != 0;
        keys += " " + VsKeyName(key);
        const int64_t stepsBefore = ref.UndoSteps();
        bool typesBreak = false, deletesBreak = false, endKnown = true;
        const uint8_t joinEnd = CTypingRef::DefaultEndOfJoin(now, configEnd);
        // (The selections of this model lie in the text: the Shift keys select only there,
        // and the keys that collapse a selection in ways of their own are not drawn over one.)
        const bool selection = now.sel;
        // Every key but a click, a character and an Undo or Redo with nothing offered ends
        // an open run for good (a character typed elsewhere ends it too, one stepping over
        // the same character moves on).
        bool keepsRun = key == EVsKey::Click || key == EVsKey::Char;
        switch (key) {
        case EVsKey::Char: {
            static const char16_t typed[] = {u'a', u'b', u' '};
            const char16_t ch = gen.Pick(typed);
            keys += std::string(" ") + char(ch);
            // Typed over a selection holding it (in insert mode), or in overwrite mode over the
            // same character, it changes nothing: the caret goes past it, and no step is made.
            if (!overwrite && selection && SelectionHolds(now, std::u16string(1, ch))) {
                pane.view.Type(ch);
                CPointU top, bottom;
                TopBottom(now, top, bottom);
                ref.MoveTo(bottom, false);
                break;
            }
            if (overwrite && !selection && caret.x < len && now.lines[size_t(caret.y)].text[size_t(caret.x)] == ch) {
                pane.view.Type(ch);
                if (ref.Run() == ERun::Open)
                    dormant = caret;
                ref.MoveTo({caret.x + 1, caret.y}, false);
                break;
            }
            pane.view.Type(ch);
            // Typed where a run left open ended, it goes on in that run. Past the line's end
            // a new step opens (the caret first); over a selection too.
            if (dormant && PosEqual(*dormant, caret) && !selection)
                ref.Reopen();
            if (selection || caret.x > len)
                ref.EndRun();
            dormant.reset();
            deletesBreak = SelectsBreak(now);
            ref.Edit(!byChar, [&](CRefState& s) {
                DeleteSelection(s, defaultEnd, configEnd);
                std::u16string& text = s.lines[size_t(s.caret.y)].text;
                if (s.caret.x > int64_t(text.size()))
                    text.append(size_t(s.caret.x - int64_t(text.size())), u' ');
                // (In overwrite mode over a selection, the character after it goes too.)
                if (overwrite && s.caret.x < int64_t(text.size()))
                    text[size_t(s.caret.x)] = ch;
                else
                    text.insert(size_t(s.caret.x), 1, ch);
                ++s.caret.x;
            });
            break;
        }
        case EVsKey::Enter:
            if (selection) {
                keys += " (skipped)";
                continue;
            }
            pane.view.Type(u'\r');
            if (overwrite && !lastLine) {
                // Enter in overwrite mode goes to the row below at the caret's column (a move
                // that leaves a typing run open, as a click does).
                if (ref.Run() == ERun::Open)
                    dormant = caret;
                keepsRun = true;
                ref.MoveTo({caret.x, caret.y + 1}, false);
                break;
            }
            typesBreak = true;
            ref.Edit(false, [&](CRefState& s) {
                s.caret.x = std::min<int64_t>(s.caret.x, int64_t(s.lines[size_t(s.caret.y)].text.size()));
                Split(s, ReadEnd(s, s.caret.y, defaultEnd));
            });
            break;
        case EVsKey::Back:
            pane.view.Key(ov::ID_BACK);
            if (selection) {
                deletesBreak = SelectsBreak(now);
                ref.Edit(false, [&](CRefState& s) { DeleteSelection(s, defaultEnd, configEnd); });
            } else if (caret.x > len) {
                ref.MoveTo({caret.x - 1, caret.y}, false);
            } else if (caret.x > 0) {
                ref.Edit(false, [&](CRefState& s) {
                    s.lines[size_t(s.caret.y)].text.erase(size_t(s.caret.x - 1), 1);
                    --s.caret.x;
                });
            } else if (caret.y > 0) {
                deletesBreak = true;
                defaultEnd = joinEnd;
                ref.Edit(false, [&](CRefState& s) {
                    CRefLine& above = s.lines[size_t(s.caret.y - 1)];
                    s.caret = {int64_t(above.text.size()), s.caret.y - 1};
                    above.text += s.lines[size_t(s.caret.y + 1)].text;
                    above.end = s.lines[size_t(s.caret.y + 1)].end;
                    s.lines.erase(s.lines.begin() + s.caret.y + 1);
                });
            } else {
                ref.EndRun();
            }
            break;
        case EVsKey::Delete:
            pane.view.Key(ov::ID_DELETE);
            if (selection) {
                deletesBreak = SelectsBreak(now);
                ref.Edit(false, [&](CRefState& s) { DeleteSelection(s, defaultEnd, configEnd); });
            } else if (caret.x < len) {
                ref.Edit(false, [&](CRefState& s) { s.lines[size_t(s.caret.y)].text.erase(size_t(s.caret.x), 1); });
            } else if (!lastLine) {
                // The next line joins at the line's end, where the caret goes.
                deletesBreak = true;
                defaultEnd = joinEnd;
                ref.Edit(false, [&](CRefState& s) {
                    CRefLine& line = s.lines[size_t(s.caret.y)];
                    s.caret.x = int64_t(line.text.size());
                    line.text += s.lines[size_t(s.caret.y + 1)].text;
                    line.end = s.lines[size_t(s.caret.y + 1)].end;
                    s.lines.erase(s.lines.begin() + s.caret.y + 1);
                });
            } else {
                ref.EndRun();
            }
            break;
        case EVsKey::Left:
        case EVsKey::Right:
        case EVsKey::Home:
        case EVsKey::End: {
            CPointU top = caret, bottom = caret;
            if (selection)
                TopBottom(now, top, bottom);
            CPointU to = caret;
            if (key == EVsKey::Left) {
                pane.view.Key(ov::ID_LEFT);
                to = selection ? top
                     : caret.x > 0 ? CPointU{caret.x - 1, caret.y}
                     : caret.y > 0 ? CPointU{int64_t(now.lines[size_t(caret.y - 1)].text.size()), caret.y - 1}
                                   : caret;
            } else if (key == EVsKey::Right) {
                pane.view.Key(ov::ID_RIGHT);
                to = selection ? bottom : CPointU{caret.x + 1, caret.y};
            } else if (key == EVsKey::Home) {
                pane.view.Key(ov::ID_HOME);
                to = {0, top.y};
            } else {
                pane.view.Key(ov::ID_END);
                to = {int64_t(now.lines[size_t(bottom.y)].text.size()), bottom.y};
            }
            ref.MoveTo(to, false);
            break;
        }
        case EVsKey::ShiftLeft:
        case EVsKey::ShiftRight: {
            const bool right = key == EVsKey::ShiftRight;
            // Only inside the text: a selection reaching past a line's end is not drawn.
            if (right ? caret.x >= len : (caret.x > len || caret.x == 0)) {
                keys += " (skipped)";
                continue;
            }
            pane.view.Key(right ? ov::ID_SHIFT_RIGHT : ov::ID_SHIFT_LEFT);
            ref.MoveTo({caret.x + (right ? 1 : -1), caret.y}, true);
            break;
        }
        case EVsKey::Up:
        case EVsKey::Down: {
            const int64_t to = caret.y + (key == EVsKey::Up ? -1 : 1);
            if (selection || to < 0 || to >= lineCount) {
                keys += " (skipped)";
                continue;
            }
            pane.view.Key(key == EVsKey::Up ? ov::ID_UP : ov::ID_DOWN);
            ref.MoveTo({remembered, to}, false);
            break;
        }
        case EVsKey::Click: {
            const int64_t y = gen.Int64(0, lineCount - 1);
            int64_t x = gen.Int64(0, int64_t(now.lines[size_t(y)].text.size()) + 4);
            // A click leaves a typing run open: the next character typed where it ended goes
            // on in it.
            if (ref.Run() == ERun::Open)
                dormant = caret;
            keys += " " + PosText({x, y});
            pane.view.ClickAt({x, y}, false, false);
            // (A click at the caret itself leaves an open run open.)
            if (selection || !PosEqual(caret, {x, y}))
                ref.MoveTo({x, y}, false);
            break;
        }
        case EVsKey::Save:
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.SetHistoryFlagModified();
            doc.SetModifiedFlag(false);
            ref.Save();
            break;
        case EVsKey::Undo:
        case EVsKey::Redo: {
            const bool redo = key == EVsKey::Redo;
            const bool offered = (redo ? ref.RedoSteps() : ref.UndoSteps()) > 0;
            if (pane.view.UndoRedo(redo) != 1 && offered)
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": no " +
                       (redo ? "redo;" : "undo;") + keys;
            keepsRun = !offered;
            uint8_t end = defaultEnd;
            endKnown = ref.DefaultEndAfterReplay(redo, configEnd, end);
            defaultEnd = endKnown ? end : doc.m_byDefReturnType;
            ref.Replay(redo);
            break;
        }
        }
        if (!keepsRun)
            dormant.reset();
        if (key == EVsKey::Char || key == EVsKey::Enter || key == EVsKey::Back || key == EVsKey::Delete)
            ref.NoteBreaks(typesBreak, deletesBreak, ref.UndoSteps() - stepsBefore);
        if (deletesBreak && key == EVsKey::Char)
            defaultEnd = joinEnd;
        if (key != EVsKey::Up && key != EVsKey::Down && key != EVsKey::Save)
            remembered = ref.Now().caret.x;
        if (endKnown && doc.m_byDefReturnType != defaultEnd)
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": the default line end is " +
                   std::to_string(doc.m_byDefReturnType) + ", not " + std::to_string(defaultEnd) + ";" + keys;
        CLinesSeen want;
        Seen(ref.Now(), ref.UndoSteps(), ref.RedoSteps(), want, pane);
        const CLinesSeen got = LinesSeenOf(doc, pane);
        if (!SameSeen(got, want))
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ":" + keys + Differ(got, want);
    }
    return "";
}

int SeedCount()
{
    const char* env = std::getenv("OV_TYPING_MODEL_SEEDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200;
}

TEST(TypingModel, RandomKeysWithUndoAndRedoFollowTheReference)
{
    const int seeds = SeedCount();
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::string failure = RunTypingModel(uint32_t(seed) * 7919u, 300, false);
        ASSERT_EQ(failure, "");
    }
}

// With the typing aids on, each key's step is whole: Undo gives back exactly what the pane
// showed before the key (text, caret, selection, modified flag, the steps offered) and Redo
// what it showed after, over auto-indent, re-indenting keys, closed pairs, tabs as spaces and
// overwrite mode.
TEST(TypingModel, KeysWithTheTypingAidsAreWholeStepsForUndoAndRedo)
{
    const int seeds = SeedCount();
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::string failure = RunTypingModel(uint32_t(seed) * 104729u, 300, true);
        ASSERT_EQ(failure, "");
    }
}

// Keys typed at several carets and over boxes (in insert or overwrite mode) are one step
// each, typed at every row; Undo gives back the text, the rows and the modified flag as they
// were before the key, Redo as the key left them.
TEST(TypingModel, KeysAtSeveralCaretsAndOverBoxesAreStepsUndoAndRedoGiveBack)
{
    const int seeds = SeedCount();
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::string failure = RunRowsModel(uint32_t(seed) * 6271u, 120);
        ASSERT_EQ(failure, "");
    }
}

// With virtual space allowed, each key leaves what the reference predicts (text, caret and
// selection, modified flag, the steps Undo and Redo offer): typing past a line's end fills the
// gap with spaces, Backspace there moves left, Delete joins at the line's end, and Undo and
// Redo put the caret back past the end where it stood.
TEST(TypingModel, KeysInVirtualSpaceFollowTheReference)
{
    const int seeds = SeedCount();
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::string failure = RunVirtualSpaceModel(uint32_t(seed) * 15485863u, 300);
        ASSERT_EQ(failure, "");
    }
}

}  // namespace
