#pragma once
// The five line storages the seeded pane models over hostile text run in (memory, the
// temporary line file, files read in place in UTF-16 LE, UTF-8 and Windows-1252), the text
// each gives back for a text written into it, the fill of a pane document in each, the end
// of a generated document as a read leaves it, its file text, the lines a filter hides in
// the filtered shape of a model and the shape of a run, a line, the steps Undo and Redo
// offer and the caret with the selections as a model sees them, the picture of a document in
// a failure's message, the check of an undoable step, and a model run's loop of steps.

#include "core/document/str_line.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/pane_fixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

enum class EStore { Memory, TempFile, Utf16Le, Utf8, Cp1252 };
inline constexpr EStore AllStores[] = {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8,
                                       EStore::Cp1252};

inline const char* StoreName(EStore s)
{
    static const char* const Names[] = {"memory", "temp file", "UTF-16 LE file", "UTF-8 file", "1252 file"};
    return Names[int(s)];
}

/// StoreName as a test name part (spaces and dashes as '_').
inline std::string StoreTestName(EStore s)
{
    std::string id = StoreName(s);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
}

/// The text as the storage holds it: UTF-8 writes a lone surrogate as U+FFFD; 1252 keeps
/// U+0000 to U+007F and U+00A0 to U+00FF, others become 'x'.
inline std::u16string Storable(EStore store, std::u16string text)
{
    return StoredText(store == EStore::Utf8     ? EStoredAs::Utf8
                      : store == EStore::Cp1252 ? EStoredAs::Cp1252
                                                : EStoredAs::Utf16,
                      std::move(text));
}

/// Fills the pane document with the text in the storage, not narrowed. The text holds marks
/// and pairs: the lines are measured as clusters, as after an open of such a text. With
/// reclassify, each line's character class is also worked out afresh (the first layout
/// classified the lines before the character checks were on), as a document opened with
/// the checks on would have it.
inline bool FillStore(CPaneDoc& doc, EStore store, const std::u16string& flat, std::unique_ptr<CTempTestFile>& file,
                      bool reclassify = false)
{
    bool filled = false;
    switch (store) {
    case EStore::Memory:
        filled = FillDocument(doc, EDocStorage::Memory, flat, file);
        break;
    case EStore::TempFile:
        filled = FillDocument(doc, EDocStorage::TempFile, flat, file);
        break;
    case EStore::Utf16Le:
        filled = FillDocument(doc, EDocStorage::Utf16File, flat, file);
        break;
    case EStore::Utf8:
        filled = FillDocument(doc, EDocStorage::Utf8File, flat, file);
        break;
    case EStore::Cp1252:
        filled = FillCp1252Document(doc, flat, file);
        break;
    }
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    doc.m_bCheckChars = 1;
    if (!filled)
        return false;
    if (reclassify) {
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (CStrLine* rec = doc.RecordAt(y); rec && rec->m_pText && rec->m_pText != &EmptyStrStruct)
                rec->m_pText->m_byCharFlags = uint8_t(rec->m_pText->m_byCharFlags & ~3);
    }
    doc.ReCalcPos(true, 0, -1, false);
    return true;
}

/// Ends generated lines (each with a `text` and an `end`, one of the line-end kinds) as a
/// read leaves them: now and then an empty last line, the last line without an end, and an
/// empty LF line after a CR line made a CR LF line (the two would read as one CR LF).
template <class TLine, class TGen>
void EndAsRead(std::vector<TLine>& lines, TGen& gen)
{
    if (gen.Chance(25))
        lines.push_back({u"", LineEndNone});
    lines.back().end = LineEndNone;
    for (size_t y = 1; y < lines.size(); ++y)
        if (lines[y - 1].end == LineEndCr && lines[y].text.empty() && lines[y].end == LineEndLf)
            lines[y].end = LineEndCrLf;
}

/// The file text of the lines, each followed by its line end.
template <class TLine>
std::u16string FileText(const std::vector<TLine>& lines)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string flat;
    for (const TLine& line : lines)
        flat += line.text + Ends[line.end & 3];
    return flat;
}

/// Line y of the document as a model's reference holds it: its text and its end (none for
/// the last line).
template <class TLine>
TLine LineAsSeen(CPaneDoc& doc, int64_t y)
{
    const bool last = y + 1 == doc.GetLineCount();
    return {doc.GetLineText(y), last ? uint8_t(LineEndNone) : doc.RecordAt(y)->GetLineEnd()};
}

/// The steps Undo offers (Redo with redo).
inline int64_t StepsOffered(CPaneDoc& doc, bool redo)
{
    if (redo ? doc.IsRedoEmpty() : doc.IsUndoEmpty())
        return 0;
    return doc.GetUndoGroupCount(redo, -1);
}

/// The lines with their ends written out, "|" between lines, each text as show writes it:
/// a failure's picture of a document.
template <class TLine, class TShow>
std::string LinesShown(const std::vector<TLine>& lines, TShow&& show)
{
    static const char* const Ends[4] = {"\\r\\n", "\\r", "\\n", ""};
    std::string out;
    for (size_t y = 0; y < lines.size(); ++y)
        out += (y ? "|" : "") + show(lines[y].text) + Ends[lines[y].end & 3];
    return out;
}

