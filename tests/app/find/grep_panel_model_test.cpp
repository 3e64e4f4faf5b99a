// The find-in-files panel's rules without a display, over its four shipped templates as
// headless dialog models: the first state, the remembered values read in range, the find
// flags shown and assembled, the encoding kept from outside the list, the multi-line switch,
// the dates, the ignore patterns, the pattern checks and their order, the bulk replace, the
// run's preamble (settings saved first, the folder list, one grant at a time, each folder
// searched once), the pieces of a core call, the batch list's flags, mode switches keeping
// what was typed, and the settings carried from one process to the next.

#include "app/find/grep_panel_model.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/find/grep_test_templates.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Bit(int n)
{
    // The tests go up to Bit(53), beyond the width of int, so the value is widened before it is
    // shifted.
    return uint64_t(1) << n;
}

/// The views with their pop-ups' items, and a model over them with hooks that record.
struct CPanel {
    // The pop-ups get their items before the model is made over the views. Code page 51949 is left
    // out of the list on purpose, since one test needs a page that the list lacks.
    CPanel()
    {
        views.SetPopUpTags("IDC_COMBO_CODE", {2031081, 65001, 1252, 932});
        views.SetPopUpTags("IDC_OUTPUT_HOW", {0, 1, 2, 3});
        views.SetPopUpTags("IDC_OUTPUT_DISPLAY", {0, 1, 2, 3, 4, 5, 6});
        COVGrepPanelHooks hooks;
        // Errors are recorded with a leading "!", so one list of strings can show both the text
        // and its kind.
        hooks.statusMessage = [this](const std::string& text, bool error) { messages.push_back((error ? "!" : "") + text); };
        hooks.tell = [this](const std::string& text, const std::string&) { tells.push_back(text); };
        hooks.beep = [this] { ++beeps; };
        hooks.documentMessage = [this](uint64_t document, const std::string& text) {
            messages.push_back(std::to_string(document) + ": " + text);
        };
        hooks.hide = [this] { ++hides; };
        // Three answers are possible: items, an empty list, and nullopt for a list that cannot be
        // read. In the last case the model takes its message from batchMessage.
        hooks.batchItems = [this]() -> std::optional<std::vector<OVBatchItem>> { return batch; };
        hooks.batchMessage = [] { return std::string("the linked file cannot be read"); };
        hooks.isGranted = [this](const std::string& folder) {
            // Checks and requests go into the same list, so a test can see the order in which they
            // alternate.
            asked.push_back("granted? " + folder);
            return granted;
        };
        hooks.requestFolder = [this](const std::string& folder, const std::string& reason, std::function<void(bool)> done) {
            asked.push_back("ask " + folder);
            reasons.push_back(reason);
            // Answers are used up from the front, one for each request. When the list is empty,
            // the request is refused.
            const bool answer = answers.empty() ? false : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            // The answer is given before the hook returns, so a whole chain of folder requests is
            // finished by the time WithFolder returns and Run() can read the result directly.
            done(answer);
        };
        // The hooks hold a pointer to this struct, so it must stay at one address. Made()
        // therefore hands it out through a unique_ptr.
        model = std::make_unique<OVGrepPanelModel>(views, std::move(hooks));
    }
    /// withFolder:'s answer: the folder, "none", or "not called".
    std::string Run()
    {
        std::string answer = "not called";
        // The callback has to come exactly once, for a refusal as well as for a success. A second
        // call, or none at all, fails here and not in some later check.
        int calls = 0;
        model->WithFolder([&](std::optional<std::string> folder) {
            ++calls;
            answer = folder ? *folder : "none";
        });
        EXPECT_EQ(calls, 1);
        return answer;
    }

    // Declared before the model, which is made over it, so that it is destroyed after the model.
    COVGrepDialogViews views;
    std::unique_ptr<OVGrepPanelModel> model;
    int hides = 0;
    std::vector<std::string> messages, tells, asked, reasons;
    std::optional<std::vector<OVBatchItem>> batch = std::vector<OVBatchItem>();
    std::vector<bool> answers;
    bool granted = true;
    int beeps = 0;
};

// Keeps each test's settings in its own home, so that stored values come only from the test
// itself. Tests that need stored values read use Made(); a bare CPanel never calls ReadSettings
// and starts from the model's initial state.
class GrepPanelModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVUseShippedGrepTemplates(m_home);
        // The lambda refers to this fixture, so TearDown must remove it. It is separate from
        // CPanel's own beep hook, which counts in CPanel::beeps.
        OVSetBeepSound([this] { ++m_beeps; });
    }
    void TearDown() override
    {
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetBeepSound(nullptr);
    }
    static OVUserDefaults& Defaults() { return OVUserDefaults::Standard(); }
    /// A panel made after the stored values, its settings read.
    std::unique_ptr<CPanel> Made()
    {
        auto panel = std::make_unique<CPanel>();
        panel->model->ReadSettings();
        return panel;
    }

    CSettingsTestHome m_home;
    int m_beeps = 0;
};

