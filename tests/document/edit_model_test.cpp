// A randomized model check of editing and undo on every line storage, on the document
// object itself and on the core's test double: typed characters, inserted strings, range
// deletions, backspaces, tab conversions, comments, bookmarks, undo and redo to random
// depths and saves, against a plain text with its line ends.
// OV_MODEL_SEEDS and OV_MODEL_OPS raise the run; a failure prints seed, storage and log.

#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using EStorage = EDocStorage;

// An unset variable, text that is not a number, zero and negative values all give the fallback, so
// a count of 0 cannot be asked for through the environment.
int64_t EnvCount(const char* name, int64_t fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoll(value) > 0 ? std::atoll(value) : fallback;
}

/// The reference: the whole text with its line ends, split into lines on demand.
struct CModelLine {
    std::u16string text;
    std::u16string end;
};

// The result has at least one line, even for an empty text, and a text that ends in a break gets
// an empty last line: "a\r\nb\r" gives "a", "b" and "". The last line's end stays empty.
std::vector<CModelLine> SplitModel(const std::u16string& flat)
{
    std::vector<CModelLine> lines(1);
    for (size_t i = 0; i < flat.size(); ++i) {
        const char16_t c = flat[i];
        if (c != u'\r' && c != u'\n') {
            lines.back().text += c;
            continue;
        }
        // CR LF counts as one end, and the second unit is skipped below. A CR at the very end of
        // the text has no unit after it and is a lone CR.
        const bool crlf = c == u'\r' && i + 1 < flat.size() && flat[i + 1] == u'\n';
        lines.back().end = crlf ? u"\r\n" : std::u16string(1, c);
        i += crlf ? 1 : 0;
        lines.emplace_back();
    }
    return lines;
}

/// The document's own lines over the model's text (positions are the document's, which
/// may keep a lone CR line before an empty LF line where the text reads CR LF).
std::vector<CModelLine> DocLines(CDocCore& doc, const std::u16string& flat)
{
    // The kind returned by GetLineEnd is the index, so the order of these entries has to follow
    // the values of the line end kinds.
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::vector<CModelLine> lines;
    size_t at = 0;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const size_t len = size_t(doc.GetLineLength(y, true));
        // The last line's end is not text (an insertion there may give it the reported kind).
        const bool last = y + 1 == doc.GetLineCount();
        // Lengths and ends come from the document, the characters from the model. If the document
        // holds more than the model, the start is cut to the model's size, since substr throws for
        // a start past the end; the surplus lines then come out empty or short.
        CModelLine line{flat.substr(std::min(at, flat.size()), len), last ? u"" : Ends[doc.RecordAt(y)->GetLineEnd()]};
        at += len + line.end.size();
        lines.push_back(line);
    }
    return lines;
}

int64_t OffsetOf(const std::vector<CModelLine>& lines, CPointU pos)
{
    int64_t off = 0;
    for (int64_t y = 0; y < pos.y; ++y)
        off += int64_t(lines[size_t(y)].text.size() + lines[size_t(y)].end.size());
    return off + pos.x;
}

/// Lines a reader of the text sees: a CR line followed by an empty LF line is one CR LF.
size_t ReadLineCount(const std::vector<CModelLine>& lines)
{
    // Example: a line "a" ending in CR, an empty line ending in LF and a line "b" are three lines
    // in the document but read as two.
    size_t n = lines.size();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].end == u"\r" && lines[i + 1].text.empty() && lines[i + 1].end == u"\n")
            --n;
    }
    return n;
}

std::string Hex(const std::u16string& s)
{
    // Printable ASCII stays readable, and anything else, the backslash included, is written as a
    // hex escape, so tabs, breaks and surrogate halves can be told apart in a report. The number
    // base is set back after each escape.
    std::ostringstream out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'\\')
            out << char(c);
        else
            out << "\\u" << std::hex << int(c) << std::dec;
    }
    return out.str();
}

