// The Find panel's batch commands without a display, over a host that records every call:
// the list check (skipped items, an invalid item's row, message and beep, the replace-string
// rule of Extract in Batch Replace, the CR question answered later), the counts of every row
// (with a cancelled progress), the flags each command hands on, and the messages and totals.

#include "app/find/batch_commands.h"
#include "app/find/batch_panel.h"
#include "app/find/find_errors.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

/// The counts are grouped by the locale's rule: these tests run under en_US, set before any
/// number is formatted in this program.
const bool FixedLocale = [] {
    // ICU calls return at once when handed a status that already holds an error, so it has to
    // start at U_ZERO_ERROR. The result is kept in FixedLocale and asserted by the totals test, so
    // a locale that could not be set fails there under its own name, not just as a missing comma
    // in a number.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    return U_SUCCESS(status);
}();

// The status expected through ShowFindError when selection only is on and the view has no range.
// The cast makes it negative, which keeps it apart from 0 for done and 1 for nothing found.
constexpr int32_t NoSelection = int32_t(0xA0000012u);
// The fake's default failStatus. The failure test leaves it in place and expects it to be worded
// as "The document cannot be changed."
constexpr int32_t Refused = int32_t(0x80004005u);

// Every option other than enabled stays as ItemWithFind sets it. The flag tests lean on that: a
// plain item has to reach the one-pass replace with flags 0.
OVBatchItem Item(std::u16string find, std::u16string replace = {}, bool enabled = true)
{
    OVBatchItem item = OVBatchItem::ItemWithFind(std::move(find), std::move(replace));
    item.enabled = enabled;
    return item;
}

OVBatchItem Expr(std::u16string find, std::u16string replace = {})
{
    OVBatchItem item = Item(std::move(find), std::move(replace));
    item.regularExpression = true;
    return item;
}

// The find text of a linked item holds a path. The tests expect such a row to be skipped by the
// check and to stay at count -1, so the file is not meant to exist.
OVBatchItem Linked()
{
    OVBatchItem item = Item(u"/no/such/file");
    item.linkFile = true;
    return item;
}

