// The filter pages dialog's rows without a display: Up and Down at the ends, dragged rows, the
// built-in order again, the Show All box's three states, sorting as the file browser orders
// names (checks follow their pages) and OK, which never hides every page.

#include "app/dialogs/model/filter_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::COVFilterPages;

// Writes the rows as one line, with "-" after an unchecked one: a checked and b unchecked give "a
// b-". Rows and Checks are parallel, so an operation that moved one without the other would show
// here.
std::string Joined(const COVFilterPages& pages)
{
    std::string text;
    for (size_t i = 0; i < pages.Rows().size(); ++i)
        text += (i ? " " : "") + pages.Rows()[i] + (pages.Checks()[i] ? "" : "-");
    return text;
}

// Keeps the order in which the model lists the selected rows, so the expected texts fix that order
// too.
std::string SelectionOf(const COVFilterPages& pages)
{
    std::string text;
    for (size_t row : pages.Selection())
        text += (text.empty() ? "" : ",") + std::to_string(row);
    return text;
}

TEST(FilterPagesTest, CasesOfTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(COVFilterPages&)> run;
        const char* rows;       // row names, "-" after an unchecked one
        const char* selection;  // selected rows
        // 1 when all rows are checked, 0 when none is, -1 for a mixture.
        int showAll;
    };
    // FillWithOrder takes the order, the hidden pages and the row to select, where -1 selects
    // none. The row names in each result show both the order and the checks.
    const Case cases[] = {
        {"filled: hidden rows unchecked, the given row selected",
         [](COVFilterPages& p) { p.FillWithOrder({"e", "d", "c", "b", "a"}, {"d"}, 1); }, "e d- c b a", "1", -1},
        {"a row outside selects nothing", [](COVFilterPages& p) { p.FillWithOrder({"a", "b"}, {}, 7); }, "a b", "",
         1},
        {"Up on the first row changes nothing",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {}, 0);
             p.Command("IDC_UP");
         },
         "a b c", "0", 1},
        {"Down on the last row changes nothing",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {}, 2);
             p.Command("IDC_DOWN");
         },
         "a b c", "2", 1},
        {"Down moves the row with its check and keeps it selected",
         [](COVFilterPages& p) {
             // The page that moves is the hidden one, so the result tells whether its check went
             // along or stayed at row 0.
             p.FillWithOrder({"a", "b", "c"}, {"a"}, 0);
             p.Command("IDC_DOWN");
         },
         "b a- c", "1", -1},
        {"Up without a selection changes nothing",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {}, -1);
             p.Command("IDC_UP");
         },
         "a b c", "", 1},
        {"rows 0 and 1 of five dragged to row 4",
         [](COVFilterPages& p) {
             // The target counts rows before the dragged ones are taken out. Removing a and b
             // leaves c d e, and row 4 becomes 4 - 2 = 2, so they land before e. The selection
             // follows them to rows 2 and 3.
             p.FillWithOrder({"a", "b", "c", "d", "e"}, {"b", "e"}, -1);
             p.MoveRowsTo({0, 1}, 4);
         },
         "c d a b- e-", "2,3", -1},
        {"rows dragged above the top land first",
         [](COVFilterPages& p) {
             // The rows are given as 3, 2 but land as c d, so they keep their order in the list.
             // The target -3 is limited to the top.
             p.FillWithOrder({"a", "b", "c", "d"}, {}, -1);
             p.MoveRowsTo({3, 2}, -3);
         },
         "c d a b", "0,1", 1},
        {"rows dragged past the end land last",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c", "d"}, {}, -1);
             p.MoveRowsTo({0}, 99);
         },
         "b c d a", "3", 1},
        {"Reset after reordering and hiding: the built-in order, all checked",
         [](COVFilterPages& p) {
             // The built-in order is the constructor's first argument, not the order last filled
             // in. Reset also clears the selection.
             p.FillWithOrder({"c", "a", "b"}, {"a", "c"}, 1);
             p.Command("IDC_RESET");
         },
         "a b c", "", 1},
        {"every row unchecked turns Show All off",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {}, -1);
             for (size_t i = 0; i < 3; ++i)
                 p.SetChecked(i, false);
         },
         "a- b- c-", "", 0},
        {"one checked is mixed",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {"a", "b", "c"}, -1);
             p.SetChecked(1, true);
         },
         "a- b c-", "", -1},
        {"Show All clicked from mixed shows every page, the selection stays",
         [](COVFilterPages& p) {
             // The second argument is the state of the box. The mixed state -1 counts as on and
             // checks each row, while 0 in the next case unchecks them.
             p.FillWithOrder({"a", "b", "c"}, {"a"}, 2);
             p.Command("IDC_ENABLE_ALL", -1);
         },
         "a b c", "2", 1},
        {"Show All clicked off hides every page",
         [](COVFilterPages& p) {
             p.FillWithOrder({"a", "b", "c"}, {}, -1);
             p.Command("IDC_ENABLE_ALL", 0);
         },
         "a- b- c-", "", 0},
        {"Sort by caption, file-name order, checks follow their pages",
         [](COVFilterPages& p) {
             // Case is ignored, so apple comes before Banana, and digits compare as numbers, so
             // page9 comes before page10. Pages a and page10 stay unchecked in their new places,
             // and the selection is dropped.
             p.FillWithOrder({"b", "page10", "a", "page9", "c"}, {"page10", "a"}, 0);
             p.Command("IDC_SORT");
         },
         // Captions: a "Zebra", b "apple", c "Banana"; the pages without one by name.
         "b c page9 page10- a-", "", -1},
        {"no rows: Show All is on", [](COVFilterPages& p) { p.FillWithOrder({}, {}, 0); }, "", "", 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new model, so none depends on another. Several cases fill in pages that
        // the built-in order lacks, such as e or page9, and these are kept as rows.
        COVFilterPages pages({"a", "b", "c"}, {{"a", "Zebra"}, {"b", "apple"}, {"c", "Banana"}, {"d", ""}});
        c.run(pages);
        EXPECT_EQ(Joined(pages), c.rows) << c.name;
        EXPECT_EQ(SelectionOf(pages), c.selection) << c.name;
        EXPECT_EQ(pages.ShowAllState(), c.showAll) << c.name;
    }
}