/// The caret and the selection as a model's failure message and its comparisons write them:
/// every selection of a multi-selection, else the selection ("box" for a box) when it is not
/// empty, then the caret.
inline std::string SelectionShown(const CViewData& d, ov::CBasicView& view)
{
    std::string s = SelArrayShown(d);
    if (!d.m_pSelArray && d.m_bSel) {
        CPointU top, bottom;
        view.GetLogicalSelTopBottom(top, bottom, true);
        if (top.x != bottom.x || top.y != bottom.y)
            s += "sel " + PosText(top) + "-" + PosText(bottom) + (d.m_bBox ? " box" : "") + "; ";
    }
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

/// What `SelectionShown` writes for a selection from top to bottom (none when they meet) and
/// the caret: a model's wanted selection.
inline std::string SelectionWanted(CPointU top, CPointU bottom, CPointU caret, bool box = false)
{
    std::string s;
    if (!PosEqual(top, bottom))
        s = "sel " + PosText(top) + "-" + PosText(bottom) + (box ? " box" : "") + "; ";
    return s + "caret " + PosText(caret);
}

/// Puts a filter in force over the document's first `lines` lines and hides each line y for
/// which hide(y) answers true, as a filter would (without its limit), then lays the view
/// lines out again.
template <class THide>
void HideLines(CPaneDoc& doc, int64_t lines, THide&& hide)
{
    g_HostSettings.m_bFilterLimit = false;
    SetFilterInForce(doc, true);
    for (int64_t y = 0; y < lines; ++y)
        if (hide(y))
            doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

/// Gives a model's document the shape of its run: shape 1 hides each line by a chance of 30
/// in 100 (its reference line marked `hidden`), shape 2 narrows a document of more than two
/// lines to a part from top to bottom drawn by gen; otherwise top and bottom span every line
/// of ref.
template <class TLine, class TGen>
void ShapeRun(CPaneDoc& doc, int shape, std::vector<TLine>& ref, TGen& gen, int64_t& top, int64_t& bottom)
{
    const int64_t lines = int64_t(ref.size());
    top = 0;
    bottom = lines;
    if (shape == 1) {
        HideLines(doc, lines, [&](int64_t y) {
            if (!gen.Chance(30))
                return false;
            ref[size_t(y)].hidden = true;
            return true;
        });
    } else if (shape == 2 && lines > 2) {
        top = gen.Int(0, int(lines) - 2);
        bottom = gen.Int(int(top) + 1, int(lines));
        doc.m_nRestrictTop = top;
        doc.m_nRestrictBottom = bottom;
    }
}

/// What went wrong with a model's command that ran, "" when nothing: the pane shows after,
/// which must be want (the reference's); a command that changed nothing (changed false)
/// leaves the steps Undo and Redo offer and the modified flag as before; one that changed the
/// text (counted by onChanged) is one step, Undo gives before back (with Redo offered) and Redo
/// gives after again (onChanged runs just before the Undo: a model may widen a narrowed document
/// there). seen() reads what the pane shows; the model's `SameSeen`, `Differ` and
/// `Describe` of TSeen are found by argument lookup.
template <class TSeen, class TSeenOf, class TOnChanged>
std::string CheckUndoableStep(ov::CBasicView& view, const TSeen& before, const TSeen& after, const TSeen& want,
                              bool changed, TSeenOf&& seen, TOnChanged&& onChanged)
{
    if (!SameSeen(after, want))
        return "the command differs from the reference" + Differ(after, want) + "\n    before " + Describe(before);
    if (!changed) {
        if (after.undoSteps != before.undoSteps || after.redoSteps != before.redoSteps ||
            after.modified != before.modified)
            return "nothing changed but the steps or the flag did" + Differ(after, before);
        return "";
    }
    onChanged();
    if (!after.modified || after.undoSteps != before.undoSteps + 1 || after.redoSteps != 0)
        return "a change is not one step" + Differ(after, before);
    if (view.UndoRedo(false) != 1)
        return "Undo refused\n    before " + Describe(before);
    const TSeen undone = seen();
    TSeen wantUndone = before;
    wantUndone.redoSteps = 1;
    if (!SameSeen(undone, wantUndone))
        return "Undo differs" + Differ(undone, wantUndone);
    if (view.UndoRedo(true) != 1)
        return "Redo refused";
    const TSeen redone = seen();
    if (!SameSeen(redone, after))
        return "Redo differs" + Differ(redone, after);
    return "";
}

/// Runs count steps of a model (step() answers "" or what went wrong; trace names the step
/// it ran): "" when every step held, else the log of the steps before the first that failed
/// and what failed in it.
template <class TStep>
std::string RunSteps(int count, TStep&& step, const std::string& trace)
{
    std::string log;
    for (int k = 0; k < count; ++k) {
        const std::string failed = step();
        if (!failed.empty())
            return log + "step " + std::to_string(k) + ": " + trace + "\n  " + failed;
        log += "step " + std::to_string(k) + ": " + trace + "\n";
    }
    return "";
}

}  // namespace ov::test