TEST_F(GrepPanelModelTest, TheTemplatesHaveTheControlsThePanelReads)
{
    CPanel p;
    // The view's number is made of the mode: 1 for replace plus 2 for batch. So 0 is find, 1
    // replace, 2 batch find and 3 batch replace, which explains the pairs {1, 3}, {0, 2} and {2,
    // 3} below.
    for (int v = 0; v < 4; ++v)
        for (const char* id : {"IDC_FIND", "IDC_FIND_MULTI", "IDC_FILE", "IDC_PATH", "IDC_CASE", "IDC_ONLY_WORD", "IDC_RECURSIVE",
                               "IDC_FUZZY", "IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE", "IDC_NUMBER_RANGE", "IDC_COMBO_CODE",
                               "IDC_DETECT_ALL", "IDC_DETECT_CHARSET", "IDC_DETECT_UTF8", "IDC_SAVE_SETTINGS",
                               "IDC_CLOSE_FINISHED", "IDC_ENABLE_MAX_MATCHES", "IDC_MAX_MATCHES", "IDC_SPIN_MAX_MATCHES",
                               "IDCANCEL", "IDC_BROWSE"})
            EXPECT_TRUE(p.views.Has(v, id)) << OVGrepTemplates[size_t(v)] << " " << id;
    for (int v : {1, 3})
        for (const char* id : {"IDC_REPLACE", "IDC_FIND_MULTI_R", "IDC_BACKUP", "IDC_BACKUP_PATH", "IDC_KEEP_OPEN"})
            EXPECT_TRUE(p.views.Has(v, id)) << OVGrepTemplates[size_t(v)] << " " << id;
    for (int v : {0, 2})
        for (const char* id : {"IDC_OUTPUT_HOW", "IDC_OUTPUT_DISPLAY"})
            EXPECT_TRUE(p.views.Has(v, id)) << OVGrepTemplates[size_t(v)] << " " << id;
    for (int v : {2, 3})
        EXPECT_TRUE(p.views.Has(v, "IDC_LIST")) << OVGrepTemplates[size_t(v)];
}

// With nothing remembered: "*.*", subfolders, close when finished, 10000 unticked,
// automatic detection, a new document, display 6, flags 0x600.
TEST_F(GrepPanelModelTest, ANewPanelShowsTheDefaults)
{
    const auto p = Made();
    OVGrepPanelModel& m = *p->model;
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(p->views.Text(v, "IDC_FILE"), "*.*") << v;
        EXPECT_TRUE(p->views.Check(v, "IDC_RECURSIVE")) << v;
        EXPECT_TRUE(p->views.Check(v, "IDC_CLOSE_FINISHED")) << v;
        EXPECT_FALSE(p->views.Check(v, "IDC_ENABLE_MAX_MATCHES")) << v;
        EXPECT_EQ(p->views.Text(v, "IDC_MAX_MATCHES"), "10000") << v;
        // The number is shown but cannot be edited while its box is off.
        EXPECT_FALSE(p->views.Model(v).Enabled("IDC_MAX_MATCHES")) << v;
        EXPECT_TRUE(p->views.Check(v, "IDC_NONE")) << v;
    }
    EXPECT_EQ(m.FileSpec(), "*.*");
    EXPECT_EQ(m.CodePage(), 2031081u);
    EXPECT_EQ(m.OutputHow(), 0);
    EXPECT_EQ(m.OutputDisplay(), 6);
    EXPECT_EQ(m.FindFlags(), 0x600u);
    // The field shows 10000, yet the model reports 0, because the number counts only while the box
    // is on.
    EXPECT_EQ(m.MaxMatches(), 0);
    EXPECT_TRUE(m.CloseWhenFinished());
    EXPECT_EQ(m.FilesToIgnoreText(), "_*;*.bak");
    EXPECT_FALSE(m.DateMin());
    // The automatic item, 2031081, is not passed on as a number; the core gets 0 for it.
    EXPECT_EQ(m.CoreCodePage(), 0u);
}

// The stored maximum below 2 shows 1; the number field read saturating to 1 ... 2^31-1, a
// text that is not a number counting as empty (1 while the box is on).
TEST_F(GrepPanelModelTest, TheMaximumMatchesAreReadInRange)
{
    struct CStored {
        int64_t stored;
        const char* shown;
    };
    for (const CStored& row : {CStored{0, "1"}, CStored{-5, "1"}, CStored{1, "1"}, CStored{2, "2"},
                               CStored{99999999999, "2147483647"}}) {
        // The value is stored before Made() builds the panel, because it is read once, in
        // ReadSettings.
        Defaults().SetInt("OVGrepMaxMatches", row.stored);
        EXPECT_EQ(Made()->views.Text(2, "IDC_MAX_MATCHES"), row.shown) << row.stored;
    }
    struct CTyped {
        const char* text;
        int64_t matches;
        int64_t saved;
    };
    const auto p = Made();
    // Without the tick MaxMatches() would be 0 for each of the texts below.
    p->views.SetCheck(0, "IDC_ENABLE_MAX_MATCHES", true);
    // A find text is given and the folder is left empty, so the run below gets past its first
    // check, saves the settings and then stops with "none" before any folder is asked for.
    p->views.SetFindText(0, u"x");
    p->views.SetText(0, "IDC_PATH", "");
    // Spaces around a number are ignored, so " 42 " gives 42, but "12a" is not read as 12: the
    // whole text counts as no number and gives 1. A value above 2147483647 is cut to that.
    for (const CTyped& row : {CTyped{"", 1, 1}, CTyped{"0", 1, 1}, CTyped{"-3", 1, 1}, CTyped{"12a", 1, 1},
                              CTyped{" 42 ", 42, 42}, CTyped{"99999999999", 2147483647, 2147483647}, CTyped{"7", 7, 7}}) {
        p->views.SetText(0, "IDC_MAX_MATCHES", row.text);
        EXPECT_EQ(p->model->MaxMatches(), row.matches) << "'" << row.text << "'";
        EXPECT_EQ(p->Run(), "none") << "no folder";
        EXPECT_EQ(Defaults().Int("OVGrepMaxMatches"), row.saved) << "'" << row.text << "'";
    }
    p->views.SetCheck(0, "IDC_ENABLE_MAX_MATCHES", false);
    EXPECT_EQ(p->model->MaxMatches(), 0);
    // setMaxMatches: 0 turns the box off and leaves the number; a number turns it on.
    p->views.SetText(0, "IDC_MAX_MATCHES", "55");
    // The 55 was typed in view 0 alone; the setter replaces it there and fills in 300 in the other
    // three views too.
    p->model->SetMaxMatches(300);
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(p->views.Check(v, "IDC_ENABLE_MAX_MATCHES"));
        EXPECT_EQ(p->views.Text(v, "IDC_MAX_MATCHES"), "300");
        EXPECT_TRUE(p->views.Model(v).Enabled("IDC_SPIN_MAX_MATCHES"));
    }
    p->model->SetMaxMatches(0);
    for (int v = 0; v < 4; ++v) {
        EXPECT_FALSE(p->views.Check(v, "IDC_ENABLE_MAX_MATCHES"));
        EXPECT_EQ(p->views.Text(v, "IDC_MAX_MATCHES"), "300");
        EXPECT_FALSE(p->views.Model(v).Enabled("IDC_MAX_MATCHES"));
    }
}

