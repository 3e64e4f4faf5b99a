// The reorderable column list without a display: moves by button, key and menu keep the gaps
// between the selected rows, drags gather them into one block, flags and ticks travel with
// their rows, a selection past the rows is ignored, the menu's commands are enabled only
// when they can run, and the Extract Columns and Join CSV dialogs answer through it; Manage
// Columns and Join CSV move their rows by the same rules.

#include "app/csv/column_list.h"

#include "app/csv/csv_dialogs.h"
#include "app/csv/csv_manage_dialogs.h"
#include "app/csv/join_dialog.h"
#include "app/shell/beep.h"
#include "core/document/basic_doc.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the reorderable column list, and the dialogs that move rows by its rules, with no parent
// window. The fixture labels rows with letters, so an order reads as a short string such as BADCE,
// and replaces the beep with a counter. One table of moves drives the list, Manage Columns and
// Join CSV alike; drags, flags, the menu and the keys have tests of their own. Selections are row
// positions, while Cols() names the original columns, so the two must not be mixed when adding
// cases.
class ColumnListTest : public ::testing::Test {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    // The sound set in SetUp captures this, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { OVSetBeepSound(nullptr); }
    /// A list of the rows A, B, C ... (n of them) with check boxes.
    static std::vector<std::string> Letters(int n)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back(std::string(1, char('A' + i)));
        return rows;
    }
    static std::string Order(OVManageColumnsDialog& dialog)
    {
        // Joining the row texts turns the whole order into one string to compare.
        std::string order;
        for (const std::string& row : dialog.List("IDC_LIST")->rows)
            order += row;
        return order;
    }
    static std::string Order(const OVColumnList& list)
    {
        std::string order;
        for (const std::string& row : list.List().rows)
            order += row;
        return order;
    }
    /// A Join CSV dialog over one document whose headings are the letters A, B, C ... (n of
    /// them): its list holds that document's columns once.
    std::unique_ptr<OVJoinCsvDialog> JoinOfLetters(int n)
    {
        // Zero means no mode has been added yet. The move table calls this helper once per case,
        // and all of those calls share one mode.
        if (!m_mode)
            m_mode = m_modes.AddMode(TestMode(u",", false, false, false));
        std::u16string text;
        // Builds a single heading line, with the comma written before every letter except the
        // first: three letters give A,B,C.
        for (const std::string& letter : Letters(n))
            text += (text.empty() ? u"" : u",") + std::u16string(1, char16_t(letter[0]));
        auto doc = std::make_shared<CBasicDoc>(nullptr, nullptr);
        // The slot belongs to the fixture, so whatever FillDocument stores in it outlives this
        // helper.
        m_files.emplace_back();
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a pointer.
        EXPECT_TRUE(FillDocument(*doc, EDocStorage::Memory, text + u"\n", m_files.back()));
        doc->AdjustColumns(m_mode, 3, nullptr);
        COVJoinCandidate only;
        only.id = 1;
        only.displayName = "letters.csv";
        // core is a bare pointer, so the shared pointer goes along in owner; the local doc ends
        // with this function.
        only.core = doc.get();
        only.owner = doc;
        return std::make_unique<OVJoinCsvDialog>(nullptr, std::vector<COVJoinCandidate>{only});
    }
    /// The rows of a list of columns as the letters of their columns.
    static std::string Letters(const std::vector<int32_t>& cols)
    {
        // Column 0 is A, so the columns 1, 0, 2 read as BAC.
        std::string order;
        for (int32_t c : cols)
            order += char('A' + c);
        return order;
    }
    CSettingsTestHome m_home;
    CModeScope m_modes;
    uint8_t m_mode = 0;
    std::vector<std::unique_ptr<CTempTestFile>> m_files;
    int m_beeps = 0;
};

// selected and after hold row positions before and after the move, while order spells the rows
// from top to bottom. For a refused move, after is left empty and is not compared.
struct CMoveCase {
    const char* name;
    int rows;
    COVIndexSet selected;
    const char* id;
    const char* order;  // nullptr: refused, nothing moves
    COVIndexSet after;
};