/// A host that records: views are 1, 2, 3; each call's flags are kept per view and find.
class CFakeHost : public IOVBatchHost {
public:
    uint64_t PanelFlags() override { return panelFlags; }
    // An option is on when its id is in the set, so a test switches on just what it names and
    // clear() turns everything off.
    bool Option(std::string_view id) override { return options.count(std::string(id)) > 0; }
    bool ReplacePage() override { return replacePage; }
    void ShowMessage(const std::string& text, bool error) override
    {
        message = text;
        messageError = error;
    }
    void Beep() override { ++beeps; }
    // Read from the shared panel at each call, so it follows SetItems without the test having to
    // keep a second number in step.
    int64_t RowCount() override { return int64_t(OVBatchPanel::Shared().Count()); }
    void SelectRow(int64_t row) override { selectedRow = row; }
    // Claims a single id. That lets the last test tell a command passed on to the list editor from
    // one that nobody handles, for which BatchCommand has to return false.
    bool ListCommand(std::string_view id) override { return id == "IDC_ENABLE_ALL"; }
    void PopUpExtractMenu() override { ++menus; }
    void CloseIfFinished() override { ++closes; }
    void ShowBatchItems() override { ++shows; }
    // Compared with the find text as it was typed, so an escape such as \r is looked up as a
    // backslash and a letter, not as the character it stands for.
    bool AsksBeforeSearch(const std::u16string& find, uint64_t) override { return asks.count(find) > 0; }
    // The callback is stored and not called, which leaves the check suspended until the test
    // answers. A later question replaces the stored callback, so each one has to be taken out
    // before the next arrives.
    void AskBeforeSearch(const std::u16string& find, uint64_t, std::function<void(bool)> answered) override
    {
        asked.push_back(find);
        pendingAnswer = std::move(answered);
    }
    std::optional<std::vector<OVBatchItem>> EnabledItems() override
    {
        // nullopt means the items could not be read, which the command must report with
        // BatchPanelMessage. An empty vector is a different case: nothing to do, and a total of
        // zero.
        if (linkFails)
            return std::nullopt;
        return OVBatchPanel::Shared().EnabledItems();
    }
    std::string BatchPanelMessage() override { return "the linked file cannot be read"; }
    uint64_t DocumentView() override { return view; }
    uint64_t DocumentViewOrNil() override { return view; }
    // The same three views whatever the argument, so a run over all documents has totals that are
    // easy to work out: three times the count of one view.
    std::vector<uint64_t> GroupDocumentViews(uint64_t) override { return {1, 2, 3}; }
    bool HasSearchRange(uint64_t) override { return hasRange; }
    void ShowFindError(uint64_t v, int32_t status) override { findErrors.push_back({v, status}); }
    void ClearStatusMessage(uint64_t) override {}
    void ShowFoundStatus(uint64_t v, const std::string& text) override
    {
        // The space is written even when the text is empty, so a find without a message is logged
        // as "found 1 " with a trailing space, and the expected lists have to contain it.
        highlightOrder.push_back("found " + std::to_string(v) + " " + text);
    }
    void SelectView(uint64_t v) override { selectedView = v; }
    // Gives back the preset result: 0 for found, 1 for nothing found, a negative status for a
    // failure. The items are kept in multi so that a test can look at the flags each one carried.
    int32_t FindBatch(uint64_t v, const std::vector<CBasicDoc::CMultiItem>& items, bool next, bool around) override
    {
        log.push_back("find " + std::to_string(v) + (next ? " next" : " previous") + (around ? " around" : ""));
        multi = items;
        return result;
    }
    // Sets the count to 5 even when it fails. With view 2 failing, the expected message still says
    // 5 and not 10, so the count of a failed one-pass call must stay out of the total. The flags
    // are logged in decimal.
    int32_t ReplaceBatch(uint64_t v, const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags, int64_t* count) override
    {
        log.push_back("onepass " + std::to_string(v) + " " + std::to_string(flags));
        multi = items;
        *count = 5;
        return failIn == v ? failStatus : 0;
    }
    // Two per call, so two items in one view make the "4 matches were found." that the highlight
    // test expects.
    int32_t BookmarkAllString(uint64_t v, const std::u16string& find, uint64_t flags, int64_t* count) override
    {
        itemFlags[{v, find}] = flags;
        *count = 2;
        return failIn == v ? failStatus : 0;
    }
    // Unlike the one-pass call, a failing call here reports failCount, the changes kept before it
    // stopped, and the tests expect these in the total.
    int32_t ReplaceAllString(uint64_t v, const std::u16string& find, const std::u16string&, uint64_t flags,
                             int64_t* count) override
    {
        log.push_back("replace " + std::to_string(v));
        itemFlags[{v, find}] = flags;
        *count = failIn == v ? failCount : 3;
        return failIn == v ? failStatus : 0;
    }
    // Returns 1 with a count of 0 when nothing matches, which must still give the row a value. A
    // cancel returns before the count is written, so the caller cannot take a number from it. The
    // lookup goes through count() first, so that asking for an unknown string adds no entry to the
    // map.
    int32_t CountString(uint64_t, const std::u16string& find, uint64_t flags, int64_t* count) override
    {
        countFlags[find] = flags;
        highlightOrder.push_back("count " + std::string(find.begin(), find.end()));
        if (find == cancelIn)
            return int32_t(0x80004004u);
        *count = counts.count(find) ? counts[find] : 0;
        return *count > 0 ? 0 : 1;
    }
    // The end function writes its own log line, so the order of the log shows when each document's
    // undo step was closed, including after a failure. It captures this, so it must not outlive
    // the host.
    int32_t BeginCombinedUndo(uint64_t v, std::function<void()>& end) override
    {
        log.push_back("begin " + std::to_string(v));
        end = [this, v] { log.push_back("end " + std::to_string(v)); };
        return 0;
    }
    // Outside the view numbers 1 to 3, so "show 9" and "drop 9" in the log can only mean the
    // extracted document.
    uint64_t NewExtractDocument(uint64_t) override { return 9; }
    int32_t ExtractBatch(uint64_t, const std::vector<CBasicDoc::CMultiItem>& items, bool, uint64_t flags,
                         const std::u16string& sep, uint64_t, int64_t* count) override
    {
        multi = items;
        extractFlags = flags;
        separator = sep;
        *count = result == 0 ? 4 : 0;
        return result;
    }
    // Logged before the answer is given, so an attempt that fails is recorded as well.
    bool ShowExtracted(uint64_t d) override
    {
        log.push_back("show " + std::to_string(d));
        return showable;
    }
    void DropExtracted(uint64_t d) override { log.push_back("drop " + std::to_string(d)); }
    std::optional<std::u16string> BatchSeparator() override { return u"== $(Find) =="; }
    bool FilterBarShown(uint64_t) override { return barShown; }
    void ShowFilterBar(uint64_t) override { barShown = true; }
    void SetFilterConditions(uint64_t, std::optional<std::vector<OVFilterCondition>> c) override { conditions = c; }
    // Aborting and applying leave different words in the log. A command that cleared the
    // conditions and then applied an empty filter would show up as an extra "apply".
    void AbortFilter(uint64_t) override
    {
        conditions.reset();
        log.push_back("abort");
    }
    void ApplyFilter(uint64_t) override { log.push_back("apply"); }
    std::string FilterMessage(uint64_t) override { return "3 lines"; }
    void BeginCountProgress(size_t n) override { progress = int64_t(n); }
    // False asks the count to stop before this row. The index counts all rows, skipped ones too:
    // with six rows of which three are usable, cancelAt = 4 stops at the fifth row. The default of
    // -1 matches no index.
    bool CountStep(size_t index) override { return int64_t(index) != cancelAt; }
    // The value -2 tells a closed progress from one never begun (-1) and from one still open,
    // which holds the number of steps.
    void EndCountProgress() override { progress = -2; }