// Where results go and what a line shows, as stored values read back.
TEST_F(GrepPanelModelTest, TheOutputReadsKeepToTheirRange)
{
    struct CRow {
        const char* key;
        // Raw JSON, so that a row can store a value of the wrong type, such as a string where a
        // number is expected.
        const char* json;
        int64_t read;
    };
    // A number out of range and a value that is no number end differently: display 9 and -1 become
    // 0, while "three" counts as nothing stored and gives the default 6. For the destination, 1 to
    // 3 also read as 0, although the pop-up has items with those tags.
    for (const CRow& row : {CRow{"OVGrepOutputHow", "4", 0}, CRow{"OVGrepOutputHow", "-1", 0},
                            CRow{"OVGrepOutputHow", "1", 0}, CRow{"OVGrepOutputHow", "2", 0}, CRow{"OVGrepOutputHow", "3", 0},
                            CRow{"OVGrepOutputHow", "0", 0}, CRow{"OVGrepOutputDisplay", "9", 0},
                            CRow{"OVGrepOutputDisplay", "-1", 0}, CRow{"OVGrepOutputDisplay", "\"three\"", 6},
                            CRow{"OVGrepOutputDisplay", "3", 3}, CRow{"OVGrepOutputDisplay", "0", 0}}) {
        Defaults().SetJson(row.key, row.json);
        const auto p = Made();
        EXPECT_EQ(std::string(row.key) == "OVGrepOutputHow" ? p->model->OutputHow() : p->model->OutputDisplay(), row.read)
            << row.key << " " << row.json;
        // Removed so that the next row, which may use the other key, starts from the defaults
        // again.
        Defaults().Remove(row.key);
    }
    // Choosing a destination not offered yet stores the document; the display is stored.
    const auto p = Made();
    p->model->SetOutputHow(2);
    EXPECT_EQ(Defaults().Int("OVGrepOutputHow"), 0);
    EXPECT_EQ(p->views.SelectedTag(0, "IDC_OUTPUT_HOW"), 0);
    p->model->SetOutputDisplay(4);
    EXPECT_EQ(p->model->OutputDisplay(), 4);
    EXPECT_EQ(p->views.SelectedTag(2, "IDC_OUTPUT_DISPLAY"), 4);
}

// setFindFlags: shows one choice of the radio group in every view; the fuzzy bit only
// without an expression or a number range, although its box stays on.
TEST_F(GrepPanelModelTest, TheFlagsShowOneSyntaxAndMakeTheWord)
{
    struct CRow {
        uint64_t flags;
        const char* on;
    };
    // When several syntax bits are set, the expression (8) wins over the escape sequence (2), and
    // that wins over the number range (44). Bit(8) | Bit(44) therefore shows IDC_REG_EXP alone.
    for (const CRow& row : {CRow{Bit(2) | Bit(8), "IDC_REG_EXP"}, CRow{Bit(2) | Bit(44), "IDC_ESCAPE"},
                            CRow{Bit(44), "IDC_NUMBER_RANGE"}, CRow{Bit(8) | Bit(44), "IDC_REG_EXP"}, CRow{0, "IDC_NONE"}}) {
        CPanel p;
        // Bits 1 and 10 are added to each row to show that case and subfolders are set
        // independently of the radio group.
        p.model->SetFindFlags(row.flags | Bit(1) | Bit(10));
        for (int v = 0; v < 4; ++v) {
            for (const char* id : {"IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE", "IDC_NUMBER_RANGE"})
                EXPECT_EQ(p.views.Check(v, id), std::string(id) == row.on) << std::hex << row.flags << " " << id << " " << v;
            EXPECT_TRUE(p.views.Check(v, "IDC_CASE"));
            EXPECT_TRUE(p.views.Check(v, "IDC_RECURSIVE"));
        }
    }
    CPanel p;
    // Besides fuzzy and the expression, this sets two advanced bits, 14 and 16, and one bit that
    // is not the panel's, 55. The last one must be gone when the word is put together again.
    p.model->SetFindFlags(Bit(48) | Bit(8) | 0x10000 | 0x4000 | 0x80000000000000ull);
    EXPECT_TRUE(p.views.Check(0, "IDC_FUZZY"));
    EXPECT_EQ(p.model->FindFlags(), Bit(8) | 0x10000 | 0x4000) << "no fuzzy with an expression; only the advanced bits kept";
    // The boxes of the radio group are set one by one, so that exactly one of them is on when the
    // flags are read.
    p.views.SetCheck(0, "IDC_REG_EXP", false);
    p.views.SetCheck(0, "IDC_NONE", true);
    // The fuzzy box stayed ticked while the expression held its bit back, so the bit appears again
    // as soon as the expression is off.
    EXPECT_EQ(p.model->FindFlags(), Bit(48) | 0x10000 | 0x4000);
}