// OK with every page hidden keeps the dialog open and the given order; otherwise the order and
// the hidden set become the rows'.
TEST(FilterPagesTest, OkNeverHidesEveryPage)
{
    COVFilterPages pages({"a", "b", "c"}, {});
    pages.FillWithOrder({"c", "b", "a"}, {"b"}, -1);
    pages.Command("IDC_ENABLE_ALL", 0);
    // A refused Confirm changes neither Order nor Hidden, which still hold what the constructor
    // set. The edited rows remain, so the user can go on from there.
    EXPECT_FALSE(pages.Confirm());
    EXPECT_EQ(pages.Order(), (std::vector<std::string> {"a", "b", "c"})) << "nothing changed";
    EXPECT_TRUE(pages.Hidden().empty());

    // Row 2 is page a in the filled order c b a; one checked page is enough for Confirm to
    // succeed.
    pages.SetChecked(2, true);
    pages.Command("IDC_UP");  // nothing selected
    EXPECT_TRUE(pages.Confirm());
    EXPECT_EQ(pages.Order(), (std::vector<std::string> {"c", "b", "a"}));
    // The hidden set is replaced by the unchecked rows, so c joins b, which was hidden from the
    // start.
    EXPECT_EQ(pages.Hidden(), (std::set<std::string> {"c", "b"}));
    // An identifier that is no command of the dialog returns false.
    EXPECT_FALSE(pages.Command("IDC_OTHER"));

    COVFilterPages none({}, {});
    none.FillWithOrder({}, {}, -1);
    EXPECT_FALSE(none.Confirm()) << "a sheet without pages has nothing to show";
}

TEST(FilterPagesTest, CaptionsFallBackToTheName)
{
    // One page with a caption, one with an empty caption and one with no entry at all; the last
    // two show their names.
    COVFilterPages pages({"a", "d", "x"}, {{"a", "Alpha"}, {"d", ""}});
    pages.FillWithOrder({"a", "d", "x"}, {}, -1);
    EXPECT_EQ(pages.Caption(0), "Alpha");
    EXPECT_EQ(pages.Caption(1), "d");
    EXPECT_EQ(pages.Caption(2), "x");
}

}  // namespace