    // operator[] adds a missing pair with the value 0, so a call that was not made reads the same
    // as a call without flags.
    uint64_t FlagsOf(uint64_t v, const std::u16string& find) { return itemFlags[std::make_pair(v, find)]; }

    uint64_t panelFlags = 0;
    std::set<std::string> options;
    bool replacePage = false, hasRange = true, linkFails = false, barShown = false, showable = true;
    std::set<std::u16string> asks;
    std::vector<std::u16string> asked;
    std::function<void(bool)> pendingAnswer;
    // failIn names the view whose replace or bookmark calls fail. Views start at 1, so 0 means
    // that none does.
    uint64_t view = 1, failIn = 0, selectedView = 0;
    // Two separate ways to fail: result is returned by the batch find and the extract, failStatus
    // by the replace and bookmark calls in view failIn. A test that covers all commands has to set
    // both.
    int32_t result = 0, failStatus = Refused;
    /// The changes the failing replace kept before it stopped.
    int64_t failCount = 0;
    int64_t selectedRow = -1, progress = -1, cancelAt = -1;
    int beeps = 0, menus = 0, closes = 0, shows = 0;
    std::string message;
    bool messageError = false;
    std::vector<std::pair<uint64_t, int32_t>> findErrors;
    std::vector<std::string> log;
    /// The counts (each sets the highlight to its item) and the found statuses, in order.
    std::vector<std::string> highlightOrder;
    std::vector<CBasicDoc::CMultiItem> multi;
    std::map<std::pair<uint64_t, std::u16string>, uint64_t> itemFlags;
    std::map<std::u16string, uint64_t> countFlags;
    std::map<std::u16string, int64_t> counts;
    uint64_t extractFlags = 0;
    std::u16string separator, cancelIn;
    std::optional<std::vector<OVFilterCondition>> conditions;
};

// Each test gets a new host and a new command object, but the item list lives in
// OVBatchPanel::Shared(), which outlasts them. A test therefore has to set its own items.
class BatchCommandsTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the list is emptied while m_home still
    // exists.
    void TearDown() override { OVBatchPanel::Shared().SetItems({}); }
    /// CheckBatch's answer, or -1 while it waits for the CR question.
    int Check(bool replace)
    {
        int answer = -1;
        // The callback writes to a local of Check, so it must have run, or never run, by the time
        // Check returns. A test that answers a question later has to keep the variable itself, as
        // the CR test does.
        m_batch.CheckBatch(replace, [&answer](bool ok) { answer = ok; });
        return answer;
    }

    CSettingsTestHome m_home;
    CFakeHost m_host;
    // Holds a reference to m_host, so it has to stay declared after it: members are built in this
    // order and destroyed in reverse.
    OVFindPanelBatch m_batch{m_host};
};