// A code page the list lacks is kept until the user picks an item; from the list it goes to
// the core with the detection bits, from the command line bare.
TEST_F(GrepPanelModelTest, TheEncodingKeepsAPageFromOutsideTheList)
{
    CPanel p;
    p.model->SetCodePage(51949);
    EXPECT_EQ(p.model->CodePage(), 51949u);
    EXPECT_EQ(p.model->OtherCodePage(), 51949u);
    EXPECT_EQ(p.model->CoreCodePage(), 51949u) << "bare";
    // Picking an item stands for the user's choice and takes precedence over the page kept from
    // outside the list.
    p.views.SelectTag(0, "IDC_COMBO_CODE", 932);
    EXPECT_EQ(p.model->CodePage(), 932u) << "the user's choice";
    p.model->SetDetectFlags(0x80000);
    // A page from the list is joined with the detection flags that were set, 0x80000, and with
    // 0x20000, which the model adds by itself.
    EXPECT_EQ(p.model->CoreCodePage(), 932u | 0x80000u | 0x20000u);
    p.model->SetCodePage(1252);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(p.views.SelectedTag(v, "IDC_COMBO_CODE"), 1252) << v;
    // A page found in the list replaces the one kept from outside; if 51949 stayed behind, it
    // could hide the new choice.
    EXPECT_EQ(p.model->OtherCodePage(), 0u);
    EXPECT_EQ(p.model->CoreCodePage(), 1252u | 0x80000u | 0x20000u) << "from the list";
    // The page is the same 1252 as before and is in the list, so the bare value shows that where a
    // page came from decides, not whether the list has it.
    p.model->SetCommandLineCodePage(1252);
    EXPECT_EQ(p.model->CoreCodePage(), 1252u) << "from the command line";
    p.model->EncodingTouched();
    EXPECT_EQ(p.model->CoreCodePage(), 1252u | 0x80000u | 0x20000u) << "touched by the user";
    EXPECT_TRUE(p.model->CanSaveSettings());
    // With the automatic item the result is plain 0, although the detection flags are still set.
    p.model->SetCodePage(2031081);
    EXPECT_EQ(p.model->CoreCodePage(), 0u) << "automatic";
}

// A find text with a line break on a one-line panel switches it to multi-line and shows
// the whole text; switching back keeps both texts.
TEST_F(GrepPanelModelTest, ALineBreakSwitchesToMultiLine)
{
    CPanel p;
    p.model->SetMode(true, false);
    p.model->SetReplaceString(u"new");
    ASSERT_FALSE(p.model->Multiline());
    p.model->SetFindString(u"one\ntwo");
    EXPECT_TRUE(p.model->Multiline());
    EXPECT_TRUE(p.views.Multiline());
    EXPECT_EQ(p.model->FindString(), u"one\ntwo");
    // The panel is in view 1, but the text is read from view 2: a new find text reaches the other
    // views as well.
    EXPECT_EQ(p.views.Text(2, "IDC_FIND_MULTI"), "one\ntwo");
    // Going back to one line neither cuts the text at the line break nor switches to multi-line
    // again.
    p.model->SetMultiline(false);
    EXPECT_EQ(p.model->FindString(), u"one\ntwo");
    EXPECT_EQ(p.model->ReplaceString(), u"new");
}

