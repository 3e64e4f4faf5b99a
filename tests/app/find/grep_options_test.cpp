// The find-in-files panel's options without a display: the advanced options dialog over its
// shipped template (Reset, embedded newlines, the date rows, the engine, the bits it keeps,
// the patterns it stores) and what the panel takes back; the folder and file-type menus and
// their policies (no document, the top of the tree, the extension, Save as Default on and
// off, the volume root) and the syntax menu's items (swap and its focus, a batch item's
// options).

#include "app/find/grep_advanced.h"
#include "app/find/grep_menus.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "core/search/find_flags.h"
#include "tests/app/find/grep_test_templates.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Bit(int n)
{
    // The cast comes before the shift because the tests go as high as Bit(44) and Bit(48);
    // shifting a plain int that far would be undefined. n has to stay within 0 to 63.
    return uint64_t(1) << n;
}

/// A local date and time.
OVGrepDate Local(int year, int month, int day, int hour = 0, int minute = 0)
{
    // tm counts years from 1900 and months from 0, so 30 December 2026 becomes tm_year 126, tm_mon
    // 11, tm_mday 30. Fields not set below stay zero, which gives whole minutes.
    tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether summer time applies on that day. A fixed 0
    // would move summer dates by an hour in zones that have it, and the midnight comparisons would
    // fail.
    t.tm_isdst = -1;
    return OVGrepDate(mktime(&t));
}

// Builds a panel and its menus over headless views, with a settings home per test. The menu hooks
// read the members below at the moment they are called, so a test plays the user's side by
// assigning m_document, m_replaceEditing or m_batch between calls, and reads back m_beeps and
// m_focus.
class GrepOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVUseShippedGrepTemplates(m_home, true);
        // Beeps are counted instead of played. The lambda keeps a pointer to this fixture, so
        // TearDown has to take it out again before the fixture is destroyed.
        OVSetBeepSound([this] { ++m_beeps; });
        m_views = std::make_unique<COVGrepDialogViews>();
        m_panel = std::make_unique<OVGrepPanelModel>(*m_views);
        COVGrepMenuHooks hooks;
        // Returns the member's value at call time; assigning m_document later in a test is enough
        // to open, change or close the document for the menus.
        hooks.activeDocument = [this] { return m_document; };
        // The made-up answer carries the configuration's name, so "types of Text" proves both that
        // the hook was asked and that it was given the document's configuration.
        hooks.grepFileTypes = [](const std::string& configuration) { return "types of " + configuration; };
        hooks.replaceEditing = [this] { return m_replaceEditing; };
        hooks.focusBox = [this](bool replace) { m_focus.push_back(replace ? "replace" : "find"); };
        hooks.batchItems = [this] { return m_batch; };
        m_menus = std::make_unique<OVGrepMenus>(*m_panel, std::move(hooks));
    }
    void TearDown() override
    {
        // The dialogs path and the beep sound are set through static or free functions, not on an
        // object of this fixture, so they would outlast the test if they were not put back here.
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetBeepSound(nullptr);
    }
    static OVUserDefaults& Defaults() { return OVUserDefaults::Standard(); }
    // Makes the dialog with a fixed "now" of 30 December 2026, 15:20, so that rows without a date
    // start at a day the tests can name, whatever the real clock says. The default patterns are
    // the same text that Reset is expected to restore.
    std::shared_ptr<OVGrepAdvancedDialog> Dialog(uint64_t flags, std::optional<std::string> patterns = "_*;*.bak",
                                                 std::optional<OVGrepDate> min = std::nullopt,
                                                 std::optional<OVGrepDate> max = std::nullopt)
    {
        auto dialog = OVGrepAdvancedDialog::Make(flags, std::move(patterns), min, max, Local(2026, 12, 30, 15, 20));
        // An ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded here and the null pointer still goes back. Callers therefore repeat the check
        // with ASSERT_TRUE before they use the dialog.
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static const COVSyntaxItem* ItemOf(const std::vector<COVSyntaxItem>& menu, int64_t tag)
    {
        for (const COVSyntaxItem& item : menu)
            if (item.kind == COVSyntaxItem::EKind::Item && item.tag == tag)
                return &item;
        return nullptr;
    }
    /// "tag:enabled/checked" of the menu's items, in order, separators as "-".
    static std::string Describe(const std::vector<COVSyntaxItem>& menu)
    {
        // One string pins order, separators, enabled state and check mark together. For example
        // "5d+" is tag 5, disabled and checked, and "98e" is tag 98, enabled and unchecked.
        std::string text;
        for (const COVSyntaxItem& item : menu) {
            if (!text.empty())
                text += " ";
            text += item.kind == COVSyntaxItem::EKind::Separator
                        ? std::string("-")
                        : std::to_string(item.tag) + (item.enabled ? "e" : "d") + (item.checked ? "+" : "");
        }
        return text;
    }

    CSettingsTestHome m_home;
    int m_beeps = 0;
    // The panel is made over *m_views and the menus over *m_panel. Members are destroyed in
    // reverse order of declaration, so this order lets the menus go before the panel and the panel
    // before the views.
    std::unique_ptr<COVGrepDialogViews> m_views;
    std::unique_ptr<OVGrepPanelModel> m_panel;
    std::unique_ptr<OVGrepMenus> m_menus;
    // Empty stands for no open document. An untitled document is a different case: the value is
    // present, but its folder and path are empty strings.
    std::optional<COVGrepActiveDocument> m_document;
    bool m_replaceEditing = false;
    std::vector<std::string> m_focus;
    std::vector<OVBatchItem> m_batch;
};

