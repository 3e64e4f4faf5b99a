// Undo and redo of every kind of step a command records, on the document object in every
// line storage: one table of (kind, command, text after it); each row is undone (text and
// modified flag as before), redone (text as after) and undone again.

#include "core/document/basic_doc.h"
#include "core/document/csv/unpivot.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace {

// Three CSV lines, of which the last has two cells and no line end, so the cell and column rows
// also meet a short row. Points in the table are {unit, line}: {2, 1} lies right after "gh".
const std::u16string Base = u"ab,cd,ef\r\ngh,i\tj,kl\r\nmn,op";

struct CKindCase {
    const char* name;
    /// The kinds the command records (history operations; the revision runs that full
    /// line records add are left out, as lines of the temporary file have none).
    std::set<uint32_t> kinds;
    // Runs on a freshly filled document with a new undo group already asked for. All it records
    // must form one group, as a single undo has to give Base back.
    std::function<void(CBasicDoc&)> command;
    // The whole text after the command. A value equal to Base marks a row that leaves nothing to
    // redo, and the test stops such a row after its undo.
    std::u16string after;
    /// The redo is checked too (the replace engine's stand-in records no inverse).
    bool redo = true;
};

void Type(CBasicDoc& doc, CPointU pos, std::u16string_view text)
{
    TypeText(doc, pos, text);
}

// Looks only at records from index from on. Being a set, the result tells which kinds were
// recorded, not how many records or in what order.
std::set<uint32_t> KindsSince(const CBasicDoc& doc, size_t from)
{
    std::set<uint32_t> kinds;
    for (size_t i = from; i < doc.m_UndoList.Size(); ++i) {
        if (doc.m_UndoList[i].Op() != HistoryOp::RevisionRun)
            kinds.insert(doc.m_UndoList[i].Op());
    }
    return kinds;
}

