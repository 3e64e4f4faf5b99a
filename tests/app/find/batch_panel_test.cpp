// The shared batch list store and the batch separator options without a display: loading
// from the user defaults, copies, expansion with linked files and their errors, reloading,
// and the separator's defaults, cut and dialog.

#include "app/find/batch_panel.h"
#include "app/find/syntax_menu.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The store behind Shared() is one object for the whole process, so each test has to start from a
// reread list and leave nothing behind that points into its own fixture or locals.
class BatchPanelTest : public ::testing::Test {
protected:
    // m_home is a member and so already constructed here; the reload drops whatever list an
    // earlier test left in the store.
    void SetUp() override
    {
        OVBatchPanel::Shared().ReloadFromDefaults();
        OVSetBeepSound([this] { ++m_beeps; });
    }
    void TearDown() override
    {
        // The beep sound captures this and a presenter may capture a test's locals, so both are
        // cleared while the fixture still exists.
        OVSetBeepSound(nullptr);
        OVBatchPanel::SetErrorPresenter(nullptr);
        OVBatchPanel::Shared().SetItems({});
    }
    // Keeps order and empty strings, so one comparison checks the count, the order and the content
    // of a list.
    static std::vector<std::u16string> Finds(const std::vector<OVBatchItem>& items)
    {
        std::vector<std::u16string> finds;
        for (const OVBatchItem& item : items)
            finds.push_back(item.find);
        return finds;
    }

    CSettingsTestHome m_home;
    int m_beeps = 0;
};

TEST_F(BatchPanelTest, LoadingSkipsWhatIsNoItemAndSaveWritesEveryItem)
{
    OVBatchPanel& panel = OVBatchPanel::Shared();
    EXPECT_EQ(panel.Count(), 0u) << "a first start";
    struct CCase {
        const char* json;
        std::vector<std::u16string> finds;
    };
    // Of the six entries in the first case three survive: 5 is no object, 7 is no string, and an
    // item with both strings empty is dropped. An empty find with a replace string stays, and so
    // does "b" without its other keys. The object case then runs with those three items loaded, so
    // its empty result shows that a reload replaces the list even when the stored value is no
    // array.
    const CCase cases[] = {
        {R"([{"find": "a", "enabled": true}, 5, {"find": 7}, {"find": "", "replace": ""}, {"find": "", "replace": "r"}, {"find": "b"}])",
         {u"a", u"", u"b"}},
        {R"({"find": "a"})", {}},
        {R"("text")", {}},
        {R"([])", {}},
    };
    for (const CCase& c : cases) {
        ASSERT_TRUE(OVUserDefaults::Standard().SetJson(OVBatchItemsKey, c.json));
        panel.ReloadFromDefaults();
        EXPECT_EQ(Finds(panel.Items()), c.finds) << c.json;
    }
    // An item with empty strings is written while it is in the list, and skipped on loading.
    panel.SetItems({OVBatchItem::ItemWithFind(u"x", u"y"), OVBatchItem()});
    const std::string stored = OVUserDefaults::Standard().Json(OVBatchItemsKey).value_or("");
    EXPECT_NE(stored.find(R"("find":"")"), std::string::npos) << stored;
    panel.ReloadFromDefaults();
    EXPECT_EQ(Finds(panel.Items()), std::vector<std::u16string>{u"x"});
}

TEST_F(BatchPanelTest, ItemsAreCopiesAndListenersHearEveryChange)
{
    OVBatchPanel& panel = OVBatchPanel::Shared();
    int told = 0;
    // The listener holds told by reference and has to be removed before the test returns, because
    // TearDown calls SetItems once more.
    const uint64_t token = panel.AddChangeListener([&] { ++told; });
    panel.SetItems({OVBatchItem::ItemWithFind(u"a", u"b")});
    std::vector<OVBatchItem> first = panel.Items();
    first[0].find = u"changed";
    EXPECT_EQ(panel.Items()[0].find, u"a") << "a returned copy changes nothing";
    panel.ReloadFromDefaults();
    // One call for SetItems and one for the reload, though the reload brings back an equal list;
    // editing the copy adds none.
    EXPECT_EQ(told, 2);
    panel.RemoveChangeListener(token);
    panel.SetItems({});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(panel.ItemFinds(), std::vector<std::u16string>{});
}