TEST_F(BatchCommandsTest, TheCheckSkipsUnusableItemsAndStopsAtTheFirstInvalidOne)
{
    const std::string emptyReplace = "The Replace with string must not be empty, and regular expressions or number "
                                     "ranges must be used.";
    struct CCase {
        const char* name;
        std::vector<OVBatchItem> items;
        bool replace;
        int ok;
        int64_t row;
        std::string message;
    };
    OVBatchItem badRange = Item(u"x");
    badRange.numberRange = true;
    // Invalid and disabled at once: if the check looked at the expression before the enabled
    // state, the first case would fail.
    OVBatchItem badDisabled = Expr(u"(");
    badDisabled.enabled = false;
    // Here ok is 1 for a passed check and 0 for a refused one, and row is the zero-based row
    // selected, with -1 for none. In the number range case the bad item is third, so row 2 is
    // expected. The same two kinds of item that Batch Replace refuses are run again with replace
    // false, where they pass.
    const CCase cases[] = {
        {"disabled, linked and empty skipped", {badDisabled, Linked(), Item(u"")}, false, 1, -1, ""},
        {"an invalid expression", {Item(u"a"), Expr(u"(")}, false, 0, 1, "The regular expression is not valid."},
        {"an invalid number range", {Item(u"a"), Item(u"b"), badRange}, false, 0, 2,
         "An incorrect number/IP address range format was detected."},
        {"extract in Batch Replace: a plain item", {Expr(u"a", u"b"), Item(u"c", u"d")}, true, 0, 1, emptyReplace},
        {"extract in Batch Replace: an empty replace", {Expr(u"a", u"")}, true, 0, 0, emptyReplace},
        {"the same items pass for Replace All", {Item(u"c", u"d"), Expr(u"a", u"")}, false, 1, -1, ""},
        {"expressions with replacements pass", {Expr(u"a+", u"b"), Expr(u"(c)", u"\\1")}, true, 1, -1, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVBatchPanel::Shared().SetItems(c.items);
        // One host serves all cases, so what the last case left must be cleared. The beeps are not
        // reset but compared with the number before the call.
        m_host.selectedRow = -1;
        m_host.message.clear();
        m_host.messageError = false;
        const int beeps = m_host.beeps;
        EXPECT_EQ(Check(c.replace), c.ok);
        EXPECT_EQ(m_host.selectedRow, c.row);
        EXPECT_EQ(m_host.message, c.message);
        EXPECT_EQ(m_host.beeps - beeps, c.message.empty() ? 0 : 1);
        EXPECT_EQ(m_host.messageError, !c.message.empty());
    }
}

TEST_F(BatchCommandsTest, SelectionOnlyWithoutARangeStopsWithItsFindError)
{
    OVBatchPanel::Shared().SetItems({Item(u"a")});
    m_host.options = {"IDC_SEL_ONLY"};
    m_host.hasRange = false;
    EXPECT_EQ(Check(false), 0);
    // This stop is told by status through ShowFindError and not by a text from the check, so the
    // test looks at findErrors.
    ASSERT_EQ(m_host.findErrors.size(), 1u);
    EXPECT_EQ(m_host.findErrors[0].second, NoSelection);
}

TEST_F(BatchCommandsTest, TheCrQuestionGoesOnItemByItemWithTheFlagsTakenBefore)
{
    // In the source this is a backslash followed by r, two characters in the find text. It is
    // escapeSequence that makes it mean a carriage return.
    OVBatchItem first = Item(u"a\\r"), second = Item(u"b\\r");
    first.escapeSequence = second.escapeSequence = true;
    // The plain item between the two asks nothing, so the walk has to pass over it by itself after
    // the first answer and stop again at the third row.
    OVBatchPanel::Shared().SetItems({first, Item(u"plain"), second});
    m_host.asks = {u"a\\r", u"b\\r"};
    int answer = -1;
    m_batch.CheckBatch(false, [&answer](bool ok) { answer = ok; });
    EXPECT_EQ(answer, -1) << "waits for the first question";
    ASSERT_EQ(m_host.asked.size(), 1u);
    // The user chose to set the bit: the panel's flags change, the walk goes on with the old.
    m_host.panelFlags |= ovExFindSeparateCRLF;
    // The callback is moved out before it is called because it asks the next question from inside,
    // and that assigns pendingAnswer. Called in place, the function object would be replaced while
    // it is still running.
    std::exchange(m_host.pendingAnswer, nullptr)(true);
    EXPECT_EQ(answer, -1) << "the third item asks too";
    ASSERT_EQ(m_host.asked.size(), 2u);
    std::exchange(m_host.pendingAnswer, nullptr)(false);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(m_host.selectedRow, 2) << "the declined item's row";
    EXPECT_EQ(m_host.message, "") << "no message for a declined question";
}

TEST_F(BatchCommandsTest, CountingGivesEveryRowAValueAndACancelLeavesTheRestUncounted)
{
    // One row of each kind. Disabled, linked and empty rows must end at -1, uncounted, while
    // "none" is counted without a match and must end at 0.
    OVBatchPanel::Shared().SetItems({Item(u"a"), Item(u"b", {}, false), Linked(), Item(u""), Item(u"none"), Item(u"c")});
    m_host.counts = {{u"a", 1234}, {u"c", 7}};
    m_host.options = {"IDC_COUNT"};
    m_batch.CountBatch();
    std::vector<int64_t> counts;
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        counts.push_back(item.Count());
    EXPECT_EQ(counts, (std::vector<int64_t>{1234, -1, -1, -1, 0, 7}));
    EXPECT_EQ(m_host.progress, -2) << "the progress frame was closed";
    EXPECT_EQ(m_host.shows, 1);
    // Cancelled before the fifth item: it and the items after it stay uncounted.
    m_host.cancelAt = 4;
    m_batch.CountBatch();
    counts.clear();
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        counts.push_back(item.Count());
    // The last row had 7 from the run before and is back at -1: a cancelled count must not leave
    // old numbers beside new ones.
    EXPECT_EQ(counts, (std::vector<int64_t>{1234, -1, -1, -1, -1, -1}));
    // Cancelled inside the first item's count: it and every row after it stay uncounted.
    m_host.cancelAt = -1;
    m_host.cancelIn = u"a";
    m_batch.CountBatch();
    counts.clear();
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        counts.push_back(item.Count());
    EXPECT_EQ(counts, (std::vector<int64_t>{-1, -1, -1, -1, -1, -1}));
    m_host.cancelIn.clear();
    // Batch Replace, or counting off: nothing.
    m_host.shows = 0;
    // Counting is still switched on here, so the replace page alone has to stop it. The next call
    // turns that round: the find page, with the option cleared.
    m_host.replacePage = true;
    m_batch.CountBatch();
    m_host.replacePage = false;
    m_host.options.clear();
    m_batch.CountBatch();
    EXPECT_EQ(m_host.shows, 0);
}

TEST_F(BatchCommandsTest, ThePanelsCaseWordAndKindBitsNeverReachAnItem)
{
    constexpr uint64_t PanelOptions = ovFindReplaceCase | ovFindReplaceEscSeq | ovFindReplaceOnlyWord |
                                      ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy;
    // All four masks drop the panel's own case, word and kind bits, and differ in the rest. The
    // check mask also drops the linked-file bit, the large-file mask drops selection only, and the
    // choose mask lets fuzzy through.
    EXPECT_EQ(OVBatchCheckMask, ~(PanelOptions | ovExFindLinkFile));
    EXPECT_EQ(OVBatchEachMask, ~PanelOptions);
    EXPECT_EQ(OVBatchLargeFileMask, ~(PanelOptions | ovFindReplaceSelOnly));
    EXPECT_EQ(OVBatchChooseMask, ~(PanelOptions & ~ovExFindFuzzy));
    OVBatchItem cased = Item(u"a");
    cased.matchCase = true;
    OVBatchPanel::Shared().SetItems({cased, Item(u"b")});
    // Every bit that must be filtered is set, along with two that must pass. For "a" the result is
    // the two passing bits plus its own case bit; for "b" it is the two alone, so a case bit there
    // would have leaked from the panel or from its neighbour.
    m_host.panelFlags = PanelOptions | ovFindAround | ovExFindSeparateCRLF | ovExFindLinkFile;
    m_host.options = {"IDC_COUNT"};
    m_batch.CountBatch();
    EXPECT_EQ(m_host.countFlags[u"a"], ovFindAround | ovExFindSeparateCRLF | ovFindReplaceCase);
    EXPECT_EQ(m_host.countFlags[u"b"], ovFindAround | ovExFindSeparateCRLF);
    // Bookmark keeps the linked-file bit of the panel but none of its options.
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_BOOKMARK", false));
    EXPECT_EQ(m_host.FlagsOf(1, u"b"), ovFindAround | ovExFindSeparateCRLF | ovExFindLinkFile);
    // The one-pass replace and the find: the items' own flags only.
    ASSERT_TRUE(m_batch.BatchCommand("IDC_MULTI_REPLACE_ALL", false));
    ASSERT_EQ(m_host.multi.size(), 2u);
    // Around and the CR/LF bit are set in the panel as well, yet must not appear here, unlike in
    // the counts above.
    EXPECT_EQ(m_host.multi[0].nFlags, ovFindReplaceCase);
    EXPECT_EQ(m_host.multi[1].nFlags, 0u);
    // Extract: the panel's flags without selection only go in the call.
    m_host.panelFlags |= ovFindReplaceSelOnly;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_EXTRACT", false));
    EXPECT_EQ(m_host.extractFlags, m_host.panelFlags & ~ovFindReplaceSelOnly);
    EXPECT_EQ(m_host.separator, u"== $(Find) ==");
}

// Choosing an item: the panel keeps its own bits and fuzzy, takes the item's options, never
// the linked-file bit.
TEST_F(BatchCommandsTest, ChoosingAnItemTakesItsOptionsAndNeverTheLinkedFileBit)
{
    struct CCase {
        uint64_t panel, item, want;
    };
    // In the second case the panel has fuzzy and regular expression and the item has whole word:
    // fuzzy stays, the expression bit goes because the item lacks it, and whole word is added. In
    // the last two the item's linked-file bit is lost while its other option is kept.
    const CCase cases[] = {
        {ovFindReplaceCase | ovFindAround, 0, ovFindAround},
        {ovExFindFuzzy | ovFindReplaceRegExp, ovFindReplaceOnlyWord, ovExFindFuzzy | ovFindReplaceOnlyWord},
        {ovFindReplaceSelOnly, ovExFindLinkFile | ovFindReplaceEscSeq, ovFindReplaceSelOnly | ovFindReplaceEscSeq},
        {0, ovExFindLinkFile | ovExFindNumberRange, ovExFindNumberRange},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVFindPanelBatch::ChosenFlags(c.panel, c.item), c.want) << c.panel << " " << c.item;
}

TEST_F(BatchCommandsTest, SelectionOnlyTravelsInEachItemInMemoryAndNotWithAllDocuments)
{
    OVBatchPanel::Shared().SetItems({Item(u"a", u"x")});
    m_host.panelFlags = ovFindReplaceSelOnly | ovFindReplaceCase;
    struct CCase {
        std::set<std::string> options;
        uint64_t eachFlags;
        std::string onePass;
    };
    // The two commands take the setting from different places. Replacing item by item follows the
    // bit in the panel's flags, so it is still there in the third case, where the option is off.
    // The one-pass call follows the option and gets 0 there. With all documents, both must lose
    // it.
    const CCase cases[] = {
        {{"IDC_SEL_ONLY"}, ovFindReplaceSelOnly, "onepass 1 8"},
        {{"IDC_SEL_ONLY", "IDC_OPEN_DOC"}, 0, "onepass 1 0"},
        {{}, ovFindReplaceSelOnly, "onepass 1 0"},
    };
    for (const CCase& c : cases) {
        m_host.options = c.options;
        // The map still holds the flags of the case before under the same view and find, so
        // without this a call that was not made could pass on an old value.
        m_host.itemFlags.clear();
        m_host.log.clear();
        ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
        EXPECT_EQ(m_host.FlagsOf(1, u"a"), c.eachFlags);
        m_host.log.clear();
        ASSERT_TRUE(m_batch.BatchCommand("IDC_MULTI_REPLACE_ALL", false));
        ASSERT_FALSE(m_host.log.empty());
        EXPECT_EQ(m_host.log[0], c.onePass);
    }
}

TEST_F(BatchCommandsTest, AFailureStopsTheRunSaysWhatWasReplacedAndBringsItsTabForward)
{
    OVBatchPanel::Shared().SetItems({Item(u"a", u"x"), Item(u"b", u"y")});
    m_host.options = {"IDC_OPEN_DOC"};
    m_host.failIn = 2;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    // View 1 gets both items, 3 + 3 = 6 changes. View 2 fails at its first item with failCount 0,
    // so the second item is not tried there and view 3 is not begun.
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"begin 1", "replace 1", "replace 1", "end 1", "begin 2", "replace 2",
                                                    "end 2"}))
        << "the step of each document closed, also the failing one's";
    EXPECT_EQ(m_host.message, "6 strings were replaced before the error: The document cannot be changed.");
    EXPECT_TRUE(m_host.messageError);
    EXPECT_EQ(m_host.selectedView, 2u);
    // After a failure the panel must stay open, so the host is not even asked whether to close it.
    EXPECT_EQ(m_host.closes, 0);
    m_host.log.clear();
    m_host.selectedView = 0;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_MULTI_REPLACE_ALL", false));
    EXPECT_EQ(m_host.message, "5 strings were replaced before the error: The document cannot be changed.");
    EXPECT_EQ(m_host.selectedView, 2u);
    // Without a failure the totals over three tabs, grouped.
    m_host.failIn = 0;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    // Three views, two items and 3 changes per call: 3 x 2 x 3 = 18.
    EXPECT_EQ(m_host.message, "18 strings were replaced.");
    EXPECT_FALSE(m_host.messageError);
    EXPECT_EQ(OVFindPanelBatch::ReplacedText(1), "1 string was replaced.");
    EXPECT_EQ(OVFindPanelBatch::ReplacedText(3763111), "3,763,111 strings were replaced.");
    // The sign stands outside the grouping, and a number below a thousand gets no separator.
    EXPECT_EQ(OVFindPanelBatch::GroupedCount(-1234), "-1,234");
    EXPECT_TRUE(FixedLocale);
    EXPECT_EQ(OVFindPanelBatch::GroupedCount(999), "999");
    EXPECT_EQ(OVFindPanelBatch::FoundText(1234567), "1,234,567 matches were found.");
}

