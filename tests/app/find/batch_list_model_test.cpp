// The batch list editor without a display, over two dialog list models and an owner: the
// pages' states, the moves, pasting, cut and copy, the option items, "Save to Batch", the
// keys, drops and the import answers; and a seeded model check of random operations
// against a plain reference list, comparing after every step what the user sees: both
// lists' rows and checks, the selection, the pages' controls, the menu's enabling and the
// list a restart reads from the user defaults.

#include "app/dialogs/model/dialog_text.h"
#include "app/find/batch_list_model.h"
#include "app/find/batch_panel.h"
#include "app/find/list_file_fields.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/find/batch_test_print.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Stands in for the find or replace panel that owns the list. Its answers are plain fields a test
// can change between two calls, and it records what the model asks of it: `taken` counts the
// requests to take the fields, and `selected` keeps the items handed over, in order.
class COwner : public OVBatchListOwner {
public:
    // Decides which list the model treats as current. False means the find list and true the
    // replace list, so a test that sets this must also select rows in the matching list.
    bool replace = false;
    std::u16string find = u"F", replaceText = u"R";
    uint64_t flags = 0;
    int taken = 0;
    std::vector<OVBatchItem> selected;
    bool BatchListOfReplace() override { return replace; }
    void BatchListTakeFields() override { ++taken; }
    std::u16string BatchListFindString() override { return find; }
    std::u16string BatchListReplaceString() override { return replaceText; }
    uint64_t BatchListFindFlags() override { return flags; }
    void BatchListSelectedItem(const OVBatchItem& item) override { selected.push_back(item); }
    _GtkWindow* BatchListWindow() override { return nullptr; }
};

// Builds an item that is enabled and has an empty replace string unless told otherwise. The
// options stay as ItemWithFind leaves them, so a test sets the ones it needs on the result.
OVBatchItem Item(const char16_t* find, bool enabled = true, const char16_t* replace = u"")
{
    OVBatchItem item = OVBatchItem::ItemWithFind(find, replace);
    item.enabled = enabled;
    return item;
}

class BatchListModelTest : public ::testing::Test {
protected:
    // The panel is one shared object for the whole process, so it is first reloaded from this
    // test's own settings home. Otherwise items of an earlier test could show up here. The
    // pagesChanged hook is set before ShowItems so that m_pages already holds the state of the
    // first showing.
    void SetUp() override
    {
        OVBatchPanel::Shared().ReloadFromDefaults();
        m_model = std::make_unique<OVBatchListModel>(m_findList, m_replaceList, m_owner);
        m_model->pagesChanged = [this](const COVBatchPagesState& state) { m_pages = state; };
        m_model->ShowItems();
    }
    // The model goes first, while the lists and m_pages that it reports to still exist. The shared
    // panel is then emptied for the next test, with the settings home of this test still in place.
    void TearDown() override
    {
        m_model.reset();
        OVBatchPanel::Shared().SetItems({});
    }
    // Puts the items straight into the shared panel, past the model. The tests then look at
    // m_pages and the lists, so they also check that the model follows a change it did not make
    // itself.
    void Set(std::vector<OVBatchItem> items) { OVBatchPanel::Shared().SetItems(std::move(items)); }
    // The find strings in list order. They are enough to check order and membership where the test
    // gives its items different names.
    static std::vector<std::u16string> Finds()
    {
        std::vector<std::u16string> finds;
        for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
            finds.push_back(item.find);
        return finds;
    }
    OVBatchListModel& M() { return *m_model; }

    // Declared first, so it is built before the lists and the model and destroyed after them. The
    // lists and the owner also stand before m_model because the model is constructed from them.
    CSettingsTestHome m_home;
    COVDialogListModel m_findList{3, true}, m_replaceList{3, true};
    std::shared_ptr<COwner> m_owner = std::make_shared<COwner>();
    std::unique_ptr<OVBatchListModel> m_model;
    // A copy of the last state the model reported. It changes through the pagesChanged hook alone,
    // so an expectation on it also proves that the report was made.
    COVBatchPagesState m_pages;
};

TEST_F(BatchListModelTest, TheEnableAllBoxTheActionsAndTheCue)
{
    // One list described by its enabled flags, with the box state expected for it: 0 for off, 1
    // for on, -1 for mixed.
    struct CCase {
        std::vector<bool> enabled;
        int enableAll;
        bool actions;
    };
    // The empty list gives 0, not 1, although no item in it is disabled. One enabled item among
    // three gives -1, and that single item is enough to enable the actions.
    const CCase cases[] = {{{}, 0, false}, {{false, true, false}, -1, true}, {{true, true}, 1, true}, {{false}, 0, false}};
    for (const CCase& c : cases) {
        std::vector<OVBatchItem> items;
        for (bool on : c.enabled)
            items.push_back(Item(u"x", on));
        Set(items);
        EXPECT_EQ(m_pages.enableAll, c.enableAll);
        EXPECT_EQ(m_pages.actionsEnabled, c.actions);
        EXPECT_EQ(m_pages.cueShown, c.enabled.empty());
        // Replacing the items does not count as a modification, so saving stays disabled through
        // all the cases.
        EXPECT_FALSE(m_pages.saveEnabled);
    }
    // No item changes between this call and the check, so SetModified has to report the new page
    // state by itself.
    M().SetModified(true);
    EXPECT_TRUE(m_pages.saveEnabled);
    Set({Item(u"a", false), Item(u"b", true)});
    M().EnableAll(-1);
    EXPECT_EQ(m_pages.enableAll, 1) << "a mixed box becomes on";
    M().EnableAll(0);
    EXPECT_EQ(m_pages.enableAll, 0);
    // Both items were turned on from the mixed state and then off again, and the rows' check boxes
    // must show it as well as the box above them.
    EXPECT_EQ(m_findList.Checks(), (std::vector<int8_t>{0, 0}));

    const std::string cue = OVBatchListModel::CueText("Add");
    EXPECT_EQ(cue, "Paste multiline text here, or click 'Add'.\n\nRight-click for options.\n\n"
                   "Drop a file from the file manager to create a link.");
    // The second argument limits the length of the text: 5 leaves the first word of the cue.
    EXPECT_EQ(OVBatchListModel::CueText("Add", 5), "Paste");
    EXPECT_EQ(OVBatchListModel::CueText("\U0001F600", 27), "Paste multiline text here, ") << "the pair is kept whole";
}

