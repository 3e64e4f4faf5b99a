// The dialog list without a display: the list rules as one table of cases, the Copy text, the
// faults of edits and moves over rows that changed meanwhile, a seeded model check against a
// plain reference, index sets and the items of list menus.

#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/list_menu_items.h"
#include "app/dialogs/model/list_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// A list with its callbacks and view hooks written to a log.
struct CLoggedList {
    explicit CLoggedList(size_t columns = 3, bool checkable = true) : list(columns, checkable)
    {
        list.changed = [this] { log.push_back("changed"); };
        list.edited = [this](int64_t row, const std::string& text) { log.push_back("edited " + std::to_string(row) + " " + text); };
        list.rowsMoved = [this](const COVIndexSet& rows, int64_t to) {
            std::string entry = "moved";
            for (int64_t r : rows.Indexes())
                entry += " " + std::to_string(r);
            log.push_back(entry + " to " + std::to_string(to));
        };
        COVListViewHooks hooks;
        hooks.beginEdit = [this](COVListCell c) { log.push_back("edit " + std::to_string(c.row) + "," + std::to_string(c.column)); };
        hooks.abandonEdit = [this] { log.push_back("abandon"); };
        hooks.sortColumnChanged = [this](int64_t c) { log.push_back("sort " + std::to_string(c)); };
        list.SetViewHooks(std::move(hooks));
    }
    void Rows(int count)
    {
        OVListRowTexts rows;
        for (int r = 0; r < count; ++r)
            rows.push_back({"a" + std::to_string(r), "b" + std::to_string(r), "c" + std::to_string(r)});
        list.SetRows(std::move(rows));
    }
    COVDialogListModel list;
    std::vector<std::string> log;
};

struct CListCase {
    const char* name;
    std::function<void(CLoggedList&)> run;
};