// ---- the advanced options dialog ----------------------------------------------------------

TEST_F(GrepOptionsTest, TheAdvancedTemplateHasEveryControlAndHidesThePrompt)
{
    const auto dialog = Dialog(0x200);
    ASSERT_TRUE(dialog);
    // Walks the dialog's own table of boxes, so a box added there is looked for in the template
    // without a change to this test.
    for (const auto& [id, bit] : OVGrepAdvancedDialog::Boxes())
        EXPECT_NE(dialog->Value(id), nullptr) << id;
    for (const char* id : {"IDC_COMBO_REGEX_ENGINE", "IDC_FILES_TO_IGNORE", "IDC_DATE_MIN", "IDC_DATE_MAX", "IDC_RESET",
                           "IDOK", "IDCANCEL", "IDC_PROMPT_GREP_FOLDER"})
        EXPECT_NE(dialog->Value(id), nullptr) << id;
    EXPECT_FALSE(dialog->Visible("IDC_PROMPT_GREP_FOLDER"));
    // Unset rows start at today, off, their pickers disabled.
    EXPECT_FALSE(dialog->Row(false).on);
    EXPECT_FALSE(dialog->Row(false).enabled);
    // The "now" handed in was 15:20, yet the row's day equals midnight of the 30th: the time of
    // day is cut off before the row is filled.
    EXPECT_EQ(dialog->Row(true).day, Local(2026, 12, 30));
}

// One row of the table test: what the dialog is made with, what is done to it, and what it must
// report after OK is clicked. With accepted false the click must leave the dialog undecided, and
// the remaining fields then describe its state after the refusal.
struct CAdvancedCase {
    const char* name;
    uint64_t flags;
    std::optional<std::string> patterns;
    std::optional<OVGrepDate> min, max;
    std::function<void(OVGrepAdvancedDialog&)> act;
    bool accepted;
    uint64_t flagsAfter;
    std::string patternsAfter;
    // Expected dates hold for refused rows too. In the reversed range the newest date reads back
    // as 5 May although OK never went through, whereas Flags() and FilesToIgnore() keep their old
    // values until OK.
    std::optional<OVGrepDate> minAfter, maxAfter;
};