TEST_F(BatchListModelTest, TheMovesByTable)
{
    // A move, the rows selected before it, and the order and selection expected after it. Each
    // case starts again from the five items 0 to 4.
    struct CCase {
        EOVBatchMove move;
        COVIndexSet selected;
        std::vector<std::u16string> order;
        COVIndexSet after;
    };
    // A selection with gaps moves as one closed block, placed relative to its first row. For Up
    // with {1, 3} the rows left are 0, 2, 4 and the block goes to index 0, giving 1, 3, 0, 2, 4.
    // For Down it goes to index 2, giving 0, 2, 1, 3, 4. Up on row 0 changes nothing.
    const CCase cases[] = {
        {EOVBatchMove::Up, {1, 3}, {u"1", u"3", u"0", u"2", u"4"}, {0, 1}},
        {EOVBatchMove::Down, {1, 3}, {u"0", u"2", u"1", u"3", u"4"}, {2, 3}},
        {EOVBatchMove::Top, {2, 4}, {u"2", u"4", u"0", u"1", u"3"}, {0, 1}},
        {EOVBatchMove::Bottom, {0, 2}, {u"1", u"3", u"4", u"0", u"2"}, {3, 4}},
        {EOVBatchMove::Up, {0}, {u"0", u"1", u"2", u"3", u"4"}, {0}},
        {EOVBatchMove::Down, {3}, {u"0", u"1", u"2", u"4", u"3"}, {4}},
    };
    for (const CCase& c : cases) {
        Set({Item(u"0"), Item(u"1"), Item(u"2"), Item(u"3"), Item(u"4")});
        m_findList.SetSelectedRows(c.selected);
        M().Move(c.move);
        EXPECT_EQ(Finds(), c.order);
        // The selection follows the moved items, so a repeated command keeps moving the same ones.
        EXPECT_EQ(m_findList.SelectedRows(), c.after);
    }
    // The argument of EnabledCommands says whether there is text to paste and has no bearing on
    // these two commands. Up depends on the first selected row and Down on the last one.
    m_findList.SetSelectedRows({4});
    EXPECT_FALSE(M().EnabledCommands(false).count("IDC_DOWN")) << "down on the last row";
    EXPECT_TRUE(M().EnabledCommands(false).count("IDC_UP"));
    m_findList.SetSelectedRows({0});
    EXPECT_FALSE(M().EnabledCommands(false).count("IDC_UP"));

    // Drags: the block lands at the destination less the dragged rows above it.
    struct CDrag {
        // The destination is a gap between rows, counted before the dragged rows are taken out. It
        // runs from 0, above the first row, to the row count, below the last.
        COVIndexSet rows;
        int64_t destination;
        std::vector<std::u16string> order;
        COVIndexSet after;
    };
    // In the last case rows 0 and 4 are dropped at gap 2. One dragged row, row 0, lies above the
    // gap, so the block goes to index 1 of the remaining 1, 2, 3 and the result is 1, 0, 4, 2, 3.
    const CDrag drags[] = {
        {{3}, 0, {u"3", u"0", u"1", u"2", u"4"}, {0}},
        {{0, 1}, 5, {u"2", u"3", u"4", u"0", u"1"}, {3, 4}},
        {{0, 4}, 2, {u"1", u"0", u"4", u"2", u"3"}, {1, 2}},
    };
    for (const CDrag& d : drags) {
        Set({Item(u"0"), Item(u"1"), Item(u"2"), Item(u"3"), Item(u"4")});
        M().MoveRows(d.rows, d.destination);
        EXPECT_EQ(Finds(), d.order);
        EXPECT_EQ(m_findList.SelectedRows(), d.after);
    }
}

TEST_F(BatchListModelTest, PastingCutAndCopy)
{
    Set({Item(u"a"), Item(u"b"), Item(u"c")});
    // Pasted items go in after the last selected row, here at index 1, and become the new
    // selection.
    m_findList.SetSelectedRows({0});
    // The fields are split by tabs: the state, the find string, the replace string, then the
    // option letters. A C among the letters sets match case, and "off" gives a disabled item.
    EXPECT_TRUE(M().Paste(u"on\tx\ty\t C     \t\r\noff\tz\t\t       \t\r\n"));
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"a", u"x", u"z", u"b", u"c"}));
    EXPECT_EQ(m_findList.SelectedRows(), (COVIndexSet{1, 2}));
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[1].matchCase);
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[2].enabled);
    // With nothing selected the paste goes to the end. Five items plus two make seven, so index 6
    // is the last one. A line without tabs is taken whole as the find string of an enabled item.
    m_findList.SetSelectedRows({});
    EXPECT_TRUE(M().Paste(u"plain one\nplain two"));
    EXPECT_EQ(OVBatchPanel::Shared().Items()[6].find, u"plain two");
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[6].enabled && OVBatchPanel::Shared().Items()[6].replace.empty());
    EXPECT_FALSE(M().Paste(u"")) << "no item";
    EXPECT_EQ(OVBatchPanel::Shared().Count(), 7u);

    // Cut, then paste: the items, their enabled state and options come back, not their titles.
    OVBatchItem titled = Item(u"t", false, u"r");
    titled.title = u"Title";
    titled.regularExpression = titled.matchWord = true;
    Set({Item(u"a"), titled, Item(u"c")});
    m_findList.SetSelectedRows({1});
    std::u16string text;
    std::string refusal;
    ASSERT_TRUE(M().Cut(text, refusal));
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"a", u"c"}));
    // Row 0 is selected so that the paste lands at index 1, the place the item was cut from.
    m_findList.SetSelectedRows({0});
    ASSERT_TRUE(M().Paste(text));
    // The title is not part of the copied text. It is put back into this local copy so that one
    // whole-item comparison can cover all the other fields.
    OVBatchItem back = OVBatchPanel::Shared().Items()[1];
    EXPECT_TRUE(back.title.empty());
    back.title = titled.title;
    EXPECT_EQ(back, titled);

    // A copy that cannot be written cuts nothing.
    OVBatchItem range = Item(u"1-2\t");
    range.numberRange = true;
    Set({range});
    m_findList.SetSelectedRows({0});
    EXPECT_FALSE(M().Cut(text, refusal));
    EXPECT_NE(refusal.find("number range"), std::string::npos);
    EXPECT_EQ(OVBatchPanel::Shared().Count(), 1u);
}