const CKindCase KindCases[] = {
    {"typed_char_by_char",
     {HistoryOp::InsertChar},
     [](CBasicDoc& d) {
         // With this flag the typed character is expected as an InsertChar record, where the
         // typing_run row expects InsertRange. It is cleared again so that the undo and redo that
         // follow run without it.
         d.GetEditState().m_bUndoCharByChar = true;
         Type(d, {2, 0}, u"q");
         d.GetEditState().m_bUndoCharByChar = false;
     },
     u"abq,cd,ef\r\ngh,i\tj,kl\r\nmn,op"},
    {"typed_line_break",
     {HistoryOp::InsertChar},
     [](CBasicDoc& d) { d.InsertCharLogical({2, 1}, u'\n', LineEndCrLf, true); },
     u"ab,cd,ef\r\ngh\r\n,i\tj,kl\r\nmn,op"},
    {"typing_run",
     {HistoryOp::InsertRange},
     [](CBasicDoc& d) { Type(d, {1, 0}, u"qr\u3042"); },
     u"aqr\u3042b,cd,ef\r\ngh,i\tj,kl\r\nmn,op"},
    {"inserted_string",
     {HistoryOp::InsertRange},
     [](CBasicDoc& d) {
         CPointU at{3, 1};
         d.InsertStringLogical(at, u"X\r\nY", false, false, false, 0, 0, CDocCore::CInsertOptions{});
     },
     u"ab,cd,ef\r\ngh,X\r\nYi\tj,kl\r\nmn,op"},
    {"deleted_range",
     {HistoryOp::DeleteText},
     [](CBasicDoc& d) {
         // The range runs from after "a" to after "gh", so "b,cd,ef", the line end and "gh" go,
         // and ",i\tj,kl" joins the "a".
         CPointU from{1, 0};
         d.DeleteStringLogical(from, {2, 1}, false, 0, true);
     },
     u"a,i\tj,kl\r\nmn,op"},
    {"backspace_line_end",
     {HistoryOp::DeleteText},
     [](CBasicDoc& d) { d.BackSpaceLogical({0, 2}, true); },
     u"ab,cd,ef\r\ngh,i\tj,klmn,op"},
    {"fast_backspace",
     {HistoryOp::DeleteChar},
     [](CBasicDoc& d) { d.GetStrLine(1)->BackSpaceFast(&d, {2, 1}); },
     u"ab,cd,ef\r\ng,i\tj,kl\r\nmn,op"},
    {"cell_text_replaced",
     {HistoryOp::ReplaceText},
     [](CBasicDoc& d) { d.GetStrLine(1)->ReplaceCellText(&d, {1, 1}, u"XY", true, true); },
     u"ab,cd,ef\r\ngh,XY,kl\r\nmn,op"},
    {"tabs_to_spaces",
     {HistoryOp::DeleteText, HistoryOp::InsertRange},
     [](CBasicDoc& d) { d.TabifySelLogical(1, 2, false); },
     u"ab,cd,ef\r\ngh,i    j,kl\r\nmn,op"},
    {"comments",
     {HistoryOp::InsertRange},
     [](CBasicDoc& d) {
         CPointU start{0, 0}, stop{0, 2};
         int shift = 0;
         d.CommentLogical(stop, start, true, shift);
     },
     u"//ab,cd,ef\r\n//gh,i\tj,kl\r\nmn,op"},
    {"column_move",
     {HistoryOp::Columns},
     [](CBasicDoc& d) { d.ReorderColumn(0, 0, 2, false); },
     u"cd,ab,ef\r\ni\tj,gh,kl\r\nop,mn"},
    {"column_copy",
     {HistoryOp::InsertRange, HistoryOp::Columns},
     [](CBasicDoc& d) { d.ReorderColumn(2, 1, 0, true); },
     u"cd,ef,ab,cd,ef\r\ni\tj,kl,gh,i\tj,kl\r\nop,,mn,op,"},
    {"cells_deleted",
     {HistoryOp::DeleteText, HistoryOp::InsertRange},
     [](CBasicDoc& d) { d.DeleteCell(1, 1, 0, 3, 2); },
     u"ab,ef\r\ngh,kl\r\nmn"},
    {"cells_emptied",
     {HistoryOp::DeleteText, HistoryOp::InsertRange},
     [](CBasicDoc& d) { d.DeleteCell(0, 1, 1, 3, 0); },
     u"ab,cd,ef\r\n,,kl\r\n,"},
    {"caret_and_selections",
     {HistoryOp::Caret},
     [](CBasicDoc& d) { d.SaveHistoryCaretPos(0, {1, 1}, {0, 1}, {2, 1}, 0, nullptr); },
     Base},
    {"one_line_replacement",
     {HistoryOp::Replacement},
     [](CBasicDoc& d) {
         // The replace engine's own record (no command of this build records it).
         d.GetEditState().m_bNewUndoGroup = true;
         d.SaveHistory({3, 1}, {6, 1}, HistoryOp::Replacement, 0, u"i\tj", 0, 0, false, RevisionModified);
         CStrLine* rec = d.GetStrLine(1);
         // The expected kinds hold Replacement alone, so this edit must add no record of its own
         // beside the one saved above.
         rec->ReplaceSub(&d, 3, rec->GetText() + 3, 3, u"IJ!", 3, 1, 0, false);
     },
     u"ab,cd,ef\r\ngh,IJ!,kl\r\nmn,op", false},
};

class UndoKindsTest : public ::testing::TestWithParam<EDocStorage> {
protected:
    void SetUp() override
    {
        // Defaults go in first, so that they cannot overwrite the settings made below.
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        // With automatic indents and closing brackets off, a command inserts just the text its row
        // names, and the expected texts can be exact.
        info.m_bAutoIndent = 0;
        info.m_bAutoCompleteParen = 0;
        // Three units: the two slashes and the terminating zero.
        std::memcpy(info.m_szNewLineComment1, u"//", 3 * sizeof(char16_t));
        m_nMode = m_modes.Add(u",", false, false);
    }
    // The caller owns the file, which has to outlive the document reading from it. Returns null
    // when the storage could not be filled.
    std::unique_ptr<CBasicDoc> Open(std::unique_ptr<CTempTestFile>& file)
    {
        auto doc = std::make_unique<CBasicDoc>(&m_config, nullptr);
        if (!FillDocument(*doc, GetParam(), Base, file))
            return nullptr;
        doc->m_nCsvMode = m_nMode;
        doc->m_anSepPos = {10, 20, 30};
        return doc;
    }
    // Documents get a pointer to this, so it must outlive them; they are locals of the test
    // bodies, and it belongs to the fixture.
    CConfigCore m_config;
    CTestModes m_modes;
    uint8_t m_nMode = 0;
};