TEST_F(GrepOptionsTest, TheAdvancedDialogsEdgeCases)
{
    // The bits that the dialog's boxes stand for, all on at once. Reset has to clear each of them
    // except Bit(9), which is why the first row expects Bit(9) | outside.
    const uint64_t all = ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF | ovFindMatchDotNL | ovFindReplaceIgnoreFiles |
                         Bit(7) | Bit(9) | ovExFindOutputEncoding;
    // Bits the dialog has no control for. They are handed in to prove that they pass through
    // unchanged, after Reset as well as after a change of a box.
    const uint64_t outside = Bit(1) | Bit(6) | Bit(8) | Bit(10) | Bit(44);
    const CAdvancedCase cases[] = {
        {"Reset keeps only the ignored list, the default engine, the default patterns and no dates",
         all | ovExFindRegexOnigmoPerl | outside, "*.o", Local(2026, 1, 2), Local(2026, 3, 4),
         [](OVGrepAdvancedDialog& d) {
             COVHeadlessDialogHost(d).Run(std::vector {COVHeadlessDialogHost::Click("IDC_RESET")});
             EXPECT_EQ(d.Selected("IDC_COMBO_REGEX_ENGINE"), 0);
             EXPECT_EQ(d.Text("IDC_FILES_TO_IGNORE"), "_*;*.bak");
             EXPECT_FALSE(d.Row(false).on);
             EXPECT_FALSE(d.Row(true).on);
             // Reset also unticks the ignore-files box, and the patterns field follows that box:
             // the default text is back in it, but it cannot be edited.
             EXPECT_FALSE(d.Enabled("IDC_FILES_TO_IGNORE"));
             // Nothing is stored until OK.
             EXPECT_EQ(d.Flags(), all | ovExFindRegexOnigmoPerl | outside);
             EXPECT_EQ(d.FilesToIgnore(), "*.o");
         },
         true, Bit(9) | outside, "_*;*.bak", std::nullopt, std::nullopt},
        {"embedded newlines force CR and LF on; turning them off leaves it on and enabled", 0, "", {}, {},
         [](OVGrepAdvancedDialog& d) {
             COVHeadlessDialogHost host(d);
             host.Run(std::vector {COVHeadlessDialogHost::Click("IDC_EMBEDDED_NL")});
             EXPECT_EQ(d.Check("IDC_SEPARATE_CRLF"), 1);
             EXPECT_FALSE(d.Enabled("IDC_SEPARATE_CRLF"));
             host.Run(std::vector {COVHeadlessDialogHost::Click("IDC_EMBEDDED_NL")});
             // The second click releases the CR and LF box but does not restore its earlier
             // unticked state. That is why the row starts from flags 0 and ends with
             // ovExFindSeparateCRLF alone.
             EXPECT_EQ(d.Check("IDC_SEPARATE_CRLF"), 1);
             EXPECT_TRUE(d.Enabled("IDC_SEPARATE_CRLF"));
         },
         true, ovExFindSeparateCRLF, "", std::nullopt, std::nullopt},
        {"the oldest and newest on the same day are accepted", Bit(9), "", {}, {},
         [](OVGrepAdvancedDialog& d) {
             // The first argument picks the row, false for the oldest date and true for the
             // newest. The row is switched on before its day is set.
             d.SetRowCheck(false, true);
             d.SetRowDay(false, Local(2026, 5, 6, 18, 0));
             d.SetRowCheck(true, true);
             // By the clock the newest time, 09:00, lies before the oldest, 18:00. Both are cut to
             // midnight of 6 May before they are compared, so they are equal and the range is
             // accepted.
             d.SetRowDay(true, Local(2026, 5, 6, 9, 0));
             EXPECT_TRUE(d.Enabled("IDOK"));
         },
         true, Bit(9), "", Local(2026, 5, 6), Local(2026, 5, 6)},
        {"a newest day before the oldest disables OK and OK is refused with a beep", Bit(9), "", Local(2026, 5, 6), {},
         [](OVGrepAdvancedDialog& d) {
             d.SetRowCheck(true, true);
             // One minute before midnight still belongs to 5 May, so the newest day becomes 5 May
             // 00:00, which is before 6 May 00:00.
             d.SetRowDay(true, Local(2026, 5, 5, 23, 59));
             EXPECT_FALSE(d.Enabled("IDOK"));
         },
         false, Bit(9), "", Local(2026, 5, 6), Local(2026, 5, 5)},
        {"a reversed range handed in starts with OK disabled", Bit(9), "", Local(2026, 5, 6), Local(2026, 5, 5),
         [](OVGrepAdvancedDialog& d) { EXPECT_FALSE(d.Enabled("IDOK")); }, false, Bit(9), "", Local(2026, 5, 6),
         Local(2026, 5, 5)},
        {"a date at any time of day comes back as its midnight", 0, "", Local(2026, 7, 8, 15, 37), Local(2026, 7, 9, 0, 1),
         [](OVGrepAdvancedDialog& d) {
             EXPECT_TRUE(d.Row(false).on);
             EXPECT_TRUE(d.Row(false).enabled);
         },
         true, 0, "", Local(2026, 7, 8), Local(2026, 7, 9)},
        {"engine bits 1 show the default engine and come back as 0", ovExFindRegexBoost, "", {}, {},
         [](OVGrepAdvancedDialog& d) { EXPECT_EQ(d.Selected("IDC_COMBO_REGEX_ENGINE"), 0); }, true, 0, "", std::nullopt,
         std::nullopt},
        {"engine bits 2 and 3 select Ruby and Perl, and a choice comes back", ovExFindRegexOnigmo, "", {}, {},
         [](OVGrepAdvancedDialog& d) {
             // The list has one entry fewer than the engine bits have values: bits 0 and 1 share
             // entry 0, bits 2 are entry 1 and bits 3 are entry 2. Selecting entry 2 below must
             // therefore store ovExFindRegexOnigmoPerl.
             EXPECT_EQ(d.Selected("IDC_COMBO_REGEX_ENGINE"), 1);
             COVHeadlessDialogHost(d).Run(std::vector {COVHeadlessDialogHost::Select("IDC_COMBO_REGEX_ENGINE", 2)});
         },
         true, ovExFindRegexOnigmoPerl, "", std::nullopt, std::nullopt},
        {"bits outside the advanced ones come back unchanged", outside | Bit(14), std::string("a;b"), {}, {},
         [](OVGrepAdvancedDialog& d) {
             EXPECT_TRUE(d.Enabled("IDC_FILES_TO_IGNORE"));
             // Ticking one box shows that OK changes just its own bit: Bit(7) is added and the
             // others come back as they were.
             COVHeadlessDialogHost(d).Run(std::vector {COVHeadlessDialogHost::Check("IDC_IGNORE_BINARY", 1)});
         },
         true, outside | Bit(14) | Bit(7), "a;b", std::nullopt, std::nullopt},
        {"with ignore files off the patterns field is disabled and its text still stored", Bit(14), "x", {}, {},
         [](OVGrepAdvancedDialog& d) {
             // The text is typed while the field is still enabled; the click then turns ignoring
             // off and disables the field. The stored flags become 0, but "*.tmp" is still taken
             // from the disabled field.
             COVHeadlessDialogHost(d).Run(std::vector {COVHeadlessDialogHost::Type("IDC_FILES_TO_IGNORE", "*.tmp"),
                                                       COVHeadlessDialogHost::Click("IDC_IGNORE_FILES")});
             EXPECT_FALSE(d.Enabled("IDC_FILES_TO_IGNORE"));
         },
         true, 0, "*.tmp", std::nullopt, std::nullopt},
    };
    for (const CAdvancedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // m_beeps runs on through the whole table, so each row is judged by the difference from
        // this starting value.
        const int beeps = m_beeps;
        const auto dialog = Dialog(c.flags, c.patterns, c.min, c.max);
        ASSERT_TRUE(dialog);
        c.act(*dialog);
        COVHeadlessDialogHost(*dialog).Run(std::vector {COVHeadlessDialogHost::Click("IDOK")});
        // An empty outcome means that the dialog has not been decided yet, which is how a refused
        // OK differs from a cancelled or accepted dialog.
        EXPECT_EQ(dialog->Outcome(), c.accepted ? std::optional<bool>(true) : std::nullopt);
        // OK is disabled while refused; the dialog's own check refuses it too.
        if (!c.accepted) {
            EXPECT_FALSE(dialog->DialogOK());
        }
        // For a refused row the count covers the click on OK and the direct DialogOK() call above;
        // the two together give one beep.
        EXPECT_EQ(m_beeps - beeps, c.accepted ? 0 : 1);
        EXPECT_EQ(dialog->Flags(), c.flagsAfter) << std::hex << dialog->Flags();
        EXPECT_EQ(dialog->FilesToIgnore(), c.patternsAfter);
        EXPECT_EQ(dialog->DateMin(), c.minAfter);
        EXPECT_EQ(dialog->DateMax(), c.maxAfter);
    }
}