TEST_F(BatchListModelTest, OptionItemsAndSaveToBatch)
{
    OVBatchItem fuzzy = Item(u"a");
    fuzzy.fuzzy = fuzzy.matchCase = true;
    Set({fuzzy, Item(u"b")});
    m_findList.SetSelectedRows({});
    // The options act on the selected rows, so without a selection each of them must be disabled.
    for (const COVBatchOptionItem& option : M().OptionItems())
        EXPECT_FALSE(option.enabled) << option.id << " with nothing selected";
    m_findList.SetSelectedRows({0});
    std::vector<COVBatchOptionItem> options = M().OptionItems();
    // The tests address the options by index: case, whole word, fuzzy, none, regular expression,
    // escape sequences, number range. A change of that order has to be carried into the indexes
    // here and into the ids of the model check.
    ASSERT_EQ(options.size(), 7u);
    EXPECT_TRUE(options[0].checked && options[2].checked && options[3].checked) << "case, fuzzy, none";
    EXPECT_TRUE(options[3].separatorBefore);
    // The second argument is the check the user saw before choosing, so false turns the option on.
    // The rows are passed in and need not come from the current selection.
    M().OptionChosen("IDC_REG_EXP", false, {0});
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[0].regularExpression);
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[0].fuzzy) << "an expression loses fuzzy matching";
    EXPECT_FALSE(M().OptionItems()[2].enabled) << "fuzzy is off while the expression is checked";
    EXPECT_EQ(m_findList.SelectedRows(), (COVIndexSet{0}));
    m_findList.SetSelectedRows({0, 1});
    // An option shows as checked when all the selected rows have it. Choosing it while unchecked
    // sets it on both rows, including the one that had it already. Choosing it while checked
    // clears it on both.
    EXPECT_FALSE(M().OptionItems()[0].checked) << "only one of the two has match case";
    M().OptionChosen("IDC_CASE", false, {0, 1});
    EXPECT_TRUE(M().OptionItems()[0].checked);
    M().OptionChosen("IDC_CASE", true, {0, 1});
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[0].matchCase || OVBatchPanel::Shared().Items()[1].matchCase);
    // Row 7 is past the end of this list of two and must be ignored. None belongs to the kinds, of
    // which an item has one at a time, so choosing it clears the regular expression even though
    // the check passed in is true.
    M().OptionChosen("IDC_NONE", true, {0, 1, 7});
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[0].regularExpression) << "a kind is set whatever the check";

    // Save to Batch: two rows take the options only; one row the strings too.
    const std::string none = (m_home.Root() / "none").string();
    const OVBatchItem linked = OVBatchItem::ItemWithLinkedFile(Utf8ToU16(none), false);
    Set({Item(u"a", true, u"r"), linked, Item(u"c")});
    m_owner->flags = ovFindReplaceOnlyWord | ovFindReplaceEscSeq;
    // Makes the replace list current, so the selection that counts for SaveToBatch is the one set
    // in m_replaceList.
    m_owner->replace = true;
    M().SetModified(true);
    m_replaceList.SetSelectedRows({0, 2});
    M().SaveToBatch();
    // The owner is asked once per save to take its fields, so that what the user has typed is what
    // gets read.
    EXPECT_EQ(m_owner->taken, 1);
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"a", Utf8ToU16(none), u"c"}));
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[2].matchWord && OVBatchPanel::Shared().Items()[2].escapeSequence);
    EXPECT_FALSE(M().Modified());
    EXPECT_FALSE(m_pages.saveEnabled);
    // With exactly one row selected the owner's strings F and R replace the item's own. Its find
    // string is then no longer a path, so the link mark has to go as well.
    m_replaceList.SetSelectedRows({1});
    M().SaveToBatch();
    const OVBatchItem saved = OVBatchPanel::Shared().Items()[1];
    EXPECT_EQ(saved.find, u"F");
    EXPECT_EQ(saved.replace, u"R");
    EXPECT_FALSE(saved.linkFile) << "a linked-file item becomes an ordinary one";
    EXPECT_TRUE(saved.matchWord);
    // Back on the find list the owner still offers R as its replace string, but a find page has no
    // such field. The item must therefore keep its r.
    m_owner->replace = false;
    m_findList.SetSelectedRows({0});
    M().SaveToBatch();
    EXPECT_EQ(OVBatchPanel::Shared().Items()[0].replace, u"r") << "the find page keeps the replace string";
}