std::string Pos(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

/// One run: the document, the model and the history of the model's snapshots.
class CModelRun {
public:
    /// basic: the run edits a CBasicDoc, else the core's test double.
    CModelRun(uint64_t seed, EStorage storage, const CConfigCore& config, bool loneCr, bool basic)
        : m_rng(seed), m_storage(storage), m_bLoneCr(loneCr),
          m_pDoc(basic ? std::unique_ptr<CDocCore>(new CBasicDoc(&config, nullptr))
                       : std::unique_ptr<CDocCore>(new CTestDoc)),
          m_doc(*m_pDoc)
    {
        // The test double is built without a configuration. Setting it here gives both kinds of
        // document the same settings.
        m_doc.m_pConfig = &config;
    }

    /// Runs ops steps; false with the report filled at the first mismatch.
    bool Run(int64_t ops, std::string& report);

private:
    std::u16string RandomText(int n, bool breaks);
    bool Open();
    CPointU RandomPos(bool insideBreak);
    void Step();
    void Type();
    void InsertString();
    void DeleteRange();
    void BackSpace();
    void Tabify();
    void Comment();
    void Bookmark();
    void Undo(bool redo);
    void Save();
    /// Notes an edit that changed the text: a new step, or a change of the open one.
    void Edited(const std::u16string& before, bool newGroup);
    bool Check(std::string& why);
    // The argument must be greater than 0, as it is the divisor; the result lies in 0 to n - 1.
    // All choices come from this one generator, so a seed repeats the same run as long as the
    // number and order of draws stay the same.
    int64_t Rand(int64_t n) { return int64_t(m_rng() % uint64_t(n)); }

    std::mt19937_64 m_rng;
    EStorage m_storage;
    /// Lone CRs in the texts and positions between CR and LF.
    bool m_bLoneCr;
    // Declared before the reference that follows: members are initialized in the order of their
    // declaration, and the reference is bound to the object held here.
    std::unique_ptr<CDocCore> m_pDoc;
    CDocCore& m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    // The model itself: the text the document must hold after each step.
    std::u16string m_flat;
    std::vector<std::u16string> m_undo;  // text before each step
    // Texts that redo returns to, the next one at the back. Any edit that changes the text clears
    // the list.
    std::vector<std::u16string> m_redo;
    int64_t m_nSaved = 0;               // undo depth of the saved text, -1 unreachable
    // What the document's modified flag must be; Check compares the two after every step.
    bool m_bModified = false;
    bool m_bRunOpen = false;             // a typing run is open at m_ptRun
    CPointU m_ptRun;
    CPointU m_ptCaret;
    std::vector<std::string> m_log;
};

// The count is the number of draws, not of units: a surrogate pair, "//" and CR LF each add two.
std::u16string CModelRun::RandomText(int n, bool breaks)
{
    static const char16_t Units[] = u"ab xyz\t  ";
    std::u16string s;
    for (int i = 0; i < n; ++i) {
        // The draws 11 to 13 are the line breaks, so the smaller range leaves them out. A lone CR
        // appears only in runs that allow it; in the others that draw gives CR LF.
        const int64_t r = Rand(breaks ? 14 : 11);
        if (r < 8)
            s += Units[Rand(9)];
        else if (r == 8)
            s += u"\u3042";
        else if (r == 9)
            s += u"\U0001F600";
        else if (r == 10)
            s += u"//";
        else if (r == 11)
            s += u"\r\n";
        else if (r == 12)
            s += u'\n';
        else
            s += m_bLoneCr ? u"\r" : u"\r\n";
    }
    return s;
}

bool CModelRun::Open()
{
    // Up to 59 draws; 0 draws start the run on an empty document.
    m_flat = RandomText(int(Rand(60)), true);
    return FillDocument(m_doc, m_storage, m_flat, m_file);
}

CPointU CModelRun::RandomPos(bool insideBreak)
{
    const std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    const int64_t y = Rand(int64_t(lines.size()));
    const CModelLine& line = lines[size_t(y)];
    // One more than the length, so that the position after the last character can be drawn too.
    int64_t x = Rand(int64_t(line.text.size()) + 1);
    // In one of four cases on a CR LF line the position is set one past the text, between the two
    // units of the break. Otherwise a position in front of a low surrogate moves back by one, so
    // that no edit cuts a pair in half.
    if (insideBreak && m_bLoneCr && line.end == u"\r\n" && Rand(4) == 0)
        x = int64_t(line.text.size()) + 1;
    else if (x > 0 && x < int64_t(line.text.size()) && line.text[size_t(x)] >= 0xDC00 && line.text[size_t(x)] <= 0xDFFF)
        --x;
    return {x, y};
}

void CModelRun::Edited(const std::u16string& before, bool newGroup)
{
    // An edit that left the text as it was must not count as a step. If the document records one
    // anyway, a later undo finds one more step than the model has, and the run fails.
    if (m_flat == before)
        return;
    const int64_t depth = int64_t(m_undo.size());
    if (newGroup || depth == 0) {
        // The saved text lay among the undone steps that this edit throws away. Saved at depth 3,
        // undone to 1 and edited, it can no longer be reached; saved at depth 1 it can, by undoing
        // the new step.
        if (m_nSaved > depth)
            m_nSaved = -1;
        m_redo.clear();
        m_undo.push_back(before);
    } else {
        // The edit joins the open step, so the text at this depth is replaced and a save made
        // there is lost. Nothing is pushed: the snapshot from before the step is still the one
        // that undo returns to.
        if (m_nSaved >= depth)
            m_nSaved = -1;
        m_redo.clear();
    }
    m_bModified = true;
}

/// Closes a pending typing run and sets the group start of the next command.
void CloseRun(CDocCore& doc, bool& runOpen)
{
    // Commands that build on the text or the history call this first, so that typing still held
    // back is recorded before they add, replay or mark a step.
    doc.GetMacroRecorder()->FinishInsert(true);
    runOpen = false;
}

void CModelRun::Type()
{
    // Three times out of four an open run goes on where it stopped. The other draw may hit the
    // same place by chance, which the document would see as the same run, so the next line
    // compares positions instead of keeping the choice.
    CPointU pos = m_bRunOpen && Rand(4) != 0 ? m_ptRun : RandomPos(true);
    const bool contiguous = m_bRunOpen && pos.x == m_ptRun.x && pos.y == m_ptRun.y;
    // Typed between a CR and its LF, a character is a step of its own.
    const bool insideBreak = pos.x > m_doc.GetLineLength(pos.y, true);
    const int64_t r = Rand(10);
    std::u16string unit = r == 0 ? u"\n" : r == 1 ? u"\t" : r == 2 ? u"\U0001F600" : r == 3 ? u"\u3042" : u"q";
    m_log.push_back("type " + Hex(unit) + " at " + Pos(pos));
    const std::u16string before = m_flat;
    const std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    const int64_t off = OffsetOf(lines, pos);
    // A new group is asked for before every character, typed in a run or not. Joining the
    // characters of a run into one step is left to the document, and the model expects it just for
    // contiguous ones.
    m_doc.GetEditState().m_bNewUndoGroup = true;
    if (unit == u"\n") {
        // The line break goes into the model as CR LF, matching the line end kind passed to the
        // document. It is a step of its own and ends the run, so the next character starts another
        // step.
        m_flat.insert(size_t(off), u"\r\n");
        m_ptCaret = m_doc.InsertCharLogical(pos, u'\n', LineEndCrLf, true);
        m_bRunOpen = false;
        Edited(before, true);
        return;
    }
    uint32_t ch = unit[0];
    // Puts the code point together from its two units, since the document takes a whole character:
    // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit.size() == 2)
        ch = 0x10000u + ((uint32_t(unit[0]) - 0xD800) << 10) + (uint32_t(unit[1]) - 0xDC00);
    m_flat.insert(size_t(off), unit);
    m_ptCaret = m_doc.InsertCharLogical(pos, ch, 0xFF, true);
    Edited(before, !contiguous);
    m_bRunOpen = !insideBreak;
    // The run goes on from the caret the document returned, not from one worked out here, so a
    // wrong caret makes the next character a new test position within the same run.
    m_ptRun = m_ptCaret;
}

void CModelRun::InsertString()
{
    CloseRun(m_doc, m_bRunOpen);
    const CPointU pos = RandomPos(true);
    const std::u16string text = RandomText(int(1 + Rand(12)), true);
    // One insertion in five is asked to join the step before it. With an empty undo list there is
    // no step to join, so a new group is forced.
    const bool group = Rand(5) != 0 || m_undo.empty();
    m_log.push_back("insert " + Hex(text) + " at " + Pos(pos) + (group ? "" : " (same group)"));
    const std::u16string before = m_flat;
    m_flat.insert(size_t(OffsetOf(DocLines(m_doc, m_flat), pos)), text);
    m_doc.GetEditState().m_bNewUndoGroup = group;
    CPointU at = pos;
    m_doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    // String insertions, deletions, backspaces and comments have the modified flag set from here,
    // and only if the text changed, in line with what Edited notes for the model.
    if (m_flat != before)
        m_doc.SetModifiedFlag(true);
    Edited(before, group);
}

void CModelRun::DeleteRange()
{
    CloseRun(m_doc, m_bRunOpen);
    CPointU a = RandomPos(true), b = RandomPos(true);
    // The deletion takes its start before its end, so the two random positions are put in order.
    // Equal positions are kept: they delete nothing and must not make a step.
    if (b.y < a.y || (b.y == a.y && b.x < a.x))
        std::swap(a, b);
    const bool group = Rand(5) != 0 || m_undo.empty();
    m_log.push_back("delete " + Pos(a) + " " + Pos(b) + (group ? "" : " (same group)"));
    const std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    const std::u16string before = m_flat;
    // Both offsets are taken from the lines as they were before the erase. Either one may lie
    // between a CR and its LF, in which case only half of the break goes.
    const int64_t from = OffsetOf(lines, a), to = OffsetOf(lines, b);
    m_flat.erase(size_t(from), size_t(to - from));
    m_doc.GetEditState().m_bNewUndoGroup = group;
    m_doc.DeleteStringLogical(a, b, false, 0, true);
    if (m_flat != before)
        m_doc.SetModifiedFlag(true);
    Edited(before, group);
}

void CModelRun::BackSpace()
{
    CloseRun(m_doc, m_bRunOpen);
    // Positions between CR and LF are left out here, so the expected count below has just two
    // cases: within a line, or at its start.
    const CPointU pos = RandomPos(false);
    m_log.push_back("backspace at " + Pos(pos));
    const std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    const std::u16string before = m_flat;
    const int64_t off = OffsetOf(lines, pos);
    int64_t n = 0;
    if (pos.x > 0) {
        const std::u16string& t = lines[size_t(pos.y)].text;
        // A backspace takes a whole surrogate pair, two units, and otherwise one. At the start of
        // a line it takes the end of the line before it, two units for CR LF and one for a lone CR
        // or LF; at the start of the document it takes nothing.
        n = pos.x >= 2 && t[size_t(pos.x - 1)] >= 0xDC00 && t[size_t(pos.x - 1)] <= 0xDFFF ? 2 : 1;
    } else if (pos.y > 0) {
        n = int64_t(lines[size_t(pos.y - 1)].end.size());
    }
    m_flat.erase(size_t(off - n), size_t(n));
    m_doc.GetEditState().m_bNewUndoGroup = true;
    m_doc.BackSpaceLogical(pos, true);
    if (m_flat != before)
        m_doc.SetModifiedFlag(true);
    Edited(before, true);
}

void CModelRun::Tabify()
{
    CloseRun(m_doc, m_bRunOpen);
    std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    const int64_t first = Rand(int64_t(lines.size()));
    // The end is exclusive and at least one past the first line, so the range is never empty and
    // may take in the last line.
    const int64_t end = first + 1 + Rand(int64_t(lines.size()) - first);
    const bool toTabs = Rand(2) == 0;
    m_log.push_back(std::string(toTabs ? "spaces to tabs " : "tabs to spaces ") + std::to_string(first) + ".." +
                    std::to_string(end));
    const std::u16string before = m_flat;
    for (int64_t y = first; y < end; ++y) {
        std::u16string& t = lines[size_t(y)].text;
        // The expected text comes from the document's own conversion of a single string. What the
        // step checks is therefore the range of lines, the storage and the history, not the rule
        // by which tabs and spaces are exchanged.
        if (toTabs)
            m_doc.SpaceToTabRef(t);
        else
            m_doc.TabToSpaceRef(0, t);
    }
    m_flat.clear();
    for (const CModelLine& line : lines)
        m_flat += line.text + line.end;
    m_doc.GetEditState().m_bNewUndoGroup = true;
    // The modified flag is not set from here after the conversion, so Check requires the call
    // itself to have set it when the text changed.
    m_doc.TabifySelLogical(first, end, toTabs);
    Edited(before, true);
}

void CModelRun::Comment()
{
    CloseRun(m_doc, m_bRunOpen);
    std::vector<CModelLine> lines = DocLines(m_doc, m_flat);
    if (lines.size() < 2)
        return;
    // The range stops at column 0 of the line after it, so that line must exist. The last line is
    // never drawn as part of the range, and a document of one line is left alone above.
    const int64_t first = Rand(int64_t(lines.size()) - 1);
    const int64_t end = first + 1 + Rand(int64_t(lines.size()) - 1 - first);
    const bool comment = Rand(2) == 0;
    m_log.push_back(std::string(comment ? "comment " : "uncomment ") + std::to_string(first) + ".." +
                    std::to_string(end));
    const std::u16string before = m_flat;
    for (int64_t y = first; y < end; ++y) {
        std::u16string& t = lines[size_t(y)].text;
        if (comment) {
            t.insert(0, u"//");
            continue;
        }
        size_t at = 0;
        // Uncommenting looks past leading spaces and tabs and removes one "//": "  //x" becomes "
        // x", and "////x" keeps one pair. Commenting puts the mark at column 0, before any indent.
        while (at < t.size() && (t[at] == u' ' || t[at] == u'\t'))
            ++at;
        if (t.compare(at, 2, u"//") == 0)
            t.erase(at, 2);
    }
    m_flat.clear();
    for (const CModelLine& line : lines)
        m_flat += line.text + line.end;
    m_doc.GetEditState().m_bNewUndoGroup = true;
    CPointU start{0, first}, stop{0, end};
    int shift = 0;
    m_doc.CommentLogical(stop, start, comment, shift);
    if (m_flat != before)
        m_doc.SetModifiedFlag(true);
    Edited(before, true);
}

void CModelRun::Bookmark()
{
    const int64_t y = Rand(m_doc.GetLineCount());
    m_log.push_back("bookmark " + std::to_string(y));
    CStrLine* rec = m_doc.GetStrLine(y);
    // A line that already has a bookmark is left alone. The step changes no text and makes no undo
    // step, and the open typing run goes on; Check compares the bookmark count with the bits that
    // are set.
    if (rec && !(rec->m_byFlags & LINE_BOOKMARK))
        rec->ThreadSafeBookmarkSet(&m_doc);
}

void CModelRun::Undo(bool redo)
{
    CloseRun(m_doc, m_bRunOpen);
    int64_t depth = 1 + Rand(3);
    m_log.push_back(std::string(redo ? "redo " : "undo ") + std::to_string(depth));
    std::vector<std::u16string>& from = redo ? m_redo : m_undo;
    std::vector<std::u16string>& to = redo ? m_undo : m_redo;
    for (; depth > 0; --depth) {
        const bool any = !from.empty();
        CPointU caret;
        // The document must replay a step exactly when the model has one to give back. Both a
        // missing replay and a surplus one are caught here.
        const bool replayed = UndoOnce(m_doc, redo, &caret);
        if (replayed != any) {
            m_log.push_back(replayed ? "  replayed with an empty model list" : "  nothing replayed");
            // The model gets a text that the document does not hold, so the check after this step
            // fails and prints the log with the line added above.
            m_flat = u"<undo mismatch>";
            return;
        }
        if (!any)
            return;
        // The current text moves to the other list before the last snapshot replaces it. With A
        // and B in the undo list and C as the text, one undo puts C into the redo list and makes B
        // the text.
        to.push_back(m_flat);
        m_flat = from.back();
        from.pop_back();
        // Undoing or redoing back to the saved depth clears the modified state again. The value -1
        // equals no depth, so after the saved text is lost the document stays modified until the
        // next save.
        m_bModified = int64_t(m_undo.size()) != m_nSaved;
    }
}

void CModelRun::Save()
{
    CloseRun(m_doc, m_bRunOpen);
    m_log.push_back("save");
    // No file is written. The step marks the place in the history and clears the flag, and the
    // model notes the same depth.
    m_doc.SetHistoryFlagModified();
    m_doc.SetModifiedFlag(false);
    m_nSaved = int64_t(m_undo.size());
    m_bModified = false;
}

void CModelRun::Step()
{
    // Of 100 draws 30 type, 14 insert, 14 delete, 8 are backspaces, 4 convert tabs, 4 comment, 3
    // set a bookmark, 11 undo, 8 redo and 4 save.
    const int64_t r = Rand(100);
    if (r < 30)
        Type();
    else if (r < 44)
        InsertString();
    else if (r < 58)
        DeleteRange();
    else if (r < 66)
        BackSpace();
    else if (r < 70)
        Tabify();
    else if (r < 74)
        Comment();
    else if (r < 77)
        Bookmark();
    else if (r < 88)
        Undo(false);
    else if (r < 96)
        Undo(true);
    else
        Save();
}

bool CModelRun::Check(std::string& why)
{
    const int64_t count = m_doc.GetLineCount();
    const std::vector<CModelLine> lines = SplitModel(m_flat);
    const CPointU end{m_doc.GetLineLength(count - 1, true), count - 1};
    const std::u16string text = m_doc.GetSelCStringLogical({0, 0}, end, 0, 0, false, false);
    // The text is compared first, because the line counts below are taken over the model's text
    // and mean little when the document holds another one.
    if (text != m_flat) {
        why = "text\n  document: " + Hex(text) + "\n  model:    " + Hex(m_flat);
        return false;
    }
    const size_t readCount = ReadLineCount(DocLines(m_doc, m_flat));
    if (readCount != lines.size()) {
        why = "line count " + std::to_string(readCount) + ", model " + std::to_string(lines.size());
        return false;
    }
    int64_t bookmarks = 0;
    for (int64_t y = 0; y < count; ++y) {
        const CStrLine* rec = m_doc.RecordAt(y);
        // With no line hidden, each line has one view line, so a record's first view line must be
        // its own number. Small documents are left out of this check, while the total of view
        // lines is compared for every document.
        if (!m_doc.IsSmall() && int64_t(rec->GetViewLine()) != y) {
            why = "first view line of " + std::to_string(y) + " is " + std::to_string(rec->GetViewLine());
            return false;
        }
        bookmarks += (rec->m_byFlags & LINE_BOOKMARK) ? 1 : 0;
    }
    if (m_doc.m_nViewLines.load() != count) {
        why = "view lines " + std::to_string(m_doc.m_nViewLines.load()) + " of " + std::to_string(count) + " lines";
        return false;
    }
    if (bookmarks != m_doc.m_nBookmarks.load()) {
        why = "bookmarks " + std::to_string(m_doc.m_nBookmarks.load()) + ", set bits " + std::to_string(bookmarks);
        return false;
    }
    if (bool(m_doc.m_bModified) != m_bModified) {
        why = std::string("modified flag ") + (m_doc.m_bModified ? "set" : "clear");
        return false;
    }
    return true;
}

bool CModelRun::Run(int64_t ops, std::string& report)
{
    if (!Open()) {
        report = "the document could not be opened";
        return false;
    }
    std::string why;
    // Checked once before the first step, so a fault in filling the storage is reported as such
    // and not blamed on an edit.
    if (!Check(why)) {
        report = std::string("storage ") + DocStorageName(m_storage) + ", after opening: " + why;
        return false;
    }
    const bool trace = std::getenv("OV_MODEL_TRACE") != nullptr;
    for (int64_t i = 0; i < ops; ++i) {
        const std::u16string before = m_flat;
        Step();
        if (trace) {
            std::string records;
            // Each record is printed with its operation, its two positions and its text; a star
            // marks those that start an undo group.
            for (const CHistoryRecord& r : m_doc.m_UndoList.m_aRecords)
                records += " " + std::to_string(r.Op()) + (r.StartsGroup() ? "*" : "") + Pos({r.topX, r.topY}) +
                           Pos({r.bottomX, r.bottomY}) + (r.string ? Hex(r.string) : "");
            std::printf("%lld %s\n   model %s\n   doc   %s\n   undo %zu redo %zu lost %d%s\n", (long long)i,
                        m_log.back().c_str(), Hex(m_flat).c_str(),
                        Hex(m_doc.GetSelCStringLogical({0, 0}, {m_doc.GetLineLength(m_doc.GetLineCount() - 1, true),
                                                                 m_doc.GetLineCount() - 1}, 0, 0, false, false))
                            .c_str(),
                        m_doc.m_UndoList.Size(), m_doc.m_RedoList.Size(), int(m_doc.GetEditState().m_bHistoryLost),
                        records.c_str());
        }
        if (!Check(why)) {
            std::ostringstream out;
            out << "storage " << DocStorageName(m_storage) << ", step " << i << ": " << why
                << "\n  text before the step: " << Hex(before) << "\n  log:";
            for (const std::string& line : m_log)
                out << "\n    " << line;
            report = out.str();
            return false;
        }
    }
    return true;
}

/// Runs the seeds in turn (OV_MODEL_SEED: that one only) and reports the first failures.
void RunSeeds(int64_t seeds, bool loneCr, bool basic)
{
    const int64_t ops = EnvCount("OV_MODEL_OPS", 200);
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    CCustomizeInfo& info = config.m_CustomizeInfo;
    // These settings would add or change characters the model knows nothing of: an indent after a
    // line break, a closing bracket, spaces in place of a typed tab.
    info.m_bAutoIndent = 0;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    info.m_nTabSpace = 4;
    // Three units are copied, the two slashes and the terminator. The mark has to be the one the
    // model's comment step adds and removes.
    std::memcpy(info.m_szNewLineComment1, u"//", 3 * sizeof(char16_t));
    int failures = 0;
    const int64_t only = EnvCount("OV_MODEL_SEED", 0);
    for (int64_t seed = only ? only : 1; seed <= (only ? only : seeds) && failures < 3; ++seed) {
        // The storage follows from the seed, so seeds in turn go through all four kinds, and
        // running a single reported seed again gets the same storage: seed 6 uses kind 2.
        CModelRun run(uint64_t(seed), EStorage(seed % 4), config, loneCr, basic);
        std::string report;
        if (!run.Run(ops, report)) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ", " << report;
        }
    }
}