TEST_F(GrepOptionsTest, ThePanelTakesOnlyTheAdvancedBitsThePatternsAndTheDays)
{
    m_panel->SetFindFlags(Bit(1) | Bit(8) | Bit(10) | Bit(9));
    const auto dialog = Dialog(m_panel->FindFlags(), m_panel->FilesToIgnoreText());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Text("IDC_FILES_TO_IGNORE"), "_*;*.bak");
    // Bit 14 is off at the start and the patterns field with it, so the box is clicked first to
    // enable the field and the text is typed second.
    COVHeadlessDialogHost(*dialog).Run(std::vector {COVHeadlessDialogHost::Click("IDC_IGNORE_FILES"),
                                                    COVHeadlessDialogHost::Type("IDC_FILES_TO_IGNORE", "*.log")});
    dialog->SetRowCheck(false, true);
    dialog->SetRowDay(false, Local(2026, 2, 3, 12, 0));
    // A bit outside the advanced ones that the dialog would give back is not the panel's.
    COVHeadlessDialogHost(*dialog).Run(std::vector {COVHeadlessDialogHost::Click("IDOK")});
    ASSERT_EQ(dialog->Outcome(), std::optional<bool>(true));
    // Copies the dialog's answer into the panel. It is called only after the outcome was checked,
    // because the dialog's flags and patterns do not hold the new values before OK.
    OVGrepTakeAdvanced(*m_panel, *dialog);
    EXPECT_EQ(m_panel->AdvancedFlags(), Bit(9) | Bit(14));
    // The panel's own bits 1, 8 and 10 must still be as they were set at the top; the dialog may
    // replace what lies inside AdvancedMask and nothing else.
    EXPECT_EQ(m_panel->FindFlags() & ~OVGrepPanelModel::AdvancedMask, Bit(1) | Bit(8) | Bit(10));
    EXPECT_EQ(m_panel->FilesToIgnoreText(), "*.log");
    EXPECT_EQ(m_panel->FilesToIgnore(), u"*.log");
    EXPECT_EQ(m_panel->DateMin(), Local(2026, 2, 3));
    EXPECT_EQ(m_panel->DateMax(), std::nullopt);
    // The run's lower bound is that midnight as 100-ns intervals since 1601.
    EXPECT_EQ(OVGrepPanelModel::DateBound(m_panel->DateMin()),
              uint64_t(Local(2026, 2, 3) + 11644473600LL) * 10000000ull);
    // No run has been started here, so taking the dialog's answer must itself have stored the
    // patterns and the flags.
    EXPECT_EQ(Defaults().String("OVGrepFilesToIgnore"), "*.log");
    EXPECT_EQ(Defaults().Int("OVGrepFlags"), int64_t(m_panel->FindFlags()));
}