TEST_F(BatchListModelTest, KeysDropsEditsAndTakingAnItem)
{
    // A key press and the command expected for it. An empty command means that the list leaves the
    // key alone.
    struct CKey {
        COVBatchKey key;
        const char* command;
    };
    using S = COVBatchKey::ESpecial;
    // The same letter 'a' appears with the modifier flag on and off: with it the command is select
    // all, without it there is none. 'q' shows that a letter with the modifier but no command also
    // gives the empty string.
    const CKey keys[] = {
        {{U'a', true, S::None}, "IDC_SELECT_ALL"}, {{U'b', true, S::None}, "IDC_BOTTOM"}, {{U'c', true, S::None}, "ID_EDIT_COPY"},
        {{U'd', true, S::None}, "IDC_DOWN"},       {{U't', true, S::None}, "IDC_TOP"},    {{U'u', true, S::None}, "IDC_UP"},
        {{U'v', true, S::None}, "ID_EDIT_PASTE"},  {{U'x', true, S::None}, "ID_EDIT_CUT"}, {{U'q', true, S::None}, ""},
        {{0, false, S::Return}, "take"},           {{0, false, S::Delete}, "IDC_DELETE"}, {{0, false, S::F2}, "IDC_RENAME"},
        {{U'a', false, S::None}, ""},
    };
    for (const CKey& k : keys)
        EXPECT_EQ(OVBatchListModel::CommandOfKey(k.key), k.command) << k.command;

    // A folder and a file dropped: one linked-file item with the owner's match case.
    const std::filesystem::path file = m_home.Root() / "pairs.txt";
    CAppTestHome::Write(file, "a\tb\n");
    m_owner->flags = ovFindReplaceCase;
    // The folder is skipped without any words, so the answer is empty. The file becomes one item,
    // and the checks below rely on its being selected right after it is added.
    EXPECT_EQ(M().AddLinkedFiles({m_home.Root().string(), file.string()}), "");
    ASSERT_EQ(OVBatchPanel::Shared().Count(), 1u);
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[0].linkFile && OVBatchPanel::Shared().Items()[0].matchCase);
    EXPECT_TRUE(M().CanOpenLinkedFiles());
    EXPECT_EQ(M().SelectedLinkedPaths(), std::vector<std::string>{file.string()});

    // Check boxes, edits and Return.
    Set({Item(u"a"), Item(u"b")});
    // BoxClicked changes this one list. ListChanged then carries the change to the shared items,
    // and from there it reaches the replace list.
    m_findList.BoxClicked(1, false);
    M().ListChanged(m_findList);
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[1].enabled);
    EXPECT_EQ(m_replaceList.Checks(), (std::vector<int8_t>{1, 0})) << "both lists follow";
    // Column 0 is the find string and column 1 the replace string. Row 5 and column 2 do not exist
    // in this list of two, and text typed for them must be dropped without touching an item.
    M().ItemOfRowColumnTyped(0, 1, "new replace");
    M().ItemOfRowColumnTyped(1, 0, "new find");
    M().ItemOfRowColumnTyped(5, 0, "nothing");
    M().ItemOfRowColumnTyped(0, 2, "nothing");
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"a", u"new find"}));
    EXPECT_EQ(m_replaceList.Rows()->Cell(0, 1), "new replace");
    M().TakeItemOfRow(1);
    // Row 9 is past the end, so the owner must not be called. The size of 1 below belongs to row
    // 1.
    M().TakeItemOfRow(9);
    ASSERT_EQ(m_owner->selected.size(), 1u);
    EXPECT_EQ(m_owner->selected[0].find, u"new find");

    // New: an empty item whose find cell is edited.
    COVListCell editing;
    COVListViewHooks hooks;
    hooks.beginEdit = [&](COVListCell cell) { editing = cell; };
    m_findList.SetViewHooks(std::move(hooks));
    M().NewItem();
    EXPECT_EQ(editing, (COVListCell{2, 0}));
    EXPECT_EQ(OVBatchPanel::Shared().Count(), 3u);
}

TEST_F(BatchListModelTest, ImportDecodesFirstAndAsksOnlyForItems)
{
    std::string message;
    // The bytes of a file that cannot be imported and the exact words expected for them, with
    // `what` naming the case in a failure.
    struct CBytes {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The second case needs its length of 5 because the bytes contain a NUL. Its literal is split
    // so that the 'a' is not read as part of the hex escape. After the mark FF FE three bytes are
    // left, which is not a whole number of UTF-16 units. In the third case C3 opens a two-byte
    // sequence that "(" cannot complete.
    const CBytes refused[] = {
        {"an empty file", "", "The file has no batch items."},
        {"an odd byte count after FF FE", std::string("\xFF\xFE" "a\0b", 5), "The file cannot be read as a list."},
        {"invalid UTF-8", "\xC3(", "The file cannot be read as a list."},
        {"blank lines", "\r\n\r\n", "The file has no batch items."},
        {"records with both strings empty", "on\t\t\t  R    \t\r\noff\t\t\r\n", "The file has no batch items."},
    };
    // ImportItemsOf is static and only decodes. A refused file therefore fails before
    // FinishImport, the step that changes the list, and the kept item shows that.
    Set({Item(u"kept")});
    for (const CBytes& b : refused) {
        EXPECT_FALSE(OVBatchListModel::ImportItemsOf(b.bytes, message)) << b.what;
        EXPECT_EQ(message, b.message) << b.what;
        EXPECT_EQ(Finds(), std::vector<std::u16string>{u"kept"}) << "the list stays: " << b.what;
    }
    // A paste of the same blank text adds nothing either.
    for (const std::u16string_view blank : {u"\r\n\r\n", u"on\t\t\t  R    \t\r\noff\t\t\r\n"}) {
        EXPECT_FALSE(M().Paste(blank));
        EXPECT_EQ(Finds(), std::vector<std::u16string>{u"kept"});
    }
    EXPECT_TRUE(M().Paste(u"\r\nx\r\n\r\n")) << "blank lines around an item are dropped";
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"kept", u"x"}));
    std::u16string text;
    std::string refusal;
    ASSERT_TRUE(OVBatchTextOfItems({Item(u"i1"), Item(u"i2", false)}, text, refusal));
    const std::string file = OVListFileData(text);
    // The user's answer to the import question: 0 adds to the list, 1 replaces it and -1 cancels.
    // `finds` is the list expected afterwards.
    struct CAnswer {
        int answer;
        std::vector<std::u16string> finds;
    };
    const CAnswer answers[] = {{0, {u"kept", u"i1", u"i2"}}, {1, {u"i1", u"i2"}}, {-1, {u"kept"}}};
    for (const CAnswer& a : answers) {
        // Each answer starts from a single item, because the question is asked only when the list
        // has something to lose.
        Set({Item(u"kept")});
        EXPECT_TRUE(M().ImportAsks());
        std::optional<std::vector<OVBatchItem>> items = OVBatchListModel::ImportItemsOf(file, message);
        ASSERT_TRUE(items);
        M().FinishImport(std::move(*items), a.answer);
        EXPECT_EQ(Finds(), a.finds);
    }
    Set({});
    EXPECT_FALSE(M().ImportAsks());

    // Export writes all items through a safe replacement; a read of it gives them back.
    Set({Item(u"e1"), Item(u"e2", false, u"r")});
    std::string bytes;
    ASSERT_TRUE(M().ExportData(bytes, refusal));
    const std::string path = (m_home.Root() / "Batch.tsv").string();
    // An empty string means that the write succeeded. Otherwise the string holds the words for the
    // user, as for the missing folder "no" below, which the write does not create.
    EXPECT_EQ(OVReplaceFileContents(path, bytes), "");
    EXPECT_EQ(CAppTestHome::Read(path), bytes);
    // The exported bytes begin with the UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(OVReplaceFileContents((m_home.Root() / "no" / "Batch.tsv").string(), bytes), "");
}