const CListCase ListCases[] = {
    {"no titles give one column of the whole width less 6",
     [](CLoggedList&) {
         EXPECT_EQ(OVListColumnWidths(306, 0, {}), (std::vector<double>{300}));
         EXPECT_EQ(OVListColumnWidths(306, 3, {50}), (std::vector<double>{150, 100, 100}));
     }},
    {"three then five rows keep the checks of the first three",
     [](CLoggedList& l) {
         l.Rows(5);
         l.list.SetChecks({1, 0, 1, -1, 1});
         l.Rows(3);
         EXPECT_EQ(l.list.Checks(), (std::vector<int8_t>{1, 0, 1}));
         l.Rows(5);
         EXPECT_EQ(l.list.Checks(), (std::vector<int8_t>{1, 0, 1, 0, 0}));
     }},
    {"a mixed box becomes checked on one click, and changed is called",
     [](CLoggedList& l) {
         l.Rows(2);
         l.list.SetChecks({-1, 1});
         EXPECT_EQ(l.list.BoxClicked(0, false), 1);
         EXPECT_EQ(l.list.BoxClicked(1, false), 0);
         EXPECT_EQ(l.list.Checks(), (std::vector<int8_t>{1, 0}));
         // A box beyond the rows changes nothing but still reports.
         EXPECT_EQ(l.list.BoxClicked(7, true), 0);
         EXPECT_EQ(l.log, (std::vector<std::string>{"changed", "changed", "changed"}));
     }},
    {"Tab from column 3 of row 0 edits column 1 of row 1",
     [](CLoggedList& l) {
         CLoggedList four(4, false);
         four.list.SetRows({{"a", "b", "c", "d"}, {"e", "f", "g", "h"}});
         four.list.SetEditableColumns({1, 3});
         four.list.EditRowColumn(0, 3);
         EXPECT_TRUE(four.list.Tab("typed", false));
         EXPECT_EQ(four.list.EditingCell(), (COVListCell{1, 1}));
         EXPECT_EQ(four.log, (std::vector<std::string>{"changed", "edit 0,3", "edited 0 typed", "changed", "edit 1,1"}));
         l.log = four.log;
     }},
    {"Shift-Tab from column 1 of row 0 goes to row -1 and only ends the edit",
     [](CLoggedList&) {
         CLoggedList four(4, false);
         four.list.SetRows({{"a", "b", "c", "d"}});
         four.list.SetEditableColumns({1, 3});
         EXPECT_EQ(four.list.TabTarget({0, 1}, true), (COVListCell{-1, 3}));
         four.list.EditRowColumn(0, 1);
         EXPECT_TRUE(four.list.Tab("x", true));
         EXPECT_EQ(four.list.EditingCell(), COVListCell{});
         EXPECT_EQ(four.log.back(), "edited 0 x");
     }},
    {"a plain list selects one row, several once its owner lets it",
     [](CLoggedList&) {
         CLoggedList plain(1, false);
         plain.list.rowsMoved = nullptr;
         plain.Rows(4);
         plain.list.SelectRange(0, 1, true);
         plain.list.SelectRange(2, 1, false);
         EXPECT_EQ(plain.list.SelectedRows(), COVIndexSet{2});
         plain.list.SelectAll();
         EXPECT_EQ(plain.list.SelectedRows(), COVIndexSet{2});
         plain.list.SetMultipleSelection(true);
         EXPECT_TRUE(plain.list.MultipleSelection());
         plain.list.SelectRange(0, 1, false);
         EXPECT_EQ(plain.list.SelectedRows(), (COVIndexSet{0, 2}));
         plain.list.SelectAll();
         EXPECT_EQ(plain.list.SelectedRows(), COVIndexSet::Range(0, 4));
     }},
    {"rows 1 and 3 dragged below the last of five rows move to 5",
     [](CLoggedList& l) {
         l.Rows(5);
         l.list.SetSelectedRows({1, 3});
         EXPECT_EQ(l.list.DragPayload(3), "1\n3\n");
         EXPECT_TRUE(l.list.DropRows(l.list.DragPayload(1), 99));
         EXPECT_EQ(l.log.back(), "moved 1 3 to 5");
         // An unselected row drags alone; a run of rows is one line.
         EXPECT_EQ(l.list.DragPayload(4), "4\n");
         l.list.SetSelectedRows(COVIndexSet::Range(0, 4));
         EXPECT_EQ(l.list.DragPayload(2), "0-3\n");
     }},
    {"the sort column shows on 2, then on none",
     [](CLoggedList& l) {
         l.list.SetSortColumn(2);
         EXPECT_EQ(l.list.SortColumn(), 2);
         l.list.SetSortColumn(-1);
         EXPECT_EQ(l.log, (std::vector<std::string>{"sort 2", "sort -1"}));
     }},
    {"the cue shows on an empty list, hides with rows and goes with an empty text",
     [](CLoggedList& l) {
         l.list.SetCueText("Drop files here");
         EXPECT_TRUE(l.list.CueShown());
         l.Rows(1);
         EXPECT_FALSE(l.list.CueShown());
         l.Rows(0);
         EXPECT_TRUE(l.list.CueShown());
         l.list.SetCueText("");
         EXPECT_FALSE(l.list.CueShown());
     }},
    {"with hot column 2 the pointer over column 0 of row 4 makes (4, 2) hot",
     [](CLoggedList& l) {
         l.Rows(6);
         EXPECT_FALSE(l.list.MouseMovedTo({4, 0})) << "no hot columns: no link";
         l.list.SetHotColumns({2});
         EXPECT_TRUE(l.list.MouseMovedTo({4, 0}));
         EXPECT_EQ(l.list.HotCell(), (COVListCell{4, 2}));
         EXPECT_FALSE(l.list.MouseMovedTo({-1, -1}));
         EXPECT_EQ(l.list.HotCell(), COVListCell{});
         l.list.MouseMovedTo({5, 2});
         l.Rows(3);
         EXPECT_EQ(l.list.HotCell(), COVListCell{}) << "rows set below the hot row clear it";
     }},
    {"the last column takes the room, or its text's width with a scroller",
     [](CLoggedList&) {
         const COVLastColumnFit roomy = OVFitLastColumn(400, {100, 100}, 4, 50);
         EXPECT_EQ(roomy.width, 400 - 4 - 104 - 104);
         EXPECT_FALSE(roomy.horizontalScroller);
         const COVLastColumnFit tight = OVFitLastColumn(200, {100}, 4, 150);
         EXPECT_EQ(tight.width, 150);
         EXPECT_TRUE(tight.horizontalScroller);
         COVDialogListModel one(1, true);
         one.SetRows({{"abc"}, {"abcdef"}});
         EXPECT_EQ(one.NeededLastWidth([](std::string_view t) { return double(t.size()) * 7; }, true), 42 + 28 + 20);
     }},
};