// ---- the folder and file-type menus -------------------------------------------------------

TEST_F(GrepOptionsTest, WithoutADocumentThePoliciesThatNeedOneAreDisabled)
{
    // Tags 1 to 4 need a document. Tags 5 and 6 are disabled for another reason: they need Save as
    // Default (99), which is off. Tag 5 is checked all the same, since it is the policy in use.
    EXPECT_EQ(Describe(m_menus->PathMenu()), "1d 2d 3d 4d 5d+ 6d - 98e 97e - 99e");
    EXPECT_EQ(Describe(m_menus->FileMenu()), "1d 4d 2d 3d+ 5d - 10e+ 11e - 99e");
    for (int64_t policy = 1; policy <= 4; ++policy)
        EXPECT_EQ(m_menus->FolderOfInit(policy), std::nullopt) << policy;
    // Policies 3 and 5 are left out of this loop because they do not depend on a document.
    for (int64_t policy : {1, 2, 4})
        EXPECT_EQ(m_menus->FileSpecOfInit(policy), std::nullopt) << policy;
    m_panel->SetFolder("");
    m_menus->ApplyInitPolicies();
    EXPECT_EQ(m_panel->Folder(), "");
    // Once a document is open an empty folder field takes its folder.
    m_document = COVGrepActiveDocument {"/home/u/notes", "/home/u/notes/a.txt", "Text"};
    EXPECT_EQ(Describe(m_menus->FileMenu()), "1e 4e 2e 3d+ 5d - 10e+ 11e - 99e");
    // The policy in use is still 5, so the folder is filled in because the field is empty and not
    // because a policy asked for it. A typed folder is left alone, as a later test shows.
    m_menus->ApplyInitPolicies();
    EXPECT_EQ(m_panel->Folder(), "/home/u/notes");
    // An untitled document has a configuration but no file.
    m_document = COVGrepActiveDocument {"", "", "Text"};
    // Without a path there is neither an extension nor a file name to offer, so 4 and 2 are
    // disabled; 1 works from the configuration alone.
    EXPECT_EQ(Describe(m_menus->FileMenu()), "1e 4d 2d 3d+ 5d - 10e+ 11e - 99e");
    EXPECT_EQ(m_menus->FileSpecOfInit(1), "types of Text");
}

// Shared by the two tables below. The folder rows leave path empty, and an expected nullopt means
// that the policy has no text to offer, so the field would be left as it is.
struct CPolicyCase {
    const char* folder;
    const char* path;
    int64_t policy;
    std::optional<std::string> expected;
};