// A batch list exported into a folder named in bytes that are not UTF-8 is written there (not
// under U+FFFD) and reads back; the words of a failed write name the folder readably.
TEST_F(BatchListModelTest, AnExportIntoAFolderNamedInBytesThatAreNotUtf8ReadsBack)
{
    const std::filesystem::path raw = m_home.Root() / "caf\xE9";  // Latin-1
    std::filesystem::create_directories(raw);
    Set({Item(u"e1"), Item(u"e2", false, u"r")});
    std::string bytes, refusal, message;
    ASSERT_TRUE(M().ExportData(bytes, refusal));
    const std::string path = (raw / "Batch.tsv").string();
    EXPECT_EQ(OVReplaceFileContents(path, bytes), "");
    EXPECT_FALSE(std::filesystem::exists(m_home.Root() / "caf\xEF\xBF\xBD"));
    const std::optional<std::string> read = OVReadListFile(path, &message);
    ASSERT_TRUE(read) << message;
    std::optional<std::vector<OVBatchItem>> items = OVBatchListModel::ImportItemsOf(*read, message);
    ASSERT_TRUE(items) << message;
    // Emptied first, so that answer 0, which appends, leaves exactly the two items that were read.
    Set({});
    M().FinishImport(std::move(*items), 0);
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"e1", u"e2"}));
    // Two failures share the checks: a write into a missing folder and a read of a missing file.
    // If the read succeeded against expectation, the entry would be the empty string and the
    // search for the folder's name below would fail.
    for (const std::string& failed : {OVReplaceFileContents((raw / "no" / "Batch.tsv").string(), bytes),
                                      OVReadListFile((raw / "none.tsv").string(), &message) ? "" : message}) {
        SCOPED_TRACE(failed);
        // OVDisplayText leaves valid UTF-8 as it is, so an unchanged string proves the words can
        // be shown. The byte E9 must appear in them as U+FFFD, whose UTF-8 form is EF BF BD.
        EXPECT_EQ(OVDisplayText(failed), failed) << "valid UTF-8";
        EXPECT_NE(failed.find("caf\xEF\xBF\xBD/"), std::string::npos);
    }
}

// A file dropped or chosen whose path is not UTF-8 is not linked (kept as text it would name
// another file) and the words say why; a file beside it in UTF-8 is linked.
TEST_F(BatchListModelTest, AFileWhosePathIsNotUtf8IsNotLinkedAndTheWordsSayWhy)
{
    const std::filesystem::path raw = m_home.Root() / "caf\xE9.txt", text = m_home.Root() / "pairs.txt";
    CAppTestHome::Write(raw, "a\tb\n");
    CAppTestHome::Write(text, "c\td\n");
    std::string refusal;
    // Takes the refusal words from the function itself, so the checks below compare with them and
    // do not repeat the wording.
    EXPECT_FALSE(OVLinkedPathText(raw.string(), refusal));
    EXPECT_NE(refusal, "");
    Set({Item(u"kept")});
    EXPECT_EQ(M().AddLinkedFiles({raw.string()}), refusal);
    EXPECT_EQ(Finds(), std::vector<std::u16string>{u"kept"}) << "nothing added";
    // One refused path does not stop the others. The words still come back although the second
    // file was linked, so a non-empty answer does not mean that nothing was added.
    EXPECT_EQ(M().AddLinkedFiles({raw.string(), text.string()}), refusal);
    ASSERT_EQ(OVBatchPanel::Shared().Count(), 2u);
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[1].linkFile);
    EXPECT_EQ(U16ToUtf8(OVBatchPanel::Shared().Items()[1].find), text.string());
    EXPECT_EQ(M().AddLinkedFiles({text.string()}), "");
}