// The moves of the move buttons, keys and menu, as every reorderable list of the column
// dialogs makes them.
const CMoveCase MoveCases[] = {
    {"top of B and D", 5, {1, 3}, "IDC_TOP", "BADCE", {0, 2}},
    {"bottom of B and D", 5, {1, 3}, "IDC_BOTTOM", "ACBED", {2, 4}},
    {"up of B and D", 5, {1, 3}, "IDC_UP", "BADCE", {0, 2}},
    {"down of B and D", 5, {1, 3}, "IDC_DOWN", "ACBED", {2, 4}},
    {"top of rows 2 and 4 of 6", 6, {2, 4}, "IDC_TOP", "CAEBDF", {0, 2}},
    {"bottom of a block", 5, {0, 1}, "IDC_BOTTOM", "CDEAB", {3, 4}},
    {"up with row 0 selected", 5, {0, 2}, "IDC_UP", nullptr, {}},
    {"top with row 0 selected", 5, {0, 2}, "IDC_TOP", nullptr, {}},
    {"down with the last row selected", 5, {1, 4}, "IDC_DOWN", nullptr, {}},
    {"bottom with the last row selected", 5, {1, 4}, "IDC_BOTTOM", nullptr, {}},
    {"nothing selected", 5, {}, "IDC_UP", nullptr, {}},
    {"a selection past the rows ignored", 3, {1, 7}, "IDC_UP", "BAC", {0}},
    {"only rows past the rows", 3, {5}, "IDC_DOWN", nullptr, {}},
};

TEST_F(ColumnListTest, MovesKeepTheGapsBetweenTheSelectedRows)
{
    // All selected rows move by the distance that the leading one can go. With C and E selected in
    // ABCDEF, the top is 2 rows away from C, so C lands on row 0 and E on row 2, giving CAEBDF. If
    // the leading row already stands at the edge, the whole move is refused, even when other
    // selected rows have room.
    for (const CMoveCase& c : MoveCases) {
        SCOPED_TRACE(c.name);
        OVColumnList list("Column", Letters(c.rows), true);
        // Replaces the selection of row 0 that a new list starts with.
        list.List().selection = c.selected;
        EXPECT_EQ(list.CanMove(c.id), c.order != nullptr);
        // Enabled() has to agree with CanMove, or the menu would offer a command that then does
        // nothing.
        EXPECT_EQ(list.Enabled().count(c.id), c.order ? 1u : 0u);
        const std::string before = Order(list);
        EXPECT_EQ(list.MoveSelected(c.id), c.order != nullptr);
        EXPECT_EQ(Order(list), c.order ? c.order : before);
        if (c.order) {
            // The selection follows the rows and drops positions past the end: 1 and 7 in a list
            // of three become just 0 after moving up.
            EXPECT_EQ(list.List().selection, c.after);
        }
    }
}