TEST_F(GrepOptionsTest, TheFolderAndFileTypePoliciesGiveTheirTexts)
{
    // Policy 1 is the document's folder, 2 its parent and 3 two levels up: "/home/u/notes" gives
    // "/home/u" and "/home". A trailing slash does not count as a level, and going up stops at
    // "/".
    const CPolicyCase folders[] = {
        {"/home/u/notes", "", 1, "/home/u/notes"},
        {"/home/u/notes/", "", 2, "/home/u"},
        {"/home/u/notes", "", 3, "/home"},
        {"/", "", 2, "/"},
        {"/", "", 3, "/"},
        {"/usr", "", 3, "/"},
        {"/usr", "", 2, "/"},
        {"/home/u", "", 5, std::nullopt},
        {"/home/u", "", 0, std::nullopt},
    };
    for (const CPolicyCase& c : folders) {
        m_document = COVGrepActiveDocument {c.folder, c.path, "Text"};
        EXPECT_EQ(m_menus->FolderOfInit(c.policy), c.expected) << c.folder << " " << c.policy;
    }
    // Policy 4 takes what follows the last dot, so "archive.tar.gz" gives "*.gz" and "README",
    // which has no dot, gives "*.". Policy 2 is the bare file name without its folder.
    const CPolicyCase specs[] = {
        {"/x", "/x/a.txt", 4, "*.txt"},
        {"/x", "/x/README", 4, "*."},
        {"/x", "/x/archive.tar.gz", 4, "*.gz"},
        {"/x", "/x/a.txt", 2, "a.txt"},
        {"/x", "/x/a.txt", 1, "types of Text"},
        {"/x", "/x/a.txt", 3, std::nullopt},
    };
    for (const CPolicyCase& c : specs) {
        m_document = COVGrepActiveDocument {c.folder, c.path, "Text"};
        EXPECT_EQ(m_menus->FileSpecOfInit(c.policy), c.expected) << c.path << " " << c.policy;
    }
    // Fixed values come from the user defaults.
    EXPECT_EQ(m_menus->FolderOfInit(6), std::nullopt);
    // Before this line policy 6 had nothing to give. The two keys are separate: policy 6 of the
    // folder menu reads the first, policy 5 of the file-type menu the second.
    Defaults().SetString("OVGrepFixedPath", "/srv/data");
    Defaults().SetString("OVGrepFixedFileType", "*.c;*.h");
    EXPECT_EQ(m_menus->FolderOfInit(6), "/srv/data");
    EXPECT_EQ(m_menus->FileSpecOfInit(5), "*.c;*.h");
}

TEST_F(GrepOptionsTest, APolicyIsRememberedOnlyWithSaveAsDefault)
{
    m_document = COVGrepActiveDocument {"/home/u/notes", "/home/u/notes/a.md", "Markdown"};
    m_panel->SetFolder("/typed");
    m_panel->SetFileSpec("*.typed");
    // Off: the policy fills the field once and is forgotten at the next showing.
    m_menus->PathItemChosen(2);
    EXPECT_EQ(m_panel->Folder(), "/home/u");
    // The chosen policy is reported until the next showing, even though nothing was stored for it.
    EXPECT_EQ(m_menus->PathInit(), 2);
    EXPECT_FALSE(Defaults().Contains("OVGrepPathInit"));
    m_menus->FileItemChosen(OVGrepFileRegex);
    EXPECT_TRUE(m_panel->FileTypesRegex());
    EXPECT_FALSE(Defaults().Contains("OVGrepFileRegex"));
    m_menus->FileItemChosen(4);
    EXPECT_EQ(m_panel->FileSpec(), "*.md");
    // Choosing a file-type policy also ends the regular expression mode switched on above, because
    // "*.md" is a wildcard and would not be valid as an expression.
    EXPECT_FALSE(m_panel->FileTypesRegex());
    EXPECT_FALSE(Defaults().Contains("OVGrepFileInit"));
    m_panel->SetFolder("/typed");
    m_panel->SetFileSpec("*.typed");
    // Stands for the next showing of the panel. With Save as Default off it goes back to policies
    // 5 and 3 and leaves the typed texts untouched.
    m_menus->ApplyInitPolicies();
    EXPECT_EQ(m_panel->Folder(), "/typed");
    EXPECT_EQ(m_panel->FileSpec(), "*.typed");
    EXPECT_EQ(m_menus->PathInit(), 5);
    EXPECT_EQ(m_menus->FileInit(), 3);

    // On: the policy in use is stored at once and applied at every showing.
    m_menus->PathItemChosen(3);
    m_menus->PathItemChosen(OVGrepSaveAsDefault);
    EXPECT_EQ(Defaults().Bool("OVGrepPathInitSave"), true);
    EXPECT_EQ(Defaults().Int("OVGrepPathInit"), 3);
    // Turning Save as Default on enables tags 5 and 6 as well; the check mark stays at 3, with a
    // second one at 99.
    EXPECT_EQ(Describe(m_menus->PathMenu()), "1e 2e 3e+ 4e 5e 6e - 98e 97e - 99e+");
    // While saving is on, a new choice is written at once and Save as Default need not be chosen
    // again.
    m_menus->PathItemChosen(2);
    EXPECT_EQ(Defaults().Int("OVGrepPathInit"), 2);
    m_menus->FileItemChosen(4);
    m_menus->FileItemChosen(OVGrepSaveAsDefault);
    EXPECT_EQ(Defaults().Int("OVGrepFileInit"), 4);
    m_menus->FileItemChosen(OVGrepFileRegex);
    EXPECT_EQ(Defaults().Bool("OVGrepFileRegex"), true);
    m_menus->FileItemChosen(2);
    EXPECT_EQ(Defaults().Int("OVGrepFileInit"), 2);
    m_panel->SetFolder("/typed");
    m_panel->SetFileSpec("*.typed");
    // The saved policies now win over the typed texts: folder policy 2 gives the parent "/home/u",
    // and file policy 2 gives the name "a.md".
    m_menus->ApplyInitPolicies();
    EXPECT_EQ(m_panel->Folder(), "/home/u");
    EXPECT_EQ(m_panel->FileSpec(), "a.md");
    EXPECT_FALSE(m_panel->FileTypesRegex());
    // Fixed Value remembers the field's text of that moment.
    m_panel->SetFolder("/fixed/place");
    m_menus->PathItemChosen(6);
    EXPECT_EQ(Defaults().String("OVGrepFixedPath"), "/fixed/place");
    EXPECT_EQ(Defaults().Int("OVGrepPathInit"), 6);
    // The field is changed after the fixed value was taken, so the next showing proves that the
    // stored text is used and not whatever the field holds by then.
    m_panel->SetFolder("/elsewhere");
    m_menus->ApplyInitPolicies();
    EXPECT_EQ(m_panel->Folder(), "/fixed/place");

    // Turning it off stores nothing and disables Last Used Value and Fixed Value again.
    m_menus->PathItemChosen(OVGrepSaveAsDefault);
    EXPECT_EQ(Defaults().Bool("OVGrepPathInitSave"), false);
    // The 6 stored earlier stays in the defaults when saving is turned off, and the choice of
    // policy 1 below must not overwrite it.
    EXPECT_EQ(Defaults().Int("OVGrepPathInit"), 6);
    m_menus->PathItemChosen(1);
    EXPECT_EQ(Defaults().Int("OVGrepPathInit"), 6);
    EXPECT_EQ(Describe(m_menus->PathMenu()), "1e+ 2e 3e 4e 5d 6d - 98e 97e - 99e");
}