TEST(EditModelTest, EditingAndUndoFollowTheModelOnEveryStorage)
{
    RunSeeds(EnvCount("OV_MODEL_SEEDS", 2000), std::getenv("OV_MODEL_LONE_CR") != nullptr, false);
}

// Lone CRs in every text and positions between CR and LF for typing, insertions and
// deletions.
TEST(EditModelTest, LoneCrsAndPositionsBetweenCrAndLfFollowTheModel)
{
    RunSeeds(EnvCount("OV_MODEL_SEEDS", 800), true, false);
}

// An undo on the document alone ends the typed run's note: the same text typed again at
// the same place (a list of the same look) is a new step with a note of its own.
TEST(EditModelTest, AnUndoOnTheDocumentAloneEndsTheTypedRunsNote)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_bAutoCompleteParen = 0;
    CBasicDoc doc(&config, nullptr);
    doc.m_pConfig = &config;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EStorage(0), u"xyz", file));
    auto same = [](CPointU a, CPointU b) { return a.x == b.x && a.y == b.y; };
    auto type = [&](CPointU at) {
        for (char16_t c : std::u16string(u"ab")) {
            // The same calls as in the model's typing step: a new group is asked for at each
            // character, and the document joins the contiguous ones. Closing the run makes "ab"
            // one step, with the caret going from 1 to 3.
            doc.GetEditState().m_bNewUndoGroup = true;
            at = doc.InsertCharLogical(at, c, 0xFF, true);
        }
        doc.GetMacroRecorder()->FinishInsert(true);
        return at;
    };
    EXPECT_TRUE(same(type({1, 0}), CPointU{3, 0}));
    EXPECT_TRUE(doc.m_CaretNote.m_bValid);
    CPointU caret;
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    EXPECT_FALSE(doc.m_CaretNote.m_bValid) << "the replay ends the note";
    EXPECT_FALSE(doc.IsCaretNoteBehind()) << "the list as the replay left it counts as noted";
    EXPECT_EQ(TextLines(doc), std::vector<std::u16string>{u"xyz"});
    EXPECT_TRUE(same(type({1, 0}), CPointU{3, 0}));
    EXPECT_TRUE(doc.m_CaretNote.m_bValid) << "the new run is noted";
    // The undo moved the first run to the redo list and the new run cleared that list, so there is
    // one group and not two.
    EXPECT_EQ(doc.GetUndoGroupCount(false, 1 << 30), 1);
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    EXPECT_EQ(TextLines(doc), std::vector<std::u16string>{u"xyz"});
    ASSERT_TRUE(UndoOnce(doc, true, &caret));
    EXPECT_EQ(TextLines(doc), std::vector<std::u16string>{u"xabyz"});
    // A redo that replayed only "a" would still have a step left here, so the refusal shows that
    // both characters came back together.
    EXPECT_FALSE(UndoOnce(doc, true, &caret)) << "one step, redone";
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    EXPECT_FALSE(UndoOnce(doc, false, &caret)) << "one step to undo";
}

// The same runs on the document object itself: its typing run, Backspace and modified
// flag, not the double's.
TEST(EditModelTest, DocumentObjectFollowsTheModelOnEveryStorage)
{
    RunSeeds(EnvCount("OV_MODEL_SEEDS", 2000), false, true);
    // Fewer seeds for the runs with lone CRs, unless OV_MODEL_SEEDS is set, in which case both
    // calls take that number.
    RunSeeds(EnvCount("OV_MODEL_SEEDS", 400), true, true);
}

}  // namespace