TEST_P(UndoKindsTest, EveryRecordedKindUndoesAndRedoes)
{
    for (const CKindCase& c : KindCases) {
        SCOPED_TRACE(c.name);
        // Declared before the document, so it is destroyed after it.
        std::unique_ptr<CTempTestFile> file;
        std::unique_ptr<CBasicDoc> doc = Open(file);
        ASSERT_TRUE(doc);
        // The size before the command separates its records from earlier ones, and is also the
        // size the list must return to after the undo.
        const size_t from = doc->m_UndoList.Size();
        doc->GetEditState().m_bNewUndoGroup = true;
        c.command(*doc);
        // Ends a typing run still open, so that its record is complete before the list is read.
        doc->GetMacroRecorder()->FinishInsert(true);
        // The caret row leaves the text alone, so its document stays unmodified.
        if (doc->GetText() != Base)
            doc->SetModifiedFlag(true);  // as the command frame does after an edit
        EXPECT_EQ(KindsSince(*doc, from), c.kinds);
        EXPECT_EQ(doc->GetText(), c.after);

        EXPECT_TRUE(UndoOnce(*doc, false)) << "undo";
        EXPECT_EQ(doc->GetText(), Base) << "after the undo";
        EXPECT_FALSE(doc->m_bModified) << "the first step after opening, undone";
        EXPECT_EQ(doc->m_UndoList.Size(), from) << "the group went from the undo list";
        if (c.after == Base || !c.redo)
            continue;  // a caret group leaves nothing to redo
        EXPECT_TRUE(UndoOnce(*doc, true)) << "redo";
        EXPECT_EQ(doc->GetText(), c.after) << "after the redo";
        EXPECT_TRUE(doc->m_bModified);
        // The redo wrote new undo records; this second undo checks that those work too.
        EXPECT_TRUE(UndoOnce(*doc, false)) << "undo of the redo";
        EXPECT_EQ(doc->GetText(), Base);
        EXPECT_FALSE(doc->m_bModified);
    }
}

/// The lines hold U+0000 units (one starts a deleted range, one is a deleted character,
/// one lies in a replaced cell); lines 0 and 2 are the same.
const char16_t ZeroText[] = u"a\0b,cd,ef\r\ngh,i\0\tj,kl\r\na\0b,cd,ef\r\nmn,\0op,qr";
// The length is given because a string built from the bare pointer would end at the first U+0000,
// leaving just "a". The subtracted unit is the literal's own terminator.
const std::u16string ZeroBase(ZeroText, std::size(ZeroText) - 1);

// No expected text here: the test takes what the command produced and requires the redo to give
// the same.
struct CZeroCase {
    const char* name;
    std::function<void(CBasicDoc&, uint8_t tabMode)> command;
};