TEST_F(GrepOptionsTest, BrowseItemsAskThePanel)
{
    std::vector<std::string> calls;
    // Hooks() gives access to the hooks the menus are using, so they can be replaced after the
    // menus were made.
    m_menus->Hooks().chooseFolder = [&] { calls.push_back("choose"); };
    m_menus->Hooks().addFolder = [&] { calls.push_back("add"); };
    m_menus->PathItemChosen(OVGrepPathBrowse);
    m_menus->PathItemChosen(OVGrepPathBrowseAdd);
    EXPECT_EQ(calls, (std::vector<std::string> {"choose", "add"}));
    // The browse items are actions and not policies, so the policy in use stays at 5.
    EXPECT_EQ(m_menus->PathInit(), 5);
}

TEST_F(GrepOptionsTest, TheRootFolderIsTheTopOfTheFoldersOnTheSameDevice)
{
    const fs::path folder = m_home.Root() / "a" / "b";
    fs::create_directories(folder);
    const std::string root = OVGrepVolumeRoot(folder.string());
    struct stat inner {}, top {};
    ASSERT_EQ(::stat(folder.c_str(), &inner), 0);
    ASSERT_EQ(::stat(root.c_str(), &top), 0);
    EXPECT_EQ(inner.st_dev, top.st_dev);
    // A search from the end limited to position 0 is a prefix test. The slash is added so that a
    // root "/tmp" cannot match "/tmpx/a"; "/" is treated apart, since adding one would give "//".
    EXPECT_EQ(folder.string().rfind(root == "/" ? "/" : root + "/", 0), 0u) << root;
    if (root != "/") {
        // The same device alone would also hold for a folder too far down. The parent of the root
        // must be on another device, which shows that no higher folder would do.
        struct stat above {};
        ASSERT_EQ(::stat(fs::path(root).parent_path().c_str(), &above), 0);
        EXPECT_NE(above.st_dev, top.st_dev);
    }
    // A folder that cannot be read gives "/".
    EXPECT_EQ(OVGrepVolumeRoot((m_home.Root() / "missing" / "x").string()), "/");
    m_document = COVGrepActiveDocument {folder.string(), "", "Text"};
    EXPECT_EQ(m_menus->FolderOfInit(4), root);
}

// ---- the syntax menu ----------------------------------------------------------------------

TEST_F(GrepOptionsTest, TheSyntaxMenuKindFollowsTheBoxTheModeAndTheForm)
{
    // The call has a second result: it records which box the menu was opened for, and
    // MenuReplace() reports that. The checks of MenuReplace() therefore have to follow directly
    // after the call they belong to.
    EXPECT_EQ(m_menus->SyntaxMenuKind(false), 0x9Au);
    EXPECT_FALSE(m_menus->MenuReplace());
    EXPECT_EQ(m_menus->SyntaxMenuKind(true), 0x3u);
    EXPECT_TRUE(m_menus->MenuReplace());
    // Batch mode and the multi-line field are set together. The find menu's mask then loses 0x8
    // and gains 0x4, and the replace menu's mask gains 0x4.
    m_panel->SetMode(false, true);
    m_panel->SetMultilineField(true);
    EXPECT_EQ(m_menus->SyntaxMenuKind(false), 0x96u);
    EXPECT_EQ(m_menus->SyntaxMenuKind(true), 0x7u);
}