// Only an invalid expression or number range is worded as one; every other failure (a
// document still being read, memory running out) is the document view's own find error.
TEST_F(BatchCommandsTest, OnlyPatternFaultsAreWordedAsInvalidPatterns)
{
    const std::string invalid = "A regular expression or a number range is not valid.";
    OVBatchPanel::Shared().SetItems({Item(u"a", u"x")});
    // The statuses that count as a fault in the pattern. Each must give the same general sentence
    // and must not reach ShowFindError.
    const int32_t patterns[] = {int32_t(0x80070057u), int32_t(0xA0000039u), int32_t(0xA0000040u)};
    const int32_t others[] = {OVFindStillReading, int32_t(0x8007000Eu)};
    for (const char* command : {"IDC_MULTI_FIND_DOWN", "IDC_MULTI_REPLACE_ALL", "IDC_BATCH_REPLACE_ALL",
                                "IDC_BATCH_BOOKMARK", "IDC_BATCH_EXTRACT"}) {
        for (const bool pattern : {true, false}) {
            for (const int32_t status : pattern ? std::vector<int32_t>(std::begin(patterns), std::end(patterns))
                                                : std::vector<int32_t>(std::begin(others), std::end(others))) {
                SCOPED_TRACE(std::string(command) + " " + std::to_string(uint32_t(status)));
                m_host.result = status;
                // View 1 is the current one, so the very first call fails and no total comes
                // before the error's words.
                m_host.failIn = 1;
                m_host.failStatus = status;
                // A marker that no command writes, so a message left untouched cannot be mistaken
                // for the expected one.
                m_host.message = "before";
                m_host.findErrors.clear();
                ASSERT_TRUE(m_batch.BatchCommand(command, false));
                if (pattern) {
                    EXPECT_EQ(m_host.message, invalid);
                    EXPECT_TRUE(m_host.findErrors.empty());
                } else {
                    EXPECT_NE(m_host.message, invalid);
                    ASSERT_EQ(m_host.findErrors.size(), 1u);
                    EXPECT_EQ(m_host.findErrors[0], std::make_pair(uint64_t(1), status));
                }
            }
        }
    }
    // After a first tab changed: the count, then the failure's own words.
    m_host.options = {"IDC_OPEN_DOC"};
    m_host.failIn = 2;
    m_host.failStatus = OVFindStillReading;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    // One item changed 3 strings in view 1 before view 2 failed with failCount still 0, so the
    // total is 3.
    EXPECT_EQ(m_host.message, "3 strings were replaced before the error: " + OVReplaceErrorText(OVFindStillReading));
    // A replace the changed file stopped after part of it was made: its kept changes count
    // with the others (before, the failing item's were left out).
    constexpr int32_t PartKept = int32_t(0xA0000061u);
    m_host.failStatus = PartKept;
    m_host.failCount = 2;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    // The 3 from view 1 and the 2 that the failing call kept in view 2.
    EXPECT_EQ(m_host.message, "5 strings were replaced before the error: " + OVReplaceErrorText(PartKept));
}