TEST_F(BatchPanelTest, ExpansionLinkedFilesAndErrors)
{
    OVBatchPanel& panel = OVBatchPanel::Shared();
    const std::filesystem::path pairs = m_home.Root() / "pairs.txt";
    // The second line has no tab and still gives an item, with "r" as its find string.
    CAppTestHome::Write(pairs, "p\tq\nr\n");
    OVBatchItem off = OVBatchItem::ItemWithFind(u"off", u"");
    off.enabled = false;
    // Enabled, unlike the item above, but left out of the expansion because there is nothing to
    // find.
    const OVBatchItem emptyFind = OVBatchItem::ItemWithFind(u"", u"r");
    const OVBatchItem linked = OVBatchItem::ItemWithLinkedFile(Utf8ToU16(pairs.string()), true);
    const OVBatchItem missing = OVBatchItem::ItemWithLinkedFile(Utf8ToU16((m_home.Root() / "gone.txt").string()), false);

    struct CCase {
        const char* what;
        std::vector<OVBatchItem> items;
        // No value stands for a failed expansion, which must stay distinct from an empty list.
        std::optional<std::vector<std::u16string>> finds;
    };
    // The missing file comes last because the checks after the loop read the error that this case
    // leaves in the panel.
    const CCase cases[] = {
        {"nothing enabled is an empty list, not a failure", {off, emptyFind}, std::vector<std::u16string>{}},
        {"a linked file's pairs in its place", {OVBatchItem::ItemWithFind(u"a", u""), linked, OVBatchItem::ItemWithFind(u"z", u"")},
         std::vector<std::u16string>{u"a", u"p", u"r", u"z"}},
        {"a missing file stops the whole expansion", {OVBatchItem::ItemWithFind(u"a", u""), missing}, std::nullopt},
    };
    for (const CCase& c : cases) {
        panel.SetItems(c.items);
        const std::optional<std::vector<OVBatchItem>> got = panel.EnabledItems();
        // Has to stop the test on a mismatch, since the code below dereferences c.finds whenever a
        // list came back.
        ASSERT_EQ(got.has_value(), c.finds.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(Finds(*got), *c.finds) << c.what;
            EXPECT_FALSE(panel.LinkError()) << c.what;
        }
    }
    ASSERT_TRUE(panel.LinkError());
    const std::string description = "The file \u201c" + (m_home.Root() / "gone.txt").string() + "\u201d does not exist.";
    EXPECT_EQ(panel.LinkError()->description, description);

    // Shown: the message, then a beep without a window or the presenter with one.
    OVSetOptionInt("Beep", 1);
    // Runs the expansion again over the list with the missing file, so it fails anew and reports
    // by itself.
    EXPECT_FALSE(panel.EnabledItemsShowingErrorIn(nullptr));
    EXPECT_EQ(panel.Message(), description);
    EXPECT_TRUE(panel.MessageIsError());
    EXPECT_EQ(m_beeps, 1);
    std::string presented;
    OVBatchPanel::SetErrorPresenter([&](_GtkWindow*, const std::string& text) { presented = text; });
    // Any non-null address will do as the window: the presenter above ignores that argument. The
    // beep count staying at 1 shows that the presenter replaces the beep.
    EXPECT_FALSE(panel.EnabledItemsShowingErrorIn(reinterpret_cast<_GtkWindow*>(&presented)));
    EXPECT_EQ(presented, description);
    EXPECT_EQ(m_beeps, 1);

    // The next expansion clears the error.
    panel.SetItems({linked});
    const std::optional<std::vector<OVBatchItem>> expanded = panel.EnabledItems();
    ASSERT_TRUE(expanded);
    EXPECT_FALSE(panel.LinkError());
    // Expanded pairs are ordinary items: they take matchCase from the linked item and are no links
    // themselves.
    for (const OVBatchItem& pair : *expanded)
        EXPECT_TRUE(pair.matchCase && !pair.linkFile);

    // The Find panel is not there yet: showing it beeps and says so in words.
    panel.ShowPanel();
    EXPECT_EQ(m_beeps, 2);
    EXPECT_EQ(panel.Message(), "The batch list cannot be shown: the Find panel is not available.");
}