TEST_F(GrepOptionsTest, SwapKeepsTheFocusInTheBoxBeingEdited)
{
    m_panel->SetMode(true, false);
    for (const bool replaceEditing : {false, true}) {
        m_panel->SetFindString(u"find");
        m_panel->SetReplaceString(u"replace");
        m_replaceEditing = replaceEditing;
        m_focus.clear();
        // A menu item made by hand; the tag is all that the swap needs.
        COVSyntaxItem swap;
        swap.tag = OVSyntaxTagSwap;
        m_menus->MenuItemChosen(swap);
        EXPECT_EQ(m_panel->FindString(), u"replace");
        EXPECT_EQ(m_panel->ReplaceString(), u"find");
        // The texts change places but the focus does not follow them: it goes back to the box that
        // was being edited when the menu was used.
        EXPECT_EQ(m_focus, (std::vector<std::string> {replaceEditing ? "replace" : "find"}));
    }
    // Two swaps ran, one for each value of the loop, and each must have ended the editing once.
    EXPECT_EQ(m_views->EndEditingCount(), 2);
}

TEST_F(GrepOptionsTest, ABatchItemBringsItsSyntaxButNotCaseWordOrTheAdvancedBits)
{
    OVBatchItem plain = OVBatchItem::ItemWithFind(u"alpha", u"");
    OVBatchItem regex = OVBatchItem::ItemWithFind(u"b.t", u"");
    regex.regularExpression = true;
    regex.matchCase = true;
    OVBatchItem escape = OVBatchItem::ItemWithFind(u"\\t", u"");
    escape.escapeSequence = true;
    OVBatchItem caseWord = OVBatchItem::ItemWithFind(u"cw", u"");
    caseWord.matchCase = true;
    caseWord.matchWord = true;
    OVBatchItem range = OVBatchItem::ItemWithFind(u"1-9", u"");
    range.numberRange = true;
    OVBatchItem fuzzy = OVBatchItem::ItemWithFind(u"fz", u"");
    fuzzy.fuzzy = true;
    m_batch = {plain, regex, escape, caseWord, range, fuzzy};
    const uint64_t caseAndWord = ovFindReplaceCase | ovFindReplaceOnlyWord;
    // Bits that belong to the panel and must survive the choice of any item: the subfolders option
    // and two of the advanced ones.
    const uint64_t other = ovFindRecursive | Bit(9) | Bit(14);
    struct CCase {
        int64_t index;
        std::u16string find;
        uint64_t panel;  // the panel's case and word before
        uint64_t syntax;
    };
    // Item 1 asks for match case and item 3 for case and word, but the panel's own setting
    // decides: item 3 meets a panel with both off, and they stay off. What an item does bring is
    // its syntax, such as Bit(44) for a number range or Bit(48) for fuzzy.
    const CCase cases[] = {{1, u"b.t", caseAndWord, ovFindReplaceRegExp}, {2, u"\\t", caseAndWord, Bit(2)},
                           {0, u"alpha", caseAndWord, 0},                 {3, u"cw", 0, 0},
                           {4, u"1-9", caseAndWord, Bit(44)},             {5, u"fz", 0, Bit(48)}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.index);
        // The expression bit is always set beforehand, so an item of another syntax has to clear
        // it. For "alpha" the result must have no syntax bit left.
        m_panel->SetFindFlags(other | c.panel | ovFindReplaceRegExp);
        COVSyntaxItem item;
        item.tag = OVSyntaxTagBatchItem;
        item.batchIndex = c.index;
        m_menus->MenuItemChosen(item);
        EXPECT_EQ(m_panel->FindString(), c.find);
        EXPECT_EQ(m_panel->FindFlags(), other | c.panel | c.syntax) << std::hex << m_panel->FindFlags();
    }
    // An index the list no longer has changes nothing.
    COVSyntaxItem gone;
    gone.tag = OVSyntaxTagBatchItem;
    // The list holds six items, so 7 lies past its end. The find text must still be "fz" from the
    // last row.
    gone.batchIndex = 7;
    m_menus->MenuItemChosen(gone);
    EXPECT_EQ(m_panel->FindString(), u"fz");
}

}  // namespace