const CZeroCase ZeroCases[] = {
    {"deleted_range_starting_with_a_zero_unit",
     [](CBasicDoc& d, uint8_t) {
         CPointU from{1, 0};
         d.DeleteStringLogical(from, {4, 1}, false, 0, true);
     }},
    {"backspace_line_end", [](CBasicDoc& d, uint8_t) { d.BackSpaceLogical({0, 3}, true); }},
    {"fast_backspace_of_a_zero_unit", [](CBasicDoc& d, uint8_t) { d.GetStrLine(1)->BackSpaceFast(&d, {5, 1}); }},
    {"cell_text_replaced", [](CBasicDoc& d, uint8_t) { d.GetStrLine(1)->ReplaceCellText(&d, {1, 1}, u"XY", true, true); }},
    {"tabs_to_spaces", [](CBasicDoc& d, uint8_t) { d.TabifySelLogical(1, 2, false); }},
    {"cells_deleted", [](CBasicDoc& d, uint8_t) { d.DeleteCell(0, 1, 0, 4, 2); }},
    {"cells_emptied", [](CBasicDoc& d, uint8_t) { d.DeleteCell(0, 1, 1, 4, 0); }},
    {"column_copy", [](CBasicDoc& d, uint8_t) { d.ReorderColumn(0, 0, 2, true); }},
    {"column_move", [](CBasicDoc& d, uint8_t) { d.ReorderColumn(0, 0, 2, false); }},
    {"join_lines",
     [](CBasicDoc& d, uint8_t) {
         CPointU end{2, 3};
         d.DeleteCrWrapLogical({0, 0}, end, 2, u"|");
     }},
    {"delete_duplicates",
     [](CBasicDoc& d, uint8_t) {
         int64_t count = 0;
         d.DeleteDuplicates(ov::sortdoc::ovRemoveDuplicates, &count);
     }},
    {"transpose", [](CBasicDoc& d, uint8_t) { EXPECT_EQ(d.TransposeCore(), 0); }},
    {"unpivot",
     [](CBasicDoc& d, uint8_t) {
         CUnpivotData data;
         data.m_vColumns = {false, true, true};
         // The counts 7 and 6 include the terminating zeros of "column" and "value".
         std::char_traits<char16_t>::copy(data.m_szAttrLabel, u"column", 7);
         std::char_traits<char16_t>::copy(data.m_szValueLabel, u"value", 6);
         d.Unpivot(&data);
     }},
    {"converted_to_tabs", [](CBasicDoc& d, uint8_t tabMode) { d.ConvertCsv(tabMode, 0, nullptr, 0, 0, nullptr); }},
};

// Every step that keeps removed or replaced text for its undo keeps it whole: a U+0000
// unit in it is text, not its end (also as its first unit). Undo gives the text back unit
// for unit, Redo the step's result, and Undo again the original.
TEST_P(UndoKindsTest, TextsWithZeroUnitsComeBackWhole)
{
    const uint8_t tabMode = m_modes.Add(u"\t", false, false);
    for (const CZeroCase& c : ZeroCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTempTestFile> file;
        // Built here and not through Open, which fills in Base.
        auto doc = std::make_unique<CBasicDoc>(&m_config, nullptr);
        ASSERT_TRUE(FillDocument(*doc, GetParam(), ZeroBase, file));
        // Makes sure the storage itself kept the zero units, so a later mismatch points at the
        // undo.
        ASSERT_EQ(doc->GetText(), ZeroBase);
        doc->m_nCsvMode = m_nMode;
        doc->m_anSepPos = {10, 20, 30};
        doc->GetEditState().m_bNewUndoGroup = true;
        c.command(*doc, tabMode);
        doc->GetMacroRecorder()->FinishInsert(true);
        const std::u16string after = doc->GetText();
        // A command that did nothing would pass the undo checks without testing them.
        ASSERT_NE(after, ZeroBase) << "the step changed the text";
        doc->SetModifiedFlag(true);
        ASSERT_TRUE(UndoOnce(*doc, false));
        EXPECT_EQ(doc->GetText(), ZeroBase) << "after the undo";
        EXPECT_FALSE(doc->m_bModified);
        ASSERT_TRUE(UndoOnce(*doc, true));
        EXPECT_EQ(doc->GetText(), after) << "after the redo";
        ASSERT_TRUE(UndoOnce(*doc, false));
        EXPECT_EQ(doc->GetText(), ZeroBase) << "after the undo of the redo";
    }
}

// Runs both tests once for each storage. GoogleTest needs the generated names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Storages, UndoKindsTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