TEST(DialogListModel, TheListRulesHoldCaseByCase)
{
    for (const CListCase& c : ListCases) {
        SCOPED_TRACE(c.name);
        CLoggedList list;
        c.run(list);
    }
}

TEST(DialogListModel, CopyOfRowsTwoAndFiveWritesTheStateFieldAndEveryCell)
{
    CLoggedList l;
    l.Rows(6);
    l.list.SetChecks({0, 0, 1, 0, 0, 0});
    l.list.SetSelectedRows({2, 5});
    EXPECT_EQ(l.list.Copy().All(), "on\ta2\tb2\tc2\noff\ta5\tb5\tc5\n");
    // Served in pieces, the text is the same, and it holds the moment of the Copy.
    COVListCopy copy = l.list.Copy();
    l.list.BoxClicked(5, true);
    l.Rows(0);
    std::string pieces;
    for (std::string piece; copy.Next(piece, 1); piece.clear())
        pieces += piece;
    EXPECT_EQ(pieces, "on\ta2\tb2\tc2\noff\ta5\tb5\tc5\n");
    // A list without a check column writes the state field too; short rows give empty cells.
    COVDialogListModel plain(2, false);
    plain.SetRows({{"x"}});
    plain.SetSelectedRow(0);
    EXPECT_EQ(plain.Copy().All(), "off\tx\t\n");
}

TEST(DialogListModel, RowsSetDuringAnEditEndItWithoutAReport)
{
    CLoggedList l(2, false);
    l.list.SetRows({{"a", "b"}, {"c", "d"}});
    l.list.SetEditableColumn(1);
    l.list.EditRow(1);
    l.list.SetRows({{"other"}, {"rows"}});
    l.list.EndEdit("typed into the old row 1");
    EXPECT_EQ(l.log, (std::vector<std::string>{"changed", "edit 1,1", "abandon"}));
}

TEST(DialogListModel, AnOwnerThatShrinksTheRowsFromItsCallbackIsNeverReadBeyondThem)
{
    CLoggedList l(2, false);
    l.list.SetRows({{"a", "b"}, {"c", "d"}, {"e", "f"}});
    l.list.SetEditableColumns({0, 1});
    // The owner refills the list with one row when an edit is reported.
    l.list.edited = [&l](int64_t, const std::string&) { l.list.SetRows({{"only"}}); };
    l.list.EditRowColumn(0, 1);
    EXPECT_TRUE(l.list.Tab("x", false));
    EXPECT_EQ(l.list.EditingCell(), COVListCell{}) << "row 1 is gone: no edit begins there";
    // A drag payload taken before the rows shrank: rows beyond the count are dropped.
    EXPECT_FALSE(l.list.DropRows("1\n2\n", 0));
    EXPECT_TRUE(l.list.DropRows("0\n2\n5-9\nx\n-1\n", 7));
    EXPECT_EQ(l.log.back(), "moved 0 to 1");
}

TEST(DialogListModel, AMillionRowsFromASourceCostOneCheckByteEach)
{
    class CGenerated final : public IOVListRows {
    public:
        int64_t Count() const override { return 1000000; }
        size_t CellCount(int64_t) const override { return 2; }
        void AppendCell(int64_t row, size_t column, std::string& out) const override
        {
            out += column == 0 ? "row " : "";
            out += std::to_string(row);
        }
    };
    COVDialogListModel list(2, true);
    list.SetRowSource(std::make_shared<CGenerated>());
    EXPECT_EQ(list.Checks().size(), 1000000u);
    list.SelectAll();
    EXPECT_EQ(list.SelectedRows().Ranges().size(), 1u);
    // The width is measured on the first and last rows, not on a million.
    size_t measured = 0;
    EXPECT_EQ(list.NeededLastWidth([&](std::string_view t) { ++measured; return double(t.size()); }, false), 6 + 8);
    EXPECT_EQ(measured, 4096u);
    std::string first;
    COVListCopy copy = list.Copy();
    copy.Next(first, 10);
    EXPECT_EQ(first, "off\trow 0\t0\n");
}

/// A plain reference of what the user sees: rows, checks, selection, the cell edited.
struct CReference {
    OVListRowTexts rows;
    std::vector<int8_t> checks;
    std::set<int64_t> selection;
    COVListCell editing;
};