TEST_F(BatchCommandsTest, NoUsableItemsReplaceNothingAndSayZero)
{
    OVBatchPanel::Shared().SetItems({Item(u"a", u"x", false)});
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    // The undo step must be opened only when there is something to replace, or the user would get
    // an empty step to undo.
    EXPECT_TRUE(m_host.log.empty()) << "no calls, no undo step";
    EXPECT_EQ(m_host.message, "0 strings were replaced.");
}

TEST_F(BatchCommandsTest, FindMessagesExtractResultsFilterAndTheRestOfTheCommands)
{
    OVBatchPanel::Shared().SetItems({Item(u"a"), Item(u"b")});
    struct CCase {
        int32_t result;
        std::set<std::string> options;
        const char* command;
        std::string message;
    };
    // Nothing found is worded by direction, except with wrap-around, where there is no side left
    // unsearched. A successful find has to clear the old message, hence the empty text in the
    // first case.
    const CCase finds[] = {
        {0, {}, "IDC_MULTI_FIND_DOWN", ""},
        {1, {"IDC_AROUND"}, "IDC_MULTI_FIND_DOWN", "None of the strings can be found."},
        {1, {}, "IDC_MULTI_FIND_DOWN", "None of the strings can be found below the current position."},
        {1, {}, "IDC_MULTI_FIND_UP", "None of the strings can be found above the current position."},
        {int32_t(0xA0000040u), {}, "IDC_MULTI_FIND_UP", "A regular expression or a number range is not valid."},
    };
    for (const CCase& c : finds) {
        m_host.result = c.result;
        m_host.options = c.options;
        m_host.message = "before";
        ASSERT_TRUE(m_batch.BatchCommand(c.command, false));
        EXPECT_EQ(m_host.message, c.message) << c.command;
        // Nothing found (1) is marked as an error too, not just the negative statuses.
        EXPECT_EQ(m_host.messageError, c.result != 0);
    }
    // Extract: found shows the document; nothing found drops it unseen.
    m_host.options.clear();
    m_host.log.clear();
    m_host.result = 0;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_EXTRACT", false));
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"show 9"}));
    EXPECT_EQ(m_host.message, "4 matches were found.");
    // Made but not shown: the failure is told, the panel stays.
    m_host.showable = false;
    // The extract before this may have raised both numbers, so they are taken here and compared
    // afterwards.
    const int closes = m_host.closes, beeps = m_host.beeps;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_EXTRACT", false));
    EXPECT_EQ(m_host.message, "The extracted text cannot be shown in a new document.");
    EXPECT_TRUE(m_host.messageError);
    EXPECT_EQ(m_host.closes, closes);
    EXPECT_EQ(m_host.beeps, beeps + 1);
    m_host.showable = true;
    m_host.log.clear();
    // With this result the fake extract also reports a count of 0, so the document that was
    // already made must be dropped without being shown.
    m_host.result = 1;
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_EXTRACT", false));
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"drop 9"}));
    EXPECT_EQ(m_host.message, "0 matches were found.");
    EXPECT_TRUE(m_host.messageError);
    // The split arrow only pops up the menu.
    m_host.log.clear();
    // The second argument says that the arrow part of the button was clicked, and the empty log
    // proves that no extract ran.
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_EXTRACT", true));
    EXPECT_EQ(m_host.menus, 1);
    EXPECT_TRUE(m_host.log.empty());
    // Filter by all items joined by OR, then abort.
    ASSERT_TRUE(m_batch.BatchCommand("IDC_FILTER_ALL", false));
    EXPECT_TRUE(m_host.barShown);
    ASSERT_TRUE(m_host.conditions);
    ASSERT_EQ(m_host.conditions->size(), 2u);
    EXPECT_EQ((*m_host.conditions)[0].flags, 0x1u);
    // The OR bit sits on the second condition and joins it to the one before, so the first must
    // not carry it.
    EXPECT_EQ((*m_host.conditions)[1].flags, 0x1u | ovFindLogicalOr);
    EXPECT_EQ(m_host.message, "3 lines");
    m_host.log.clear();
    ASSERT_TRUE(m_batch.BatchCommand("IDC_ABORT_FILTER", false));
    EXPECT_FALSE(m_host.conditions);
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"abort"})) << "the filter bar's own abort, no filter applied";
    // A linked file that cannot be read: its message, nothing runs.
    m_host.linkFails = true;
    m_host.log.clear();
    ASSERT_TRUE(m_batch.BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_EQ(m_host.message, "the linked file cannot be read");
    EXPECT_TRUE(m_host.messageError);
    // The list editor's own command, and one that is nobody's.
    EXPECT_TRUE(m_batch.BatchCommand("IDC_ENABLE_ALL", false));
    // False is how BatchCommand says that the id is not its own and was not handled.
    EXPECT_FALSE(m_batch.BatchCommand("IDC_CASE", false));
}