TEST_F(GrepPanelModelTest, DatesStartTheirDayAndIgnoredFilesNeedTheirBit)
{
    // Five hours behind UTC, so that 21:30 is already the next day in UTC: a day begun in UTC
    // would read 19:00 here.
    struct CZone {
        // Left empty when TZ was not set, so that the destructor can tell "unset" from "set to an
        // empty text" and restore either.
        std::optional<std::string> old;
        CZone()
        {
            if (const char* tz = std::getenv("TZ"))
                old = tz;
            // In POSIX notation this is a zone named "-05" that lies 5 hours west of UTC; it has
            // no summer time rule, so the offset is the same all year.
            setenv("TZ", "<-05>5", 1);
            // The C library keeps the zone it read earlier, and localtime_r need not look at TZ
            // again, so the change is announced here and again after it is undone.
            tzset();
        }
        // Restoring in a destructor covers each way out of the test, so that later tests in the
        // process do not run in this zone.
        ~CZone()
        {
            if (old)
                setenv("TZ", old->c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
        }
    } zone;
    CPanel p;
    tm evening {};
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 5;
    evening.tm_mday = 14;
    evening.tm_hour = 21;
    evening.tm_min = 30;
    evening.tm_isdst = -1;
    // 14 June 21:30 local time, which is 15 June 02:30 in UTC.
    const OVGrepDate when = mktime(&evening);
    p.model->SetDateMin(when);
    tm back {};
    const time_t stored = time_t(*p.model->DateMin());
    localtime_r(&stored, &back);
    EXPECT_EQ(back.tm_mday, 14);
    EXPECT_EQ(back.tm_hour, 0);
    EXPECT_EQ(back.tm_min, 0);
    // The remainder is the time of day in UTC. Local midnight at five hours behind is 05:00, or
    // 18000 seconds; a day begun in UTC would give 0.
    EXPECT_EQ(stored % 86400, 5 * 3600) << "the local midnight, 05:00 in UTC";
    EXPECT_EQ(Defaults().Double("OVGrepDateMin"), double(stored));
    EXPECT_EQ(Made()->model->DateMin(), OVGrepDate(stored)) << "read back";
    // Clearing the date removes its key, so an absent date is never stored as some special number.
    p.model->SetDateMin(std::nullopt);
    EXPECT_FALSE(Defaults().Contains("OVGrepDateMin"));
    Defaults().SetString("OVGrepDateMax", "tomorrow");
    EXPECT_FALSE(Made()->model->DateMax()) << "not a date";
    EXPECT_EQ(OVGrepPanelModel::DateBound(std::nullopt), 0u);
    // Second 0 is a real date, 1970, and differs from no date at all, which gives the bound 0. The
    // value is 11644473600 seconds, the distance from 1601 to 1970, times 10000000.
    EXPECT_EQ(OVGrepPanelModel::DateBound(0), 116444736000000000ull);
    // One day later adds 86400 times 10000000, which is 864000000000.
    EXPECT_EQ(OVGrepPanelModel::DateBound(86400), 116444736000000000ull + 864000000000ull);

    p.model->SetFilesToIgnoreText("*.o");
    p.model->SetFindFlags(0x600);
    EXPECT_EQ(p.model->FilesToIgnore(), u"") << "bit 14 off";
    // 0x4600 is the 0x600 from above with bit 14 added. The text itself was kept while the bit was
    // off, so "*.o" is back without being set again.
    p.model->SetFindFlags(0x4600);
    EXPECT_EQ(p.model->FilesToIgnore(), u"*.o");
}

// The first problem of the run's items in order, skipping linked files; then the file
// expression.
TEST_F(GrepPanelModelTest, InvalidPatternReportsTheFirstProblem)
{
    CPanel p;
    p.model->SetUseBatch(true);
    OVBatchItem linked = OVBatchItem::ItemWithFind(u"(", u"");
    linked.linkFile = true;
    linked.regularExpression = true;
    OVBatchItem range = OVBatchItem::ItemWithFind(u"abc", u"");
    range.numberRange = true;
    OVBatchItem regex = OVBatchItem::ItemWithFind(u"(", u"");
    regex.regularExpression = true;
    OVBatchItem plain = OVBatchItem::ItemWithFind(u"(", u"");
    // The linked item's "(" is not valid as an expression, but the item is skipped. The plain item
    // holds the same text as a literal, where a lone bracket is fine.
    p.batch = std::vector<OVBatchItem> {linked, plain};
    EXPECT_EQ(p.model->InvalidPattern(), std::nullopt) << "a linked file is not checked";
    p.batch = std::vector<OVBatchItem> {linked, range, regex};
    const std::optional<std::string> first = p.model->InvalidPattern();
    ASSERT_TRUE(first);
    // The wording of the number range's message is left open; what matters is that it is not the
    // expression's, which would mean the third item was reported first.
    EXPECT_NE(*first, "The regular expression is not valid.") << "the number range comes first";
    p.batch = std::vector<OVBatchItem> {regex, range};
    EXPECT_EQ(p.model->InvalidPattern(), "The regular expression is not valid.");

    // From here on the find field is checked instead of the list. Its "x" is valid, so whatever is
    // reported comes from the file types.
    p.model->SetUseBatch(false);
    p.model->SetFindString(u"x");
    p.model->SetFileTypesRegex(true);
    // As a wildcard this is normal, but as an expression the star has nothing to repeat.
    p.model->SetFileSpec("*.txt");
    EXPECT_EQ(p.model->InvalidPattern(), "The regular expression is not valid.") << "the file types as an expression";
    p.model->SetFileSpec("\\.txt$");
    EXPECT_EQ(p.model->InvalidPattern(), std::nullopt);
}

// A batch bulk replace needs Keep modified files open: refused with words, as an alert while
// the panel shows, with a beep while it is hidden; a plain replace is not.
TEST_F(GrepPanelModelTest, ABulkReplaceWithoutKeepOpenIsRefused)
{
    CPanel p;
    p.model->SetMode(true, true);
    EXPECT_TRUE(p.model->CheckBulkReplace()) << "plain";
    p.model->SetUseBatch(true);
    p.model->SetBulkReplace(true);
    EXPECT_FALSE(p.model->CheckBulkReplace());
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0], "!Please enable the Keep Modified Files Open option to continue.");
    // The panel's window is hidden at this point, so a beep comes with the message; once it is
    // visible, the same refusal goes through the tell hook.
    EXPECT_EQ(p.beeps, 1);
    p.views.SetWindowVisible(true);
    EXPECT_FALSE(p.model->CheckBulkReplace());
    EXPECT_EQ(p.tells.size(), 1u);
    p.model->SetKeepOpen(true);
    EXPECT_TRUE(p.model->CheckBulkReplace());
    p.model->SetUseBatch(false);
    // Keep-open is off again, so the check could not pass if SetUseBatch(false) had left the bulk
    // flag on.
    p.model->SetKeepOpen(false);
    EXPECT_TRUE(p.model->CheckBulkReplace()) << "setUseBatch: clears the bulk flags";
}

// The preamble saves first and checks after; each refusal says why and goes no further.
TEST_F(GrepPanelModelTest, ThePreambleSavesTheSettingsThenChecks)
{
    const auto p = Made();
    p->views.SetText(0, "IDC_PATH", "/somewhere");
    p->views.SetText(0, "IDC_FILE", "*.log");
    p->views.SetCheck(0, "IDC_CASE", true);
    EXPECT_EQ(p->Run(), "none");
    EXPECT_EQ(p->messages.back(), "!Type the string to find.");
    EXPECT_EQ(Defaults().String("OVGrepFolder"), "/somewhere");
    EXPECT_EQ(Defaults().String("OVGrepFiles"), "*.log");
    // The default 0x600 with bit 1 added, from the case box ticked above. It was stored even
    // though this run was refused for want of a find text.
    EXPECT_EQ(Defaults().Int("OVGrepFlags"), 0x602);
    EXPECT_EQ(Defaults().String("OVGrepFilesToIgnore"), "_*;*.bak");
    EXPECT_FALSE(Defaults().Contains("OVGrepCodePage")) << "save settings is off";
    // The find text is checked before any folder, so no permission is asked for a run that cannot
    // start.
    EXPECT_TRUE(p->asked.empty());

    p->views.SetFindText(0, u"x");
    p->views.SetText(0, "IDC_PATH", " | ");
    EXPECT_EQ(p->Run(), "none") << "only separators: no folder, no message of its own";
    p->views.SetText(0, "IDC_PATH", "");
    EXPECT_EQ(p->Run(), "none");
    EXPECT_EQ(p->messages.back(), "!Choose the folder to search.");

    p->views.SetText(0, "IDC_PATH", "/a");
    p->views.SetCheck(0, "IDC_REG_EXP", true);
    p->views.SetCheck(0, "IDC_NONE", false);
    p->views.SetFindText(0, u"(");
    EXPECT_EQ(p->Run(), "none");
    EXPECT_EQ(p->messages.back(), "!The regular expression is not valid.");
    // This is the first beep of the test: the missing find text and the missing folder were
    // reported without one.
    EXPECT_EQ(p->beeps, 1) << "hidden: a beep";
    // The find text is stored before it is checked, so an invalid expression is remembered as
    // well.
    EXPECT_EQ(Defaults().String("OVGrepFind"), "(");

    p->model->SetUseBatch(true);
    // An unreadable list is reported with the hook's own text; the readable but empty list below
    // gets a different message.
    p->batch = std::nullopt;
    EXPECT_EQ(p->Run(), "none");
    EXPECT_EQ(p->messages.back(), "!the linked file cannot be read");
    p->batch = std::vector<OVBatchItem>();
    EXPECT_EQ(p->Run(), "none");
    EXPECT_EQ(p->messages.back(), "!The batch list has no string to find.");

    // Texts too long for the history are used whole but not remembered.
    p->model->SetUseBatch(false);
    p->views.SetCheck(0, "IDC_NONE", true);
    p->views.SetCheck(0, "IDC_REG_EXP", false);
    // One unit over the limit. The run below must succeed with the whole text, and the "("
    // remembered earlier must be removed, so that the history does not offer an outdated text.
    const std::u16string longText(OVGrepPanelModel::MaxRememberedUnits + 1, u'a');
    p->views.SetFindText(0, longText);
    EXPECT_EQ(p->Run(), "/a");
    EXPECT_FALSE(Defaults().Contains("OVGrepFind"));
    ASSERT_EQ(p->model->Pairs().size(), 1u);
    EXPECT_EQ(p->model->Pairs()[0].m_strFind, longText);
    // Exactly at the limit the text is still remembered. The letters are ASCII, so the stored
    // UTF-8 has as many bytes as the text has units.
    p->views.SetFindText(0, std::u16string(OVGrepPanelModel::MaxRememberedUnits, u'b'));
    EXPECT_EQ(p->Run(), "/a");
    EXPECT_EQ(Defaults().String("OVGrepFind")->size(), OVGrepPanelModel::MaxRememberedUnits);
}