std::string ReferenceCopy(const CReference& ref)
{
    std::string text;
    for (int64_t r : ref.selection) {
        text += ref.checks[size_t(r)] == 1 ? "on" : "off";
        for (size_t c = 0; c < 2; ++c)
            text += "\t" + (c < ref.rows[size_t(r)].size() ? ref.rows[size_t(r)][c] : std::string());
        text += "\n";
    }
    return text;
}

TEST(DialogListModel, RandomSetsTogglesSelectionsMovesAndEditsMatchAPlainReference)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&random](int64_t n) { return int64_t(random() % uint32_t(std::max<int64_t>(n, 1))); };
        COVDialogListModel list(2, true);
        CReference ref;
        list.SetEditableColumns({0, 1});
        // The owner accepts moves and edits by setting the new rows, as dialogs do.
        list.rowsMoved = [&](const COVIndexSet& rows, int64_t to) {
            OVListRowTexts moved, rest;
            std::vector<int8_t> movedChecks, restChecks;
            int64_t at = to;
            for (int64_t r = 0; r < int64_t(ref.rows.size()); ++r) {
                (rows.Contains(r) ? moved : rest).push_back(ref.rows[size_t(r)]);
                (rows.Contains(r) ? movedChecks : restChecks).push_back(ref.checks[size_t(r)]);
                if (rows.Contains(r) && r < to)
                    --at;
            }
            rest.insert(rest.begin() + at, moved.begin(), moved.end());
            restChecks.insert(restChecks.begin() + at, movedChecks.begin(), movedChecks.end());
            ref.rows = rest;
            ref.checks = restChecks;
            list.SetChecks(restChecks);
            list.SetRows(rest);
        };
        list.editedCell = [&](int64_t row, int64_t column, const std::string& text) {
            ASSERT_LT(size_t(row), ref.rows.size());
            ref.rows[size_t(row)].resize(2);
            ref.rows[size_t(row)][size_t(column)] = text;
            list.SetRows(ref.rows);
        };
        std::ostringstream log;
        for (int step = 0; step < 200; ++step) {
            const int op = int(random() % 6);
            log << op << " ";
            const int64_t count = int64_t(ref.rows.size());
            if (op == 0) {
                const int64_t n = pick(9);
                ref.rows.resize(size_t(n));
                for (int64_t r = 0; r < n; ++r)
                    if (ref.rows[size_t(r)].empty())
                        ref.rows[size_t(r)] = {"r" + std::to_string(step) + "." + std::to_string(r), std::to_string(r)};
                ref.checks.resize(size_t(n), 0);
                ref.editing = {};
                list.SetRows(ref.rows);
            } else if (op == 1 && count > 0) {
                const int64_t r = pick(count);
                const bool on = random() % 2;
                ref.checks[size_t(r)] = ref.checks[size_t(r)] == -1 ? 1 : int8_t(on);
                list.BoxClicked(r, on);
            } else if (op == 2) {
                const int64_t first = pick(count + 1);
                const int64_t n = pick(4) + 1;
                const bool rest = random() % 2;
                if (rest)
                    ref.selection.clear();
                for (int64_t r = first; r < std::min(first + n, count); ++r)
                    ref.selection.insert(r);
                if (first < count) {
                    list.SelectRange(first, n, rest);
                } else if (rest) {
                    ref.selection.clear();
                    list.SetSelectedRows({});
                }
            } else if (op == 3 && !ref.selection.empty()) {
                const int64_t dest = pick(count + 3);
                const std::string payload = list.DragPayload(*ref.selection.begin());
                list.DropRows(payload, dest);
                ref.selection.clear();
                ref.editing = {};
                list.SetSelectedRows({});
            } else if (op == 4 && count > 0) {
                const int64_t r = pick(count);
                list.EditRowColumn(r, pick(2));
                ref.selection = {r};
            } else if (op == 5) {
                if (list.EditingCell().row >= 0)
                    list.Tab("t" + std::to_string(step), random() % 2);
                std::set<int64_t> kept;
                for (int64_t r : ref.selection)
                    if (r < int64_t(ref.rows.size()))
                        kept.insert(r);
                // The walk selects the row it edits next.
                if (list.EditingCell().row >= 0)
                    kept = {list.EditingCell().row};
                ref.selection = kept;
            }
            // Every step: what the user sees agrees with the reference.
            for (auto it = ref.selection.begin(); it != ref.selection.end();)
                it = *it >= int64_t(ref.rows.size()) ? ref.selection.erase(it) : std::next(it);
            ASSERT_EQ(list.RowCount(), int64_t(ref.rows.size())) << "seed " << seed << ": " << log.str();
            ASSERT_EQ(list.Checks(), ref.checks) << "seed " << seed << ": " << log.str();
            const std::vector<int64_t> selected = list.SelectedRows().Indexes();
            ASSERT_EQ(std::set<int64_t>(selected.begin(), selected.end()), ref.selection) << "seed " << seed << ": " << log.str();
            ASSERT_EQ(list.Copy().All(), ReferenceCopy(ref)) << "seed " << seed << ": " << log.str();
            if (list.EditingCell().row >= 0) {
                ASSERT_LT(list.EditingCell().row, list.RowCount());
            }
        }
    }
}