// The two roads of a file panel's chosen path: the list's Add a Linked File (the model, with
// its owner's match case) and the find and grep panels' pop-up (the shared list, with the
// panel's). Each skips a folder, refuses a path that is not UTF-8 in words and links a file.
TEST_F(BatchListModelTest, AFileChosenInEitherFilePanelIsLinkedOrRefusedAlike)
{
    const std::filesystem::path raw = m_home.Root() / "caf\xE9.txt", text = m_home.Root() / "pairs.txt";
    CAppTestHome::Write(raw, "a\tb\n");
    CAppTestHome::Write(text, "c\td\n");
    std::string words;
    ASSERT_FALSE(OVLinkedPathText(raw.string(), words));
    // One way to link a chosen file, reduced to a call with a path and a match case setting that
    // returns the words for the user. The same checks can then run over both ways.
    struct CRoad {
        const char* name;
        std::function<std::string(const std::string&, bool)> choose;
    };
    const CRoad roads[] = {
        {"the list's file panel",
         [this](const std::string& path, bool matchCase) {
             m_owner->flags = matchCase ? ovFindReplaceCase : 0;
             return M().AddLinkedFiles({path});
         }},
        {"the panels' pop-up",
         [](const std::string& path, bool matchCase) {
             return OVBatchListModel::AddLinkedFilesToPanel({path}, matchCase);
         }},
    };
    for (const CRoad& road : roads) {
        SCOPED_TRACE(road.name);
        Set({Item(u"kept")});
        EXPECT_EQ(road.choose(m_home.Root().string(), true), "") << "a folder";
        EXPECT_EQ(road.choose(raw.string(), true), words);
        EXPECT_EQ(Finds(), std::vector<std::u16string>{u"kept"}) << "nothing added";
        // The same file is linked twice with different match case settings. The second call adds
        // an item of its own and does not merge with or change the first, hence the three items
        // below.
        EXPECT_EQ(road.choose(text.string(), true), "");
        EXPECT_EQ(road.choose(text.string(), false), "");
        const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
        ASSERT_EQ(items.size(), 3u);
        for (size_t i : {1, 2}) {
            EXPECT_TRUE(items[i].linkFile);
            EXPECT_EQ(items[i].matchCase, i == 1);
            EXPECT_EQ(U16ToUtf8(items[i].find), text.string());
        }
        // EnabledItems replaces each linked item with the pairs in its file. The file holds one
        // pair, so the kept item and two links give 1 + 1 + 1 = 3.
        const std::optional<std::vector<OVBatchItem>> expanded = OVBatchPanel::Shared().EnabledItems();
        ASSERT_TRUE(expanded);
        EXPECT_EQ(expanded->size(), 3u) << "kept and the linked file's pair, twice";
    }
}

// ---- the seeded model check -------------------------------------------------------------------

/// The reference: a plain vector of items and a selection, each operation written out again.
struct CReference {
    std::vector<OVBatchItem> items;
    COVIndexSet selected;

    // Takes the block out, keeping the order within both parts, and puts it back at index `at` of
    // the remaining rows. With items 0 to 4, block {0, 4} and `at` 1, the rest is 1, 2, 3 and the
    // result is 1, 0, 4, 2, 3 with rows 1 and 2 selected. An index outside the rest is clamped to
    // its ends.
    void MoveBlock(const COVIndexSet& block, int64_t at)
    {
        std::vector<OVBatchItem> moved, rest;
        for (size_t i = 0; i < items.size(); ++i)
            (block.Contains(int64_t(i)) ? moved : rest).push_back(items[i]);
        at = std::clamp<int64_t>(at, 0, int64_t(rest.size()));
        rest.insert(rest.begin() + at, moved.begin(), moved.end());
        items = rest;
        selected = COVIndexSet::Range(at, int64_t(moved.size()));
    }
};