// Every batch command that sets the find highlight (the batch find, the one-pass replace, and
// the counts, each of which sets its item's) says after its last change why that highlight
// cannot show a line, if it cannot (the host's found status, with the command's message):
// never before a count that changes the highlight again, never for a failed command.
TEST_F(BatchCommandsTest, EveryCommandThatSetsTheHighlightGivesItsWordsAfterItsLastChange)
{
    OVBatchPanel::Shared().SetItems({Expr(u"a+", u"x"), Expr(u"b+", u"y")});
    struct CCase {
        const char* command;
        std::set<std::string> options;
        int32_t result;
        std::vector<std::string> order;
    };
    // Found is expected for view 1 alone, even when the replace ran in all three and the total is
    // 3 x 5 = 15. Bookmark sets no highlight itself, so without counting it has nothing to report.
    // Where result is 1, the counts still run but no found status may follow.
    const CCase cases[] = {
        {"IDC_MULTI_FIND_DOWN", {}, 0, {"found 1 "}},
        {"IDC_MULTI_FIND_DOWN", {"IDC_COUNT"}, 0, {"count a+", "count b+", "found 1 "}},
        {"IDC_MULTI_FIND_DOWN", {"IDC_COUNT"}, 1, {"count a+", "count b+"}},
        {"IDC_MULTI_REPLACE_ALL", {}, 0, {"found 1 5 strings were replaced."}},
        {"IDC_MULTI_REPLACE_ALL", {"IDC_OPEN_DOC"}, 0, {"found 1 15 strings were replaced."}},
        {"IDC_BATCH_BOOKMARK", {}, 0, {}},
        {"IDC_BATCH_BOOKMARK", {"IDC_COUNT"}, 0, {"count a+", "count b+", "found 1 4 matches were found."}},
        {"IDC_BATCH_EXTRACT", {"IDC_COUNT"}, 0, {"count a+", "count b+", "found 1 4 matches were found."}},
        {"IDC_BATCH_EXTRACT", {"IDC_COUNT"}, 1, {"count a+", "count b+"}},
    };
    for (const CCase& c : cases) {
        // begin() of an empty set must not be dereferenced, so cases without options are named by
        // the command alone.
        SCOPED_TRACE(std::string(c.command) + (c.options.empty() ? "" : " " + *c.options.begin()) + " result " +
                     std::to_string(c.result));
        m_host.options = c.options;
        m_host.result = c.result;
        m_host.highlightOrder.clear();
        ASSERT_TRUE(m_batch.BatchCommand(c.command, false));
        EXPECT_EQ(m_host.highlightOrder, c.order);
    }
    // A one-pass replace that fails part-way says what failed, nothing of a highlight.
    m_host.options = {"IDC_OPEN_DOC"};
    // View 1 has already been replaced when view 2 fails, so a status given per view, and not at
    // the end, would be caught here.
    m_host.failIn = 2;
    m_host.highlightOrder.clear();
    ASSERT_TRUE(m_batch.BatchCommand("IDC_MULTI_REPLACE_ALL", false));
    EXPECT_TRUE(m_host.highlightOrder.empty());
}

}  // namespace