TEST(DialogListModel, IndexSetsMergeSplitAndWalk)
{
    COVIndexSet set{5, 1, 2, 3, 9};
    EXPECT_EQ(set.Ranges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 4}, {5, 6}, {9, 10}}));
    set.Add(4);
    EXPECT_EQ(set.Ranges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 6}, {9, 10}}));
    EXPECT_EQ(set.Count(), 6);
    set.RemoveRange(2, 2);
    EXPECT_EQ(set.Indexes(), (std::vector<int64_t>{1, 4, 5, 9}));
    struct CWalk { int64_t from; int64_t after; int64_t before; };
    const CWalk Walks[] = {{0, 1, -1}, {1, 4, -1}, {4, 5, 1}, {6, 9, 5}, {9, -1, 5}, {20, -1, 9}};
    for (const CWalk& w : Walks) {
        SCOPED_TRACE(w.from);
        EXPECT_EQ(set.After(w.from), w.after);
        EXPECT_EQ(set.Before(w.from), w.before);
        EXPECT_EQ(set.Contains(w.from), w.from == 1 || w.from == 4 || w.from == 5 || w.from == 9);
    }
    set.Truncate(5);
    EXPECT_EQ(set.Indexes(), (std::vector<int64_t>{1, 4}));
}

TEST(ListMenuItems, ItemsFollowTheirActionsTheEnabledSetAndTheSeparatorRules)
{
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/list_menus.json");
    const auto has = [](std::set<std::string> ids) { return [ids](const std::string& id) { return ids.contains(id); }; };
    using CItems = std::vector<COVListMenuItem>;
    const auto item = [](const char* title, const char* id, bool enabled) { COVListMenuItem i; i.title = title; i.id = id; i.enabled = enabled; return i; };
    COVListMenuItem separator;
    separator.separator = true;
    struct CMenuCase {
        const char* name;
        std::set<std::string> actions;
        std::optional<std::set<std::string>> enabled;
        CItems expected;
    };
    const CMenuCase Cases[] = {
        {"an item without an action is disabled even in the enabled set", {"ID_EDIT_COPY"}, std::set<std::string>{"ID_EDIT_CUT", "ID_EDIT_COPY"},
         {item("Cut", "ID_EDIT_CUT", false), item("Copy", "ID_EDIT_COPY", true), separator, item("Select All", "1203", false), separator,
          item("Delete", "IDC_DELETE", false), separator}},
        {"no enabled set enables every item with an action; 1203 is a number", {"ID_EDIT_CUT", "1203", "IDC_DELETE"}, std::nullopt,
         {item("Cut", "ID_EDIT_CUT", true), item("Copy", "ID_EDIT_COPY", false), separator, item("Select All", "1203", true), separator,
          item("Delete", "IDC_DELETE", true), separator}},
        {"outside the enabled set an item is disabled", {"ID_EDIT_CUT", "1203"}, std::set<std::string>{"1203"},
         {item("Cut", "ID_EDIT_CUT", false), item("Copy", "ID_EDIT_COPY", false), separator, item("Select All", "1203", true), separator,
          item("Delete", "IDC_DELETE", false), separator}},
    };
    for (const CMenuCase& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVListMenuItemsNamed("IDR_CHECKS", has(c.actions), c.enabled), c.expected);
    }
    EXPECT_TRUE(OVListMenuItemsNamed("IDR_NOT_THERE", has({"ID_EDIT_CUT"}), std::nullopt).empty());
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

}  // namespace