TEST_F(BatchListModelTest, SeededModelCheckOfTheEditorsOperations)
{
    // The seed is fixed, so a failing round can be reached again by running the same test.
    std::mt19937 rng(7041);
    CReference ref;
    std::u16string clipboard;
    int steps = 0;
    // Gives 0 to n - 1. n must be above zero because of the modulo, which is why the cases that
    // pick a row leave early on an empty list.
    const auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
    // Takes each row with a chance of one in three. The result can have gaps or be empty, which
    // the moves, drags and deletions need to meet.
    const auto randomSelection = [&](int64_t count) {
        COVIndexSet rows;
        for (int64_t i = 0; i < count; ++i)
            if (rnd(3) == 0)
                rows.Add(i);
        return rows;
    };
    for (int round = 0; round < 4000; ++round) {
        // The count before the operation. The cases use it for positions in the old list, while
        // the checks after the switch count again.
        const int64_t n = int64_t(ref.items.size());
        // The list that is current before the operation. Case 12 changes the current list, so it
        // and the checks after the switch ask M().List() again.
        COVDialogListModel& list = M().List();
        const int op = rnd(14);
        // Stays empty when a case leaves early. Such a round still counts as a step and is still
        // compared in full.
        std::string what;
        switch (op) {
        case 0: {  // select
            ref.selected = randomSelection(n);
            list.SetSelectedRows(ref.selected);
            what = "select";
            break;
        }
        case 1: {  // check box
            if (n == 0)
                break;
            const int64_t row = rnd(int(n));
            const bool on = !ref.items[size_t(row)].enabled;
            list.BoxClicked(row, on);
            M().ListChanged(list);
            ref.items[size_t(row)].enabled = on;
            what = "check";
            break;
        }
        case 2: {  // edit
            if (n == 0)
                break;
            const int64_t row = rnd(int(n)), column = rnd(2);
            const std::string text = "e" + std::to_string(rnd(5));
            M().ItemOfRowColumnTyped(row, column, text);
            (column == 0 ? ref.items[size_t(row)].find : ref.items[size_t(row)].replace) = Utf8ToU16(text);
            what = "edit";
            break;
        }
        case 3: {  // drag
            // A drag needs at least one row, so one is picked when the random selection is empty.
            // The dragged rows need not be the selected ones, but the reference selects the block
            // afterwards.
            if (n == 0)
                break;
            COVIndexSet rows = randomSelection(n);
            if (rows.Empty())
                rows.Add(rnd(int(n)));
            const int64_t destination = rnd(int(n) + 1);
            int64_t above = 0;
            for (int64_t r : rows.Indexes())
                above += r < destination;
            M().MoveRows(rows, destination);
            ref.MoveBlock(rows, destination - above);
            what = "drag";
            break;
        }
        case 4: {  // enable all
            // Gives -1, 0 or 1. Both -1 and 1 turn all the items on, as a click on a mixed box
            // does.
            const int state = rnd(3) - 1;
            M().EnableAll(state);
            for (OVBatchItem& item : ref.items)
                item.enabled = state != 0;
            what = "enable all";
            break;
        }
        case 5: {  // paste
            // Zero lines are possible too. The paste must then report false and leave both the
            // items and the selection as they were.
            const int lines = rnd(3);
            std::u16string text;
            std::vector<OVBatchItem> pasted;
            for (int i = 0; i < lines; ++i) {
                OVBatchItem item = Item((u"p" + std::u16string(1, char16_t(u'0' + rnd(10)))).c_str(), rnd(2), u"q");
                item.matchCase = rnd(2);
                pasted.push_back(item);
            }
            std::string refusal;
            ASSERT_TRUE(OVBatchTextOfItems(pasted, text, refusal));
            const bool ok = M().Paste(text);
            EXPECT_EQ(ok, !pasted.empty());
            if (ok) {
                const int64_t at = ref.selected.Empty() ? n : ref.selected.Last() + 1;
                ref.items.insert(ref.items.begin() + at, pasted.begin(), pasted.end());
                ref.selected = COVIndexSet::Range(at, int64_t(pasted.size()));
            }
            what = "paste";
            break;
        }
        case 6:
        case 7: {  // copy or cut
            std::u16string text;
            std::string refusal;
            std::vector<OVBatchItem> chosen;
            // Indexes come in ascending order, so the expected text has the rows in list order.
            for (int64_t r : ref.selected.Indexes())
                chosen.push_back(ref.items[size_t(r)]);
            std::u16string expected;
            ASSERT_TRUE(OVBatchTextOfItems(chosen, expected, refusal));
            ASSERT_TRUE(op == 6 ? M().Copy(text, refusal) : M().Cut(text, refusal));
            EXPECT_EQ(text, expected);
            // Kept only to tell EnabledCommands whether there is something to paste. The paste
            // case makes its own text.
            clipboard = text;
            // A cut with nothing selected succeeds but removes nothing. After a real cut no row is
            // selected.
            if (op == 7 && !ref.selected.Empty()) {
                std::vector<OVBatchItem> kept;
                for (int64_t i = 0; i < n; ++i)
                    if (!ref.selected.Contains(i))
                        kept.push_back(ref.items[size_t(i)]);
                ref.items = kept;
                ref.selected.Clear();
            }
            what = op == 6 ? "copy" : "cut";
            break;
        }
        case 8: {  // delete
            M().DeleteSelected();
            if (!ref.selected.Empty()) {
                std::vector<OVBatchItem> kept;
                for (int64_t i = 0; i < n; ++i)
                    if (!ref.selected.Contains(i))
                        kept.push_back(ref.items[size_t(i)]);
                ref.items = kept;
                ref.selected.Clear();
            }
            what = "delete";
            break;
        }
        case 9: {  // the move commands
            const EOVBatchMove move = EOVBatchMove(rnd(4));
            M().Move(move);
            if (!ref.selected.Empty()) {
                // The number of rows outside the block, and so the largest index at which it can
                // go back in. For {1, 3} out of five it is 3: Up goes to 0, Down to 2 and Bottom
                // to 3.
                const int64_t remaining = n - ref.selected.Count();
                const int64_t at = move == EOVBatchMove::Top      ? 0
                                   : move == EOVBatchMove::Bottom ? remaining
                                   : move == EOVBatchMove::Up     ? std::max<int64_t>(0, ref.selected.First() - 1)
                                                                  : std::min(ref.selected.First() + 1, remaining);
                ref.MoveBlock(ref.selected, at);
            }
            what = "move";
            break;
        }
        case 10: {  // an option item
            // In the order of OptionItems, since `which` indexes both this table and the model's
            // answer.
            static const char* ids[] = {"IDC_CASE", "IDC_ONLY_WORD", "IDC_FUZZY", "IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE", "IDC_NUMBER_RANGE"};
            const size_t which = size_t(rnd(7));
            const std::vector<COVBatchOptionItem> options = M().OptionItems();
            // A disabled item cannot be chosen from the menu, so the step is skipped. This covers
            // an empty selection as well as fuzzy while an expression is checked.
            if (!options[which].enabled)
                break;
            const bool checked = options[which].checked;
            M().OptionChosen(ids[which], checked, ref.selected);
            for (int64_t r : ref.selected.Indexes()) {
                OVBatchItem& item = ref.items[size_t(r)];
                switch (which) {
                case 0: item.matchCase = !checked; break;
                case 1: item.matchWord = !checked; break;
                case 2: item.fuzzy = !checked; break;
                // The four kinds exclude each other, so all three flags are written each time. For
                // None, index 3, all three become false.
                default:
                    item.regularExpression = which == 4;
                    item.escapeSequence = which == 5;
                    item.numberRange = which == 6;
                }
                // Applied after every choice, not just after a change of kind. In a mixed
                // selection fuzzy can be chosen for a row that is already an expression, and that
                // row must stay without it.
                if (item.regularExpression || item.numberRange)
                    item.fuzzy = false;
            }
            what = "option";
            break;
        }
        case 11: {  // Save to Batch
            m_owner->find = u"s" + std::u16string(1, char16_t(u'0' + rnd(10)));
            m_owner->flags = rnd(2) ? ovFindReplaceCase : ovFindReplaceRegExp | ovExFindFuzzy;
            M().SetModified(true);
            M().SaveToBatch();
            for (int64_t r : ref.selected.Indexes()) {
                OVBatchItem& item = ref.items[size_t(r)];
                if (ref.selected.Count() == 1) {
                    item.find = m_owner->find;
                    if (m_owner->replace)
                        item.replace = m_owner->replaceText;
                    item.linkFile = false;
                }
                // The reference uses the item's own TakeFlags here. This step therefore checks
                // which rows receive the flags, not how the flags turn into options.
                item.TakeFlags(m_owner->flags);
            }
            what = "save to batch";
            break;
        }
        case 12: {  // the owner switches pages: the other list is current, with its own selection
            // The model is not told of the switch. It asks the owner which page is in use, so
            // changing the answer is enough to make List() give the other list.
            m_owner->replace = !m_owner->replace;
            // The reference tracks one selection, that of the current list, and so has to take
            // over the other list's here. Rows past the end are cut off, as they are before the
            // comparison below.
            ref.selected = M().List().SelectedRows();
            ref.selected.Truncate(n);
            what = "switch";
            break;
        }
        case 13: {  // import with an answer
            std::vector<OVBatchItem> imported{Item(u"imp"), Item(u"ort", false)};
            const int answer = rnd(3) - 1;
            const bool asks = M().ImportAsks();
            // On an empty list no question is asked and the items are taken as with answer 1. A
            // cancel, -1, must leave the items and the selection unchanged. Otherwise the two
            // imported rows end up selected, at n when appended and at 0 when they replace the
            // list.
            M().FinishImport(imported, asks ? answer : 1);
            if (!asks || answer >= 0) {
                if (asks && answer == 0) {
                    ref.selected = COVIndexSet::Range(n, 2);
                    ref.items.insert(ref.items.end(), imported.begin(), imported.end());
                } else {
                    ref.items = imported;
                    ref.selected = COVIndexSet::Range(0, 2);
                }
            }
            what = "import";
            break;
        }
        }
        ++steps;
        // Everything the user sees, after every step.
        const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
        // ASSERT stops the test at the first difference. Later rounds would build on a reference
        // that no longer matches and would hide the operation at fault.
        ASSERT_EQ(items, ref.items) << "round " << round << " after " << what;
        const int64_t count = int64_t(items.size());
        ASSERT_EQ(m_findList.RowCount(), count);
        ASSERT_EQ(m_replaceList.RowCount(), count);
        for (int64_t r = 0; r < count; ++r) {
            const OVBatchItem& item = ref.items[size_t(r)];
            // Column 0 is compared in the find list. Column 1 differs between the two: the find
            // list shows the option letters there and the replace list the replace string.
            ASSERT_EQ(m_findList.Rows()->Cell(r, 0), U16ToUtf8(item.find));
            ASSERT_EQ(m_findList.Rows()->Cell(r, 1), U16ToUtf8(OVBatchFlagLetters(item.Flags())));
            ASSERT_EQ(m_replaceList.Rows()->Cell(r, 1), U16ToUtf8(item.replace));
            ASSERT_EQ(m_findList.Checks()[size_t(r)], item.enabled ? 1 : 0);
            ASSERT_EQ(m_replaceList.Checks()[size_t(r)], item.enabled ? 1 : 0);
        }
        COVIndexSet shown = M().List().SelectedRows();
        shown.Truncate(count);
        ASSERT_EQ(shown, ref.selected) << "round " << round << " after " << what;
        size_t enabled = 0;
        for (const OVBatchItem& item : ref.items)
            enabled += item.enabled;
        // Zero is tested first, so the empty list gives 0 even though its enabled count equals its
        // size.
        ASSERT_EQ(m_pages.enableAll, enabled == 0 ? 0 : enabled == ref.items.size() ? 1 : -1);
        ASSERT_EQ(m_pages.actionsEnabled, enabled > 0);
        ASSERT_EQ(m_pages.cueShown, ref.items.empty());
        ASSERT_EQ(m_pages.saveEnabled, M().Modified());
        const std::set<std::string> on = M().EnabledCommands(!clipboard.empty());
        ASSERT_EQ(on.count("ID_EDIT_COPY") == 1, !ref.selected.Empty());
        ASSERT_EQ(on.count("IDC_RENAME") == 1, ref.selected.Count() == 1);
        // Up looks at the first selected row and Down at the last. With {1, 4} of five rows Up is
        // enabled and Down is not, although the Move call itself would still accept it.
        ASSERT_EQ(on.count("IDC_UP") == 1, !ref.selected.Empty() && ref.selected.First() > 0);
        ASSERT_EQ(on.count("IDC_DOWN") == 1, !ref.selected.Empty() && ref.selected.Last() < count - 1);
        ASSERT_EQ(on.count("IDC_EXPORT") == 1, count > 0);
        ASSERT_EQ(on.count("ID_EDIT_PASTE") == 1, !clipboard.empty());
        // Runs in 80 of the 4000 rounds, because it goes through the stored defaults. Synchronize
        // has to come before Forget, or changes not yet written would be lost before the read.
        if (round % 50 == 0) {
            // What a restart reads: the stored list, items with empty strings dropped.
            OVUserDefaults::Standard().Synchronize();
            OVUserDefaults::Standard().Forget();
            const std::string json = OVUserDefaults::Standard().Json(OVBatchItemsKey).value_or("[]");
            rapidjson::Document doc;
            doc.Parse(json.c_str());
            ASSERT_TRUE(doc.IsArray());
            std::vector<OVBatchItem> stored;
            // An entry that does not turn into an item is left out, so it shows up as a missing
            // item in the comparison below.
            for (const rapidjson::Value& v : doc.GetArray())
                if (std::optional<OVBatchItem> item = OVBatchItem::ItemWithDictionary(v); item && !(item->find.empty() && item->replace.empty()))
                    stored.push_back(*item);
            std::vector<OVBatchItem> expected;
            for (const OVBatchItem& item : ref.items)
                if (!(item.find.empty() && item.replace.empty()))
                    expected.push_back(item);
            ASSERT_EQ(stored, expected) << "round " << round;
        }
    }
    // A skipped operation leaves the switch but not the loop, so each round adds one step and the
    // total must equal the number of rounds.
    EXPECT_EQ(steps, 4000);
}

}  // namespace

namespace {

// Needs no model or lists, so it is a plain test outside the fixture with a settings home of its
// own.
TEST(BatchOptionTitleTest, EveryOptionItemHasWordsWhenTheViewLacksItsCheckBox)
{
    CSettingsTestHome home;
    const std::pair<const char*, const char*> titles[] = {
        {"IDC_CASE", "Match case"},       {"IDC_ONLY_WORD", "Match whole word"},      {"IDC_FUZZY", "Fuzzy"},
        {"IDC_NONE", "None"},             {"IDC_REG_EXP", "Regular expressions"},      {"IDC_ESCAPE", "Escape sequences"},
        {"IDC_NUMBER_RANGE", "Number range"},
    };
    for (const auto& [id, title] : titles)
        EXPECT_EQ(OVBatchOptionTitle(id), title) << id;
    // An id outside the table gets a general word, so an item never ends up without a title.
    EXPECT_EQ(OVBatchOptionTitle("IDC_OTHER"), "Option");
}

}  // namespace