TEST_F(BatchPanelTest, TheSyntaxMenuOffersTheItemsWithAFindString)
{
    OVBatchPanel::Shared().SetItems({OVBatchItem::ItemWithFind(u"alpha", u""), OVBatchItem::ItemWithFind(u"", u"r"),
                                     OVBatchItem::ItemWithFind(u"\u00e9t\u00e9", u"")});
    const COVSyntaxMenuState state = OVSyntaxMenuStateNow(OVSyntaxMenuBatchList);
    // The empty string keeps its place here, so positions in batchFinds match positions in the
    // list.
    EXPECT_EQ(state.batchFinds, (std::vector<std::string>{"alpha", "", "\u00e9t\u00e9"}));
    const std::vector<COVSyntaxItem> menu = OVSyntaxMenu(0, OVSyntaxMenuBatchList, state, [](std::string_view) {
        return std::optional<std::vector<COVMenuEntry>>();
    });
    const auto batch = std::find_if(menu.begin(), menu.end(), [](const COVSyntaxItem& i) { return i.kind == COVSyntaxItem::EKind::Submenu; });
    ASSERT_NE(batch, menu.end());
    EXPECT_EQ(batch->title, "Select from Batch List");
    ASSERT_EQ(batch->submenu.size(), 2u) << "an item without a find string is left out";
    // The index counts list positions, not menu rows: the second row is the third item, hence 2.
    EXPECT_EQ(batch->submenu[1].batchIndex, 2);
}

TEST_F(BatchPanelTest, SeparatorOptionsAndTheirDialog)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    EXPECT_TRUE(OVBatchOptions::SeparatorEnabled());
    EXPECT_EQ(OVBatchOptions::Separator(), u"===== $(Find) =====");
    EXPECT_EQ(OVBatchOptions::BatchSeparator(), std::u16string(u"===== $(Find) ====="));
    defaults.SetString("OVBatchSepEnabled", "no");
    EXPECT_TRUE(OVBatchOptions::SeparatorEnabled()) << "a value of another type reads as the default";
    defaults.SetInt("OVBatchSep", 3);
    EXPECT_EQ(OVBatchOptions::Separator(), u"===== $(Find) =====");
    defaults.SetBool("OVBatchSepEnabled", false);
    // With the separator switched off there is no value at all, rather than an empty string.
    EXPECT_FALSE(OVBatchOptions::BatchSeparator());

    struct CCut {
        std::u16string given;
        std::u16string stored;
    };
    // The limit is 259 UTF-16 units, and the emoji takes two. After 258 units it would end at 260,
    // so the cut would split the pair and the whole character goes, leaving 258; after 257 it ends
    // exactly at 259 and stays.
    const CCut cuts[] = {
        {std::u16string(300, u's'), std::u16string(259, u's')},
        {std::u16string(258, u's') + u"\U0001F600", std::u16string(258, u's')},
        {std::u16string(257, u's') + u"\U0001F600", std::u16string(257, u's') + u"\U0001F600"},
    };
    for (const CCut& c : cuts) {
        OVBatchOptions::Store(true, c.given);
        EXPECT_EQ(OVBatchOptions::Separator(), c.stored);
    }

    // Starts from the stored options, here enabled by the last Store above.
    OVBatchOptionsDialog dialog;
    EXPECT_TRUE(dialog.Enabled());
    dialog.SetEnabled(false);
    EXPECT_FALSE(dialog.SeparatorControlsEnabled());
    dialog.Reset();
    EXPECT_TRUE(dialog.Enabled() && dialog.SeparatorControlsEnabled());
    dialog.SetSeparatorText(u"ab");
    // The two positions are the start and end of the replaced range, equal here, so nothing is
    // removed. The result is the position after the insertion: 1 plus the 7 units of "$(Find)".
    EXPECT_EQ(dialog.InsertIntoSeparator(u"$(Find)", 1, 1), 8);
    EXPECT_EQ(dialog.SeparatorText(), u"a$(Find)b");
    dialog.InsertIntoSeparator(u"!", 99, 99);
    EXPECT_EQ(dialog.SeparatorText(), u"a$(Find)b!") << "past the end lands at the end";
    dialog.SetEnabled(false);
    EXPECT_TRUE(dialog.DialogOK());
    EXPECT_FALSE(OVBatchOptions::SeparatorEnabled());
    // The text is stored even though the separator is switched off, so switching it on again finds
    // it.
    EXPECT_EQ(OVBatchOptions::Separator(), u"a$(Find)b!");
}

}  // namespace