TEST_F(GrepPanelModelTest, TheFolderTextGivesFoldersAskedForOneAtATime)
{
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    // Spaces around a folder are trimmed and a leading "~" becomes the home folder.
    EXPECT_EQ(OVGrepPanelModel::SplitFolders(" ~/a | /b "), (std::vector<std::string> {home + "/a", "/b"}));
    // Empty pieces between or after the separators are dropped and do not turn into folders with
    // empty names.
    EXPECT_EQ(OVGrepPanelModel::SplitFolders("|| /c |"), (std::vector<std::string> {"/c"}));

    CPanel p;
    p.views.SetFindText(0, u"x");
    p.views.SetText(0, "IDC_PATH", "/one|/two|/three");
    p.granted = false;
    // The answers are: yes for /one, no for /two. The third is there to be left over, since the
    // run ends at the first refusal.
    p.answers = {true, false, true};
    EXPECT_EQ(p.Run(), "none");
    EXPECT_EQ(p.asked, (std::vector<std::string> {"granted? /one", "ask /one", "granted? /two", "ask /two"}))
        << "the third is never asked for";
    ASSERT_EQ(p.reasons.size(), 2u);
    EXPECT_EQ(p.reasons[0], "Choose \u201cone\u201d to let Orvane search the files in it.");
    // A refusal cancels the run as a whole: even /one, which was granted, is not kept.
    EXPECT_TRUE(p.model->Folders().empty());
    p.granted = true;
    // The callback gets the first folder; the complete list is read from Folders() afterwards.
    EXPECT_EQ(p.Run(), "/one");
    EXPECT_EQ(p.model->Folders(), (std::vector<std::string> {"/one", "/two", "/three"}));
}

// The folder-and-pattern string, the item list in batch mode, the flags of a chosen item.
TEST_F(GrepPanelModelTest, ThePiecesOfACoreCall)
{
    CPanel p;
    p.views.SetFindText(0, u"x");
    p.views.SetText(0, "IDC_PATH", "/a|/b/");
    p.views.SetText(0, "IDC_FILE", "*.txt");
    p.model->SetFindFlags(0x600);
    ASSERT_EQ(p.Run(), "/a");
    // A folder of the current run stands for the whole list, so "/a" brings "/b/" along. The
    // pattern follows the last folder, and its trailing slash is not doubled.
    EXPECT_EQ(p.model->FileOfFolder("/a"), u"/a|/b/*.txt");
    EXPECT_EQ(p.model->FileOfFolder("/c"), u"/c/*.txt") << "another folder alone";
    p.views.SetText(0, "IDC_FILE", "");
    p.model->SetFileTypesRegex(true);
    // An empty file field counts as "*.*", and the choice of an expression puts "(?#<)" in front
    // of it.
    EXPECT_EQ(p.model->FileOfFolder("/c"), u"/c/(?#<)*.*");

    // Batch: each item's own options replace the panel's; the rest stays the panel's.
    p.model->SetFindFlags(ovFindReplaceCase | ovFindReplaceRegExp | ovFindRecursive | 0x4000 | Bit(48));
    p.model->SetUseBatch(true);
    OVBatchItem word = OVBatchItem::ItemWithFind(u"w", u"W");
    word.matchWord = true;
    p.batch = std::vector<OVBatchItem> {word};
    const std::vector<CFindReplacePair> pairs = p.model->Pairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].m_strFind, u"w");
    EXPECT_EQ(pairs[0].m_strReplace, u"W");
    // The item asks for whole words alone, so the panel's case, expression and fuzzy bits are gone
    // and the word bit is there, next to the two bits that stay with the panel.
    EXPECT_EQ(pairs[0].m_nFlags, ovFindReplaceOnlyWord | ovFindRecursive | 0x4000);

    // The item's bits are filtered as well: its Bit(53) does not get through. The panel's case and
    // expression bits and its Bit(44) give way to the item's escape sequence.
    EXPECT_EQ(OVGrepPanelModel::FlagsWithBatchItem(ovFindReplaceCase | ovFindReplaceRegExp | ovFindRecursive | Bit(44),
                                                   ovFindReplaceEscSeq | Bit(53)),
              ovFindReplaceEscSeq | ovFindRecursive);
    OVBatchItem chosen = OVBatchItem::ItemWithFind(u"f", u"r");
    chosen.escapeSequence = true;
    p.model->SetMode(true, true);
    p.model->BatchListSelectedItem(chosen);
    EXPECT_EQ(p.model->FindString(), u"f");
    EXPECT_EQ(p.model->ReplaceString(), u"r");
    EXPECT_TRUE(p.views.Check(3, "IDC_ESCAPE"));
}