// Manage Columns and Join CSV move their lists' rows by the same rules; a drop past the end
// of Manage Columns' list moves nothing.
TEST_F(ColumnListTest, ManageColumnsAndJoinMoveByTheSameRules)
{
    for (const CMoveCase& c : MoveCases) {
        SCOPED_TRACE(c.name);
        OVManageColumnsDialog manage(nullptr, Letters(c.rows));
        manage.List("IDC_LIST")->selection = c.selected;
        EXPECT_EQ(manage.CanMove(c.id), c.order != nullptr);
        const std::string before = Order(manage);
        manage.MoveSelected(c.id);
        // The result of MoveSelected is not looked at here; the order shows whether anything
        // moved.
        EXPECT_EQ(Order(manage), c.order ? c.order : before) << "Manage Columns";
        if (c.order) {
            EXPECT_EQ(manage.List("IDC_LIST")->selection, c.after);
        }

        std::unique_ptr<OVJoinCsvDialog> join = JoinOfLetters(c.rows);
        // Each letter must have become one column, otherwise the orders compared below would mean
        // nothing.
        ASSERT_EQ(join->Cols().size(), size_t(c.rows));
        join->List("IDC_LIST")->selection = c.selected;
        EXPECT_EQ(join->CanMove(c.id), c.order != nullptr);
        // Join CSV is compared by its column numbers, not by the text of its rows.
        const std::string joinBefore = Letters(join->Cols());
        join->MoveSelected(c.id);
        EXPECT_EQ(Letters(join->Cols()), c.order ? c.order : joinBefore) << "Join CSV";
        if (c.order) {
            EXPECT_EQ(join->List("IDC_LIST")->selection, c.after);
        }
    }
    OVManageColumnsDialog manage(nullptr, Letters(4));
    manage.List("IDC_LIST")->selection = COVIndexSet{0};
    // A drop row may equal the row count, which means behind the last row; 5 in a list of four is
    // one too far. The accepted drop at 4 leaves A on row 3, because taking A out first moves the
    // others up by one.
    manage.ListRowsMoved("IDC_LIST", COVIndexSet{0}, 5);
    EXPECT_EQ(Order(manage), "ABCD") << "past the end: refused";
    EXPECT_EQ(manage.List("IDC_LIST")->selection, COVIndexSet{0});
    manage.ListRowsMoved("IDC_LIST", COVIndexSet{0}, 4);
    EXPECT_EQ(Order(manage), "BCDA") << "to the end";
    EXPECT_EQ(manage.List("IDC_LIST")->selection, COVIndexSet{3});
    // Refused moves and drops made through these calls are silent.
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(ColumnListTest, DragsGatherTheDroppedRowsIntoOneBlock)
{
    struct CCase {
        const char* name;
        COVIndexSet dropped;
        int64_t to;
        const char* order;
        COVIndexSet after;
    };
    // The drop row counts in the list as it was before the drag, so dropped rows above it shift
    // the block up. A and C dropped at row 4 both stand above it, so the block starts at 4 - 2 = 2
    // and gives BDACE. A single bad row or a drop row past the end refuses the whole drag.
    const CCase cases[] = {
        {"A and C at row 4", {0, 2}, 4, "BDACE", {2, 3}},
        {"a block at its own first row", {1, 2}, 1, "ABCDE", {1, 2}},
        {"scattered rows to the top", {1, 3, 4}, 0, "BDEAC", {0, 1, 2}},
        {"to the end", {0}, 5, "BCDEA", {4}},
        {"past the end refused", {0}, 6, nullptr, {}},
        {"a row past the rows refused", {2, 5}, 0, nullptr, {}},
        {"nothing dropped", {}, 0, nullptr, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVColumnList list("Column", Letters(5), true);
        // Row 4 is selected apart from the dropped rows: a drag moves the rows it is handed, not
        // the selection. A refused drag must leave this selection alone, and a successful one
        // selects the moved block.
        list.List().selection = COVIndexSet{4};
        list.MoveRowsTo(c.dropped, c.to);
        EXPECT_EQ(Order(list), c.order ? c.order : "ABCDE");
        EXPECT_EQ(list.List().selection, c.order ? c.after : COVIndexSet{4});
    }
}

TEST_F(ColumnListTest, FlagsAndTicksTravelWithTheirRows)
{
    OVColumnList list("Column", Letters(4), true);
    list.List().selection = COVIndexSet{1, 3};
    // The flag goes to the selected rows, B and D. The ticks below go to A and C, so a mix-up
    // between flags and ticks would show.
    list.SetFlag(0x4, true);
    list.List().checks = {1, 0, 1, 0};
    ASSERT_TRUE(list.MoveSelected("IDC_TOP"));
    // B and D each go up one row, giving B, A, D, C, and each flag and tick has to arrive with its
    // own column.
    EXPECT_EQ(list.Cols(), (std::vector<int32_t>{1, 0, 3, 2}));
    EXPECT_EQ(list.Flags(), (std::vector<uint32_t>{4, 0, 4, 0}));
    EXPECT_EQ(list.List().checks, (std::vector<int8_t>{0, 1, 0, 1}));
    EXPECT_EQ(Order(list), "BADC");
    // A tick the checks do not hold counts as ticked.
    list.List().checks = {0};
    // Just the first row, B, has a stored tick here, and it is off. Reversing the rows puts B
    // last, so the ticks become 1, 1, 1, 0.
    EXPECT_TRUE(list.ReorderRowsSelect({3, 2, 1, 0}, COVIndexSet{0}));
    EXPECT_EQ(list.Cols(), (std::vector<int32_t>{2, 3, 0, 1}));
    EXPECT_EQ(list.List().checks, (std::vector<int8_t>{1, 1, 1, 0}));
    EXPECT_EQ(list.List().selection, COVIndexSet{0});
    // An order that is not each row once changes nothing.
    const std::vector<int64_t> refused[] = {{0, 0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3, 0}, {0, 1, 2, 4}, {-1, 0, 1, 2}, {}};
    // The orders cover a repeated row, too few rows, too many, a row past the end, a negative row
    // and no rows at all. Accepting one would lose or double a column, so columns, flags, ticks,
    // texts and selection must all stay as they were.
    for (const std::vector<int64_t>& order : refused) {
        SCOPED_TRACE(order.size());
        EXPECT_FALSE(list.ReorderRowsSelect(order, COVIndexSet{3}));
        EXPECT_EQ(list.Cols(), (std::vector<int32_t>{2, 3, 0, 1}));
        EXPECT_EQ(list.Flags(), (std::vector<uint32_t>{0, 4, 0, 4}));
        EXPECT_EQ(list.List().checks, (std::vector<int8_t>{1, 1, 1, 0}));
        EXPECT_EQ(Order(list), "CDAB");
        EXPECT_EQ(list.List().selection, COVIndexSet{0});
    }
    // A column past the headings shows an empty row.
    list.SetColumns({0, 9}, {0, 0});
    // Column 9 keeps its row with an empty text, so rows and columns still match one to one.
    EXPECT_EQ(list.List().rows, (std::vector<std::string>{"A", ""}));
    EXPECT_EQ(list.List().checks, (std::vector<int8_t>{1, 1}));
    EXPECT_EQ(list.List().selection, COVIndexSet{0});
}

TEST_F(ColumnListTest, TheMenuOffersWhatCanRunAndTheKeysBeepWhenNothingMoves)
{
    OVColumnList empty("Column", {}, true);
    // With no rows there is no row 0 to select, so the selection starts empty.
    EXPECT_TRUE(empty.List().selection.Empty());
    EXPECT_TRUE(empty.Enabled().empty()) << "no copy, select all or move without rows";

    OVColumnList list("Column", Letters(3), true);
    int changes = 0, copies = 0;
    list.changed = [&] { ++changes; };
    list.copyRows = [&] { ++copies; };
    EXPECT_EQ(list.List().selection, COVIndexSet{0}) << "row 0 selected at first";
    // Up and top are missing because the selected row already stands first.
    EXPECT_EQ(list.Enabled(), (std::set<std::string>{"ID_EDIT_COPY", "IDC_SELECT_ALL", "IDC_DOWN", "IDC_BOTTOM"}));

    COVCsvListMenu menu = list.Menu();
    // The menu carries an action for all six commands, including those that cannot run now;
    // enabled tells them apart.
    EXPECT_EQ(menu.actions.size(), 6u);
    EXPECT_EQ(menu.enabled, list.Enabled());
    menu.actions.at("IDC_BOTTOM")();
    EXPECT_EQ(Order(list), "BCA");
    EXPECT_EQ(list.List().selection, COVIndexSet{2});
    // changed fires once for the completed move, not once per row passed on the way.
    EXPECT_EQ(changes, 1);
    // A is already last, so this does nothing and does not report a change. It does not beep
    // either: the count is still expected to be 1 after the first key below.
    menu.actions.at("IDC_DOWN")();
    EXPECT_EQ(Order(list), "BCA") << "a command that cannot run does nothing";
    EXPECT_EQ(changes, 1);
    menu.actions.at("ID_EDIT_COPY")();
    EXPECT_EQ(copies, 1);
    menu.actions.at("IDC_SELECT_ALL")();
    EXPECT_EQ(list.List().selection, COVIndexSet::Range(0, 3));
    // With every row selected, the first and last rows both stand at an edge, so no move is left
    // in any direction.
    EXPECT_EQ(list.Enabled(), (std::set<std::string>{"ID_EDIT_COPY", "IDC_SELECT_ALL"}));

    // Ctrl+U, D, T, B: a move, or a beep; another key is the table's.
    list.List().selection = COVIndexSet{0};
    // The key counts as handled even though row 0 cannot go up. Returning false would pass it on
    // to the table; the beep is the only sign of the refusal.
    EXPECT_TRUE(list.KeyPressed('u'));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_TRUE(list.KeyPressed('b'));
    EXPECT_EQ(Order(list), "CAB");
    EXPECT_EQ(m_beeps, 1);
    EXPECT_TRUE(list.KeyPressed('d'));
    EXPECT_EQ(m_beeps, 2);
    // Keys without a move return false and make no sound.
    EXPECT_FALSE(list.KeyPressed('c'));
    EXPECT_FALSE(list.KeyPressed('a'));
    EXPECT_EQ(m_beeps, 2);
}

TEST_F(ColumnListTest, ExtractAndJoinAnswerTheirListsMenuThroughIt)
{
    OVExtractColumnsDialog extract(nullptr, {"a", "b", "c"});
    int copies = 0;
    extract.SetListCopy("IDC_LIST", [&] { ++copies; });
    // An id other than the dialog's list gets no menu.
    EXPECT_FALSE(extract.ListMenu("IDC_OTHER"));
    std::optional<COVCsvListMenu> menu = extract.ListMenu("IDC_LIST");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->enabled.count("IDC_UP")) << "row 0 is selected";
    menu->actions.at("ID_EDIT_COPY")();
    EXPECT_EQ(copies, 1);
    extract.List("IDC_LIST")->selection = COVIndexSet{2};
    // The selection was written directly into the list, so the dialog is told about the change
    // before its menu is asked for again.
    extract.ListChanged("IDC_LIST");
    menu = extract.ListMenu("IDC_LIST");
    menu->actions.at("IDC_TOP")();
    // Column c goes from row 2 to the top, so the answer lists column 2 first, then 0 and 1. The
    // selection moves with it to row 0, which is why up is disabled and bottom enabled below.
    EXPECT_EQ(extract.Cols(), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_FALSE(extract.Enabled("IDC_UP")) << "the dialog's buttons follow the move";
    EXPECT_FALSE(extract.Enabled("IDC_COMBINE"));
    EXPECT_TRUE(extract.Enabled("IDC_BOTTOM"));

    OVJoinCsvDialog join(nullptr, {});
    // A dialog without documents still gives a menu for its list, but with nothing enabled in it.
    EXPECT_TRUE(join.ListMenu("IDC_LIST"));
    EXPECT_TRUE(join.ListMenu("IDC_LIST")->enabled.empty()) << "no documents: no rows";
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