// A folder named twice, spelt two ways, through a link, or inside another with subfolders
// on is searched once; the user's order stays.
TEST_F(GrepPanelModelTest, EveryFolderIsSearchedOnce)
{
    const fs::path root = m_home.Root() / "folders";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "c");
    // "ab" begins with the same letters as "a" but does not lie inside it; a comparison of plain
    // text prefixes would drop it.
    fs::create_directories(root / "ab");
    fs::create_symlink(root / "a", root / "link");
    const std::string a = (root / "a").string(), b = (root / "a" / "b").string(), c = (root / "c").string(),
                      link = (root / "link").string(), ab = (root / "ab").string();
    struct CRow {
        std::vector<std::string> folders;
        bool recursive;
        std::vector<std::string> kept;
    };
    // With subfolders, {b, a} keeps a alone, because b lies inside it although it was named first,
    // and "/" swallows the rest. Without subfolders a parent does not cover its child, so {a, b}
    // stays. Where two names mean one folder, the first spelling is kept, as with link and a.
    // Folders that do not exist are compared too.
    const CRow rows[] = {
        {{a, a + "/", b}, true, {a}},
        {{link, a}, true, {link}},
        {{a + "/./", a}, false, {a + "/./"}},
        {{b, a}, true, {a}},
        {{a, b}, false, {a, b}},
        {{c, a, b, c + "/"}, true, {c, a}},
        {{"/nowhere/x", "/nowhere/x/"}, false, {"/nowhere/x"}},
        {{a, ab}, true, {a, ab}},
        {{ab, "/", a}, true, {"/"}},
        {{"/", a}, false, {"/", a}},
    };
    for (const CRow& row : rows)
        EXPECT_EQ(OVGrepPanelModel::DistinctFolders(row.folders, row.recursive), row.kept) << row.folders.front();

    CPanel p;
    p.model->SetFindFlags(ovFindRecursive);
    p.views.SetFindText(0, u"x");
    // Four entries for one place: the folder, the same with a slash, a folder inside it, and a
    // link to it.
    p.views.SetText(0, "IDC_PATH", a + "|" + a + "/|" + b + "|" + link);
    ASSERT_EQ(p.Run(), a);
    EXPECT_EQ(p.model->Folders(), (std::vector<std::string> {a}));
    EXPECT_EQ(p.model->FileOfFolder(a), Utf8ToU16(a + "/*.*"));
}

// Switching views keeps what was typed; the replace text survives a visit to a find view,
// the backup and keep-open choices cross between the replace views.
TEST_F(GrepPanelModelTest, SwitchingViewsKeepsWhatWasTyped)
{
    const auto p = Made();
    OVGrepPanelModel& m = *p->model;
    p->views.SetFindText(0, u"needle");
    p->views.SetText(0, "IDC_FILE", "*.cpp");
    p->views.SetText(0, "IDC_PATH", "/src");
    p->views.SetCheck(0, "IDC_ONLY_WORD", true);
    p->views.SetCheck(0, "IDC_DETECT_UTF8", true);
    p->views.SelectTag(0, "IDC_COMBO_CODE", 932);
    ASSERT_TRUE(m.SwitchTo(true, false));
    EXPECT_FALSE(m.SwitchTo(true, false)) << "already there";
    EXPECT_EQ(m.FindString(), u"needle");
    EXPECT_EQ(m.FileSpec(), "*.cpp");
    EXPECT_EQ(m.Folder(), "/src");
    // The 0x600 of a new panel plus 0x40 from the whole-word box ticked in view 0.
    EXPECT_EQ(m.FindFlags(), 0x640u);
    EXPECT_EQ(m.DetectFlags(), 0x40000u);
    EXPECT_EQ(m.CodePage(), 932u);
    // View 1 is the replace view that SwitchTo has just shown; what is typed has to go into the
    // current view to be carried on.
    p->views.SetReplaceText(1, u"thread");
    p->views.SetCheck(1, "IDC_KEEP_OPEN", true);
    p->views.SetCheck(1, "IDC_BACKUP", true);
    p->views.SetText(1, "IDC_BACKUP_PATH", "/backup");
    m.SwitchTo(true, true);
    EXPECT_TRUE(m.UseBatch());
    EXPECT_TRUE(m.KeepOpen());
    EXPECT_EQ(m.BackupFolder(), "/backup");
    // Passes through both find views, 2 and then 0. These are not the views in which the replace
    // text was typed, yet ReplaceString() must still give it.
    m.SwitchTo(false, true);
    m.SwitchTo(false, false);
    EXPECT_FALSE(m.UseBatch());
    EXPECT_EQ(m.ReplaceString(), u"thread");
    m.SwitchTo(true, false);
    EXPECT_EQ(m.ReplaceString(), u"thread");
    EXPECT_EQ(m.FindString(), u"needle");
    EXPECT_EQ(m.FileSpec(), "*.cpp");
}

// A child process with its own settings folders saves by the preamble; a new process shows
// the same fields. Each child answers through a pipe with a mask of the fields that differ
// (bit 31: the settings could not be written).
TEST_F(GrepPanelModelTest, TheSettingsCarryAcrossProcesses)
{
    // Runs body in a forked process and returns its mask, or -1 if the pipe, the fork, the answer
    // or the exit failed. Failures inside the child have to go into the mask, because a gtest
    // check there would not reach the parent's results.
    const auto child = [](const std::function<uint32_t()>& body) -> int64_t {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The fork copies the parent's memory and the settings held in it. They are dropped
            // before body runs, so that the child works from what is stored on disk.
            OVUserDefaults::Standard().Forget();
            uint32_t mask = body();
            // The settings are written out here because _exit runs no destructors or exit handlers
            // that could do it later.
            if (!OVUserDefaults::Standard().Synchronize().Ok())
                mask |= 1u << 31;
            const bool written = write(fds[1], &mask, sizeof mask) == ssize_t(sizeof mask);
            // A normal exit would run the test program's own cleanup a second time and flush
            // output buffers copied from the parent.
            _exit(written ? 0 : 1);
        }
        // The parent closes its copy of the write end before reading. Otherwise the read would
        // never see the end of the pipe if the child died without an answer.
        close(fds[1]);
        uint32_t mask = 0;
        const bool read = pid > 0 && ::read(fds[0], &mask, sizeof mask) == ssize_t(sizeof mask);
        close(fds[0]);
        int status = -1;
        if (pid > 0)
            waitpid(pid, &status, 0);
        // The mask is widened to 64 bits, so that bit 31 reads as 2147483648 and cannot be taken
        // for the -1 of a failure.
        return read && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? int64_t(mask) : -1;
    };
    const std::string a = (m_home.Root() / "nowhere-a").string(), b = (m_home.Root() / "nowhere-b").string(),
                      backup = (m_home.Root() / "backup").string(), folders = a + " | " + b;
    // Differs from the default 0x600 in both directions: bit 10 is off and bits 1, 8 and 14 are
    // on, so a second process that showed its defaults would be noticed.
    const uint64_t flags = ovFindReplaceCase | ovFindReplaceRegExp | 0x4200;
    EXPECT_EQ(child([&]() -> uint32_t {
        CPanel p;
        p.model->ReadSettings();
        p.model->SwitchTo(true, false);
        p.model->SetFindString(u"alpha");
        p.model->SetReplaceString(u"beta");
        p.model->SetFileSpec("*.md");
        p.model->SetFolder(folders);
        p.model->SetFindFlags(flags);
        p.model->SetCodePage(932);
        p.model->SetDetectFlags(0x100000);
        // The encoding is among the settings stored only with this box on, so without the tick the
        // code page and detection would not reach the second process.
        p.views.SetCheck(1, "IDC_SAVE_SETTINGS", true);
        p.model->SetMaxMatches(250);
        p.model->SetCloseWhenFinished(false);
        p.model->SetKeepOpen(true);
        p.model->SetBackupFolder(backup);
        p.model->SetFilesToIgnoreText("*.tmp");
        std::string answer;
        // Nothing is searched; the call is made for its first step, which saves the settings. The
        // stored folder text keeps both folders and the " | " as typed.
        p.model->WithFolder([&](std::optional<std::string> folder) { answer = folder.value_or("none"); });
        return answer == a ? 0u : 1u;
    }),
              0);
    EXPECT_TRUE(fs::exists(m_home.DefaultsJson())) << "saved under the test's own settings folder";
    EXPECT_EQ(child([&]() -> uint32_t {
        CPanel p;
        p.model->ReadSettings();
        // A new process starts in a find view, so it is moved to the replace view first, the one
        // the first process saved from.
        p.model->SwitchTo(true, false);
        const OVGrepPanelModel& m = *p.model;
        // The position in this array is the bit in the mask and has to match the list in the
        // message below: a mask of 4 means that the file types differ. The twelve fields use bits
        // 0 to 11, well clear of bit 31.
        const bool same[] = {m.FindString() == u"alpha", m.ReplaceString() == u"beta", m.FileSpec() == "*.md",
                             m.Folder() == folders,      m.FindFlags() == flags,       m.CodePage() == 932,
                             m.DetectFlags() == 0x100000, m.MaxMatches() == 250,       !m.CloseWhenFinished(),
                             m.KeepOpen(),               m.BackupFolder() == backup,   m.FilesToIgnoreText() == "*.tmp"};
        uint32_t mask = 0;
        for (size_t i = 0; i < std::size(same); ++i)
            mask |= same[i] ? 0u : 1u << i;
        return mask;
    }),
              0)
        << "bits of the fields that differ: find, replace, file types, folders, flags, code page, detection, "
           "maximum, close when finished, keep open, backup, files to ignore";
}

// The stored properties of a command-line run, a result shown also in a given document's
// status bar, and the panel hidden after a run only with "close when finished" on.
TEST_F(GrepPanelModelTest, CommandLineStateResultsAndCloseIfFinished)
{
    CPanel p;
    EXPECT_FALSE(p.model->CommandLineRunning());
    p.model->SetCommandLineRunning(true);
    EXPECT_TRUE(p.model->CommandLineRunning());
    EXPECT_FALSE(p.model->CommandLineFind());
    COVGrepRequest request;
    request.find = "x";
    request.max = 3;
    p.model->SetCommandLineFind(request);
    // Changes the caller's request after it was handed over; the model must still have the 3 it
    // was given.
    request.max = 9;
    ASSERT_TRUE(p.model->CommandLineFind());
    EXPECT_EQ(p.model->CommandLineFind()->max, 3) << "a copy";
    p.model->SetCommandLineFind(std::nullopt);
    EXPECT_FALSE(p.model->CommandLineFind());

    p.model->ShowResult("3 matches", 7);
    p.model->ShowResult("2 matches");
    // With a document given, the result appears twice, in the panel first and then under document
    // 7; without one it goes to the panel alone.
    EXPECT_EQ(p.messages, (std::vector<std::string> {"3 matches", "7: 3 matches", "2 matches"}));
    EXPECT_EQ(p.model->Message(), "2 matches");

    p.model->SetCloseWhenFinished(false);
    // The call itself does the check, so it can be made after any run; with the option off it must
    // do nothing.
    p.model->CloseIfFinished();
    EXPECT_EQ(p.hides, 0);
    p.model->SetCloseWhenFinished(true);
    p.model->CloseIfFinished();
    EXPECT_EQ(p.hides, 1);
}

}  // namespace
