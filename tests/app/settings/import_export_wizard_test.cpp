// The Import and Export wizard without its window: the moves between its pages for each
// action, the export written to a typed folder or path and only after a replace was agreed,
// the import file checked whole on the file page, the Windows source's folder access asked
// once in a row, and the import, restart question and restart after the wizard ended.

#include "app/settings/import_export_wizard.h"

#include "app/settings/import_export.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// One wording covers several refusals: half a file, another version number, a wrong shape, an
// empty file and a FIFO are all expected to give this sentence. The comparison is exact, so a
// change to the wizard's wording fails here too.
const std::string Corrupt = "The file is not a file of Orvane's settings.";

// The wizard's window: what the wizard showed and asked, the answers given by the test.
class CFakeView final : public IOVImportExportWizardView {
public:
    // The row of the first page, which is also the numeric value of the action: 0 exports, 1
    // imports a file, 2 imports Windows settings. A test may set a row that does not exist, such
    // as -1 or 7.
    int64_t selected = 0;
    std::string field, title, doneText;
    // Labels joined by a bar. An import takes the part after the bar, but only when there are
    // exactly two parts.
    std::string templateTitle = "Destination file:|Source file:";
    std::vector<std::string> warnings, asked, requested;
    std::vector<int> beeps;
    // Requests are counted and not carried out. When the wizard asks for Next to be pressed again,
    // the test has to call WizardLeavePage(1) itself.
    int focusLater = 0, nextLater = 0;
    bool answerReplace = false, grantFolder = false;
    std::string chosenPath;  // what a panel confirms; empty: the user cancels
    std::string panelFolder, panelName;
    std::vector<std::string> panelExtensions;
    bool panelFolders = false;
    // Not owned, and may be null, in which case a field change is only stored. A test that points
    // it at a local wizard must point it elsewhere before the view is used again after that wizard
    // is gone.
    COVImportExportWizard* wizard = nullptr;  // told of field changes, as the window tells

    int64_t SelectedAction() const override { return selected; }
    std::string FieldText() const override { return field; }
    // Tests use this as typing. It reports IDC_EDIT at once, so the wizard's Url follows the field
    // without a separate step in the test.
    void SetFieldText(const std::string& text) override
    {
        field = text;
        if (wizard)
            wizard->WizardCommand("IDC_EDIT");
    }
    void SetTitleText(const std::string& text) override { title = text; }
    std::string TemplateTitleText() const override { return templateTitle; }
    std::string DoneText() const override { return doneText; }
    void ShowDoneText(const std::string& text) override { doneText = text; }
    void FocusFieldLater() override { ++focusLater; }
    void PressNextLater() override { ++nextLater; }
    void Beep(int level) override { beeps.push_back(level); }
    void ShowWarning(const std::string& message) override { warnings.push_back(message); }
    // The answer arrives before this call returns, so it reaches the wizard while WizardLeavePage
    // is still running. That press still returns false, and an agreed replace shows up as a
    // request to press Next later.
    void AskReplace(const std::string& message, const std::string& path, std::function<void(bool)> done) override
    {
        asked.push_back(message + " | " + path);
        done(answerReplace);
    }
    // The folder and name are recorded even when the user cancels, so a test can check how the
    // panel would open without choosing a path. On cancel the callback is never run.
    void ChooseExportFile(const std::string& folder, const std::string& name,
                          std::function<void(const std::string&)> done) override
    {
        panelFolder = folder;
        panelName = name;
        if (!chosenPath.empty())
            done(chosenPath);
    }
    void ChooseImportSource(const std::vector<std::string>& extensions, bool allowFolders,
                            std::function<void(const std::string&)> done) override
    {
        panelExtensions = extensions;
        panelFolders = allowFolders;
        if (!chosenPath.empty())
            done(chosenPath);
    }
    // Like the replace question, this answers synchronously. Each call adds an entry, so the size
    // of requested tells a press that asked from one that stayed silent.
    void RequestFolder(const std::string& folder, const std::string& reason, std::function<void(bool)> done) override
    {
        requested.push_back(folder + " | " + reason);
        done(grantFolder);
    }
};

// The Windows edition's settings as a test sets them: read or refused, with changes or none.
struct CFakeWindows {
    bool readable = true;
    bool changes = true;
    int applied = 0;
    // Paths in the order they were read, including reads that were then refused, so its size
    // counts the attempts.
    std::vector<std::string> read;
    std::vector<std::string> failures;  // what Apply could not save
    std::vector<std::string> notes;     // what the source holds that is not taken

    // The returned function keeps a pointer to this object, which must therefore outlive the
    // wizard that holds it. The flags are looked up at call time, so a test can flip them between
    // two presses of Next on the same wizard.
    COVWindowsSettingsReader Reader()
    {
        return [this](const std::string& path, std::string& error) -> std::unique_ptr<IOVWindowsSettings> {
            read.push_back(path);
            if (!readable) {
                error = "The registry file is damaged.";
                return nullptr;
            }
            struct CSettings final : IOVWindowsSettings {
                CFakeWindows* owner;
                explicit CSettings(CFakeWindows* o) : owner(o) {}
                bool HasChanges() const override { return owner->changes; }
                // Counts the call even when it reports failures, because a failed save does not
                // undo the rest of what was applied.
                std::vector<std::string> Apply() override
                {
                    ++owner->applied;
                    return owner->failures;
                }
                std::vector<std::string> Notes() const override { return owner->notes; }
            };
            return std::make_unique<CSettings>(this);
        };
    }
};

// The application: queued work runs when the test says, close-all answers as set.
class CFakeHost final : public IOVImportExportHost {
public:
    // Work waits here until RunQueued, which lets a test check that nothing has happened yet when
    // OVImportExportWizardDone returns.
    std::deque<std::function<void()>> queued;
    std::vector<std::string> log;
    bool allClose = true, answerRestart = true;
    bool holdClose = false;  // the close waits in held until the test answers it
    std::vector<std::function<void(bool)>> held;

    void Queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    // The request is logged before it is answered, so the log has "close all" ahead of whatever
    // the answer sets off. With holdClose the callback is kept in held and the test can answer it
    // after other things have happened.
    void CloseAllDocuments(std::function<void(bool)> done) override
    {
        log.push_back("close all");
        if (holdClose)
            held.push_back(std::move(done));
        else
            done(allClose);
    }
    void AskRestart(const std::string& question, const std::string& restart, std::function<void(bool)> done) override
    {
        log.push_back("ask " + question + " | " + restart);
        done(answerRestart);
    }
    void ShowWarning(const std::string& message) override { log.push_back("warning " + message); }
    // The moment of the restart as the log shows it: whether saving settings had stopped, and
    // the user defaults on disk then.
    void Restart() override
    {
        // The state is sampled inside the call, because a check after the test has run could not
        // tell whether saving stopped before or after the restart.
        log.push_back(OVResettingSettings() ? "restart, saving stopped" : "restart");
        // Read from disk and not from the user defaults in memory: a restarted application would
        // see only what had been written by this moment.
        defaultsAtRestart = CAppTestHome::Read(fs::path(OVSettingsFolder()) / "defaults.json");
    }
    std::string defaultsAtRestart;
    // Each item is moved out and removed before it runs, so work may queue more work while
    // running. The loop goes on until the queue is empty, so such follow-up work runs in the same
    // call.
    void RunQueued()
    {
        while (!queued.empty()) {
            std::function<void()> work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }
};

class ImportExportWizardTest : public testing::Test {
protected:
    // The view is constructed before the wizard, so the link back to the wizard can only be made
    // here.
    void SetUp() override
    {
        fs::create_directories(Out());
        m_view.wizard = &m_wizard;
    }
    fs::path Out() const { return m_home.Root() / "out"; }
    // Chooses the action on the first page and goes on to the file page with text typed.
    bool ToFilePage(EOVImportExportAction action, const std::string& typed)
    {
        // The enum value doubles as the row index, so the two must stay in step.
        m_view.selected = int64_t(action);
        // The page is left before the path is typed, because a change of action clears the path.
        // Typed first, the text would be gone by the time the file page shows.
        if (!m_wizard.WizardLeavePage(0))
            return false;
        m_view.SetFieldText(typed);
        return true;
    }
    static std::string Read(const fs::path& path) { return CAppTestHome::Read(path); }

    // The order of these members matters. They are destroyed in reverse, so the wizard goes first,
    // while the view and the fake settings its reader points to still exist, and the home folder
    // goes last.
    CSettingsTestHome m_home;
    CFakeView m_view;
    CFakeWindows m_windows;
    COVImportExportWizard m_wizard {m_view, m_windows.Reader()};
};

TEST_F(ImportExportWizardTest, TheTitleTheRowsAndTheFieldLabelOfEachAction)
{
    EXPECT_EQ(COVImportExportWizard::Title(), "Import and Export");
    EXPECT_EQ(COVImportExportWizard::Pages(),
              (std::vector<std::string> {"IDD_IMPORT_EXPORT", "IDD_IMPORT_EXPORT_1", "IDD_IMPORT_EXPORT_3"}));
    // Stops the test here if the count is wrong, since the next line indexes into the rows.
    ASSERT_EQ(COVImportExportWizard::ActionRows().size(), 3u);
    EXPECT_EQ(COVImportExportWizard::ActionRows()[1], "Import all settings from a file.");

    struct CCase {
        int64_t row;
        std::string templateTitle, label;
    };
    // Row 0 expects "Destination file:" even though the template says "A|B", so the export label
    // does not come from the template. For an import "A|B" gives "B", while one part or three
    // parts fall back to "Source file:". Rows -1 and 7, which match no action, are handled as an
    // export.
    for (const CCase& c : std::vector<CCase> {{0, "A|B", "Destination file:"},
                                              {1, "Destination file:|Import from:", "Import from:"},
                                              {2, "A|B", "B"},
                                              {1, "One part", "Source file:"},
                                              {1, "A|B|C", "Source file:"},
                                              {-1, "A|B", "Destination file:"},
                                              {7, "A|B", "Destination file:"}}) {
        SCOPED_TRACE(c.row);
        m_view.selected = c.row;
        m_view.templateTitle = c.templateTitle;
        EXPECT_TRUE(m_wizard.WizardLeavePage(0));
        EXPECT_EQ(m_view.title, c.label);
    }
    // Seven rows, one move each, hence seven requests for the focus.
    EXPECT_EQ(m_view.focusLater, 7) << "the path field takes the focus after each move";
}

TEST_F(ImportExportWizardTest, SwitchingTheActionClearsThePathGoingBackWithoutKeepsIt)
{
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, "/some/where.json"));
    // Back, the same action: the path stays.
    EXPECT_TRUE(m_wizard.WizardLeavePage(0));
    EXPECT_EQ(m_view.field, "/some/where.json");
    EXPECT_EQ(m_wizard.Url(), "/some/where.json");
    // Back, another action: the path goes.
    m_view.selected = 1;
    // The action goes from 0 to 1 here, so both the visible text and the wizard's own Url must be
    // emptied. A path meant as an export's destination would otherwise be taken as the file to
    // import.
    EXPECT_TRUE(m_wizard.WizardLeavePage(0));
    EXPECT_EQ(m_view.field, "");
    EXPECT_FALSE(m_wizard.Url());
    EXPECT_EQ(m_wizard.Action(), EOVImportExportAction::ImportFile);
}

TEST_F(ImportExportWizardTest, NoPathBeepsAndThePageStays)
{
    for (EOVImportExportAction action :
         {EOVImportExportAction::Export, EOVImportExportAction::ImportFile, EOVImportExportAction::ImportWindows}) {
        m_view.beeps.clear();
        ASSERT_TRUE(ToFilePage(action, ""));
        EXPECT_FALSE(m_wizard.WizardLeavePage(1));
        // Exactly one beep of level 2 and no warning: a missing path is signalled by sound alone.
        EXPECT_EQ(m_view.beeps, std::vector<int> {2});
        EXPECT_TRUE(m_view.warnings.empty());
    }
}

TEST_F(ImportExportWizardTest, ExportToATypedFolderOrAPathWithoutExtension)
{
    // Gives the export a file to carry, whose name is then looked for in the written data.
    CAppTestHome::Write(m_home.ConfigFolder() / "Configurations/Text.json", "{\"a\": 1}");
    struct CCase {
        std::string typed;
        fs::path written;
    };
    fs::create_directories(Out() / "folder");
    // An existing folder gets the default file name, with or without a trailing slash. A name
    // without an extension gets ".json", while "mine.txt" keeps the one typed. The leading dot of
    // ".hidden" does not start an extension, so it becomes ".hidden.json".
    for (const CCase& c : std::vector<CCase> {{(Out() / "folder").string(), Out() / "folder" / "Orvane Settings.json"},
                                              {(Out() / "folder").string() + "/", Out() / "folder" / "Orvane Settings.json"},
                                              {(Out() / "mine").string(), Out() / "mine.json"},
                                              {(Out() / "mine.txt").string(), Out() / "mine.txt"},
                                              {(Out() / ".hidden").string(), Out() / ".hidden.json"}}) {
        SCOPED_TRACE(c.typed);
        // A new wizard for each row, so no row starts with the path of the one before. The view
        // must be pointed at it as well, or the typed text would be reported to m_wizard.
        COVImportExportWizard wizard(m_view);
        m_view.wizard = &wizard;
        m_view.selected = 0;
        ASSERT_TRUE(wizard.WizardLeavePage(0));
        m_view.SetFieldText(c.typed);
        EXPECT_TRUE(wizard.WizardLeavePage(1));
        EXPECT_TRUE(m_view.warnings.empty());
        // Url holds the completed path, not the typed one: after "mine" it ends in "mine.json".
        EXPECT_EQ(wizard.Url(), c.written.string());
        EXPECT_TRUE(OVIsSettingsData(Read(c.written)));
        EXPECT_NE(Read(c.written).find("Configurations/Text.json"), std::string::npos);
        EXPECT_EQ(m_view.doneText, "The import/export process is complete.");
        // The first two rows write the same file. Left in place, it would make the second row meet
        // an existing file and the replace question, which the view declines by default.
        fs::remove(c.written);
    }
    // The last local wizard has been destroyed, so the view would otherwise keep a dangling
    // pointer.
    m_view.wizard = &m_wizard;
}

TEST_F(ImportExportWizardTest, ATypedExistingFileAsksBeforeReplacingAChosenOneDoesNot)
{
    const fs::path target = Out() / "old.json";
    CAppTestHome::Write(target, "the old export");
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, target.string()));
    // Declined: the page stays, the file as it was.
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    ASSERT_EQ(m_view.asked.size(), 1u);
    EXPECT_EQ(m_view.asked[0], "The destination file already exists. Do you want to replace it? | " + target.string());
    EXPECT_EQ(Read(target), "the old export");
    EXPECT_EQ(m_view.nextLater, 0);
    // Agreed: Next is pressed again, which writes without asking.
    m_view.answerReplace = true;
    // This press asks again, since the earlier answer was no. Agreement does not write within the
    // same press: the page stays, Next is requested once, and the following press does the
    // writing. Three presses therefore give two questions.
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.nextLater, 1);
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.asked.size(), 2u);
    EXPECT_TRUE(OVIsSettingsData(Read(target)));

    // Confirmed in the save panel: no question.
    CAppTestHome::Write(target, "the old export");
    m_view.chosenPath = target.string();
    // The field holds the old path, so the panel opens on its folder and on "old.json". A path
    // confirmed there counts as agreed, which is why the next press writes while the number of
    // questions stays at two.
    m_wizard.WizardCommand("IDC_BROWSE");
    EXPECT_EQ(m_view.panelFolder, Out().string());
    EXPECT_EQ(m_view.panelName, "old.json");
    EXPECT_EQ(m_view.field, target.string());
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.asked.size(), 2u);
    EXPECT_TRUE(OVIsSettingsData(Read(target)));
}

TEST_F(ImportExportWizardTest, TheSavePanelStartsWithTheExportFileName)
{
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, ""));
    m_wizard.WizardCommand("IDC_BROWSE");
    // chosenPath is still empty, so this panel is cancelled, yet the proposed name was recorded.
    // Without a typed path there is no folder to propose.
    EXPECT_EQ(m_view.panelName, "Orvane Settings.json");
    EXPECT_EQ(m_view.panelFolder, "");
    for (EOVImportExportAction action : {EOVImportExportAction::ImportFile, EOVImportExportAction::ImportWindows}) {
        ASSERT_TRUE(ToFilePage(action, ""));
        m_view.chosenPath = "/chosen/source";
        m_wizard.WizardCommand("IDC_BROWSE");
        // Only the Windows source may be a folder. The extensions differ too, so the panel has to
        // be set up from the current action.
        const bool windows = action == EOVImportExportAction::ImportWindows;
        const std::vector<std::string> extensions = windows ? std::vector<std::string> {"reg", "ini"} : std::vector<std::string> {"json"};
        EXPECT_EQ(m_view.panelExtensions, extensions);
        EXPECT_EQ(m_view.panelFolders, windows);
        EXPECT_EQ(m_wizard.Url(), "/chosen/source");
        m_view.chosenPath.clear();
    }
}

TEST_F(ImportExportWizardTest, AnExportThatCannotBeWrittenSaysWhyAndHarmsNothing)
{
    // The parent folder does not exist. The export must fail and must not create it, as the check
    // on "missing" below confirms.
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, (Out() / "missing" / "x.json").string()));
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    ASSERT_EQ(m_view.warnings.size(), 1u);
    EXPECT_NE(m_view.warnings[0].find("The file cannot be saved."), std::string::npos) << m_view.warnings[0];
    EXPECT_FALSE(HoldsBareCode(m_view.warnings[0])) << m_view.warnings[0];
    EXPECT_FALSE(fs::exists(Out() / "missing"));

    // A write whose disk is full, over an existing file agreed to be replaced: the old bytes
    // stay (no second write over the file itself).
    const fs::path old = Out() / "old.json";
    CAppTestHome::Write(old, "the old export");
    // Starts from the real calls and replaces only the positioned write, so the steps around it
    // still act on the real disk. The plus sign turns the lambda into a plain function pointer,
    // which is possible because it captures nothing.
    ov::CWriteFileCalls full = ov::DefaultWriteFileCalls();
    full.pfnPwrite = +[](int, const void*, size_t, off_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    m_view.answerReplace = true;
    m_view.SetFieldText(old.string());
    {
        // The failing write is in force only within these braces; the checks afterwards run with
        // the normal calls again.
        const ov::CScopedWriteFileCalls scoped(full);
        EXPECT_FALSE(m_wizard.WizardLeavePage(1));  // asked, then pressed again
        EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    }
    EXPECT_EQ(Read(old), "the old export");
    // The first warning is the one about the missing folder, so the full disk is the second.
    ASSERT_EQ(m_view.warnings.size(), 2u);
    EXPECT_EQ(m_view.warnings[1], "The file cannot be saved. No space left on device.");
    // The folder holds just old.json, so the failed export left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1) << "no temporary file stays";
}

TEST_F(ImportExportWizardTest, AnImportFileIsCheckedWholeOnTheFilePage)
{
    CAppTestHome::Write(m_home.ConfigFolder() / "Configurations/Text.json", "{\"a\": 1}");
    const std::string good = OVExportSettingsData();
    std::string version3 = good;
    // The searched text is 19 characters long and so is its replacement, so only the version digit
    // changes and the rest stays a valid export. If the text were not found, replace would throw
    // std::out_of_range and the row could not pass for the wrong reason.
    version3.replace(version3.find("\"OrvaneSettings\": 2"), 19, "\"OrvaneSettings\": 3");
    const std::string tooLarge = "The file is larger than a file of Orvane's settings can be.";
    const std::string noMemory = "There is not enough memory to read the file.";
    // How a row's file is made: its bytes written, a FIFO without a writer, or a sparse file
    // of a size (no disk taken). While failFrom is set, every allocation of that many bytes
    // or more runs out of memory.
    enum class EMade { Bytes, Fifo, Sparse };
    // An empty warning marks the row as one that must be accepted. A failFrom of 0 leaves
    // allocation alone.
    struct CCase {
        std::string name, bytes, warning;
        EMade made = EMade::Bytes;
        uint64_t size = 0;
        size_t failFrom = 0;
    };
    for (const CCase& c : std::vector<CCase> {
             {"damaged", good.substr(0, good.size() / 2), Corrupt},
             {"version 3", version3, Corrupt},
             {"files as an array", R"({"OrvaneSettings": 2, "defaults": {}, "files": []})", Corrupt},
             {"empty", "", Corrupt},
             // Refused at once: the open never waits for a writer.
             {"fifo", "", Corrupt, EMade::Fifo},
             // Refused before anything is allocated for it.
             {"one byte over the bound", "", tooLarge, EMade::Sparse, OVImportExportMaxImportBytes + 1, 1 << 20},
             {"memory runs out", "", noMemory, EMade::Sparse, 2 << 20, 1 << 20},
             {"good", good, ""}}) {
        SCOPED_TRACE(c.name);
        m_view.warnings.clear();
        const fs::path file = Out() / (c.name + ".json");
        if (c.made == EMade::Fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            CAppTestHome::Write(file, c.bytes);
            // The empty file written just before is stretched to the wanted size without any data
            // being written.
            if (c.made == EMade::Sparse)
                fs::resize_file(file, c.size);
        }
        ASSERT_TRUE(ToFilePage(EOVImportExportAction::ImportFile, file.string()));
        bool left = false;
        {
            // Installed only for rows with a threshold, and removed at the closing brace so that
            // the checks can allocate freely. In the row one byte over the bound, a reader that
            // allocated first would report missing memory; the expected "larger than" warning
            // shows that the size is checked before. In the 2 MiB row the size is allowed, so the
            // 1 MiB limit is what stops it.
            std::optional<CFailLargeAllocations> failing;
            if (c.failFrom)
                failing.emplace(c.failFrom);
            left = m_wizard.WizardLeavePage(1);
        }
        EXPECT_EQ(left, c.warning.empty());
        if (c.warning.empty()) {
            EXPECT_TRUE(m_view.warnings.empty());
            // The wizard keeps the checked bytes unchanged, so the later import does not depend on
            // the file, which is removed a few lines below.
            EXPECT_EQ(m_wizard.Importing(), good);
            EXPECT_EQ(m_view.doneText, "Click Finish to import the settings. Orvane closes its documents and restarts.");
        } else {
            EXPECT_EQ(m_view.warnings, std::vector<std::string> {c.warning});
            EXPECT_FALSE(m_wizard.Importing());
        }
        fs::remove(file);
    }
    // A missing file and a folder say so in words; nothing waits to be imported.
    for (const fs::path& source : {Out() / "none.json", Out()}) {
        m_view.warnings.clear();
        m_view.SetFieldText(source.string());
        EXPECT_FALSE(m_wizard.WizardLeavePage(1));
        ASSERT_EQ(m_view.warnings.size(), 1u);
        EXPECT_FALSE(HoldsBareCode(m_view.warnings[0])) << m_view.warnings[0];
        // The accepted row came last in the loop above, so the wizard held importable data when
        // this part began. A refused source must not leave that older data waiting.
        EXPECT_FALSE(m_wizard.Importing());
    }
}

TEST_F(ImportExportWizardTest, TheLastPageKeepsItsOwnTextForExports)
{
    m_view.doneText = "All done.";
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, (Out() / "a.json").string()));
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.doneText, "All done.");
    // Nothing is left to check after the file page, so the last page and Finish both let the user
    // through.
    EXPECT_TRUE(m_wizard.WizardLeavePage(2));
    EXPECT_TRUE(m_wizard.WizardFinish());
}

TEST_F(ImportExportWizardTest, WindowsSettingsAreAppliedWhenTheFilePageIsLeft)
{
    const fs::path reg = Out() / "settings.reg";
    CAppTestHome::Write(reg, "REGEDIT4");
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::ImportWindows, reg.string()));
    // The source is read but holds nothing new, so Apply is not called. The page is left all the
    // same, since this is not an error.
    m_windows.changes = false;
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_windows.applied, 0);
    EXPECT_FALSE(m_wizard.WindowsChanged());
    m_windows.changes = true;
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_windows.applied, 1);
    EXPECT_TRUE(m_wizard.WindowsChanged());
    // The source is read anew on every press, so a reader that now refuses stops the page, even
    // though the same path was accepted before. The reader's own sentence is shown unchanged.
    m_windows.readable = false;
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.warnings, std::vector<std::string> {"The registry file is damaged."});
    // Three presses, three reads, including the refused one.
    EXPECT_EQ(m_windows.read, std::vector<std::string>(3, reg.string()));
}

TEST_F(ImportExportWizardTest, AFolderWithoutWindowsSettingsIsRefusedInWords)
{
    // The wizard's own reader: a folder with neither a registry export nor the INI files.
    COVImportExportWizard wizard(m_view);
    m_view.wizard = &wizard;
    m_view.selected = 2;
    ASSERT_TRUE(wizard.WizardLeavePage(0));
    m_view.SetFieldText(Out().string());
    EXPECT_FALSE(wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.warnings, std::vector<std::string> {"The file is not a file of Orvane's settings."});
    // A refused source must not count as a change, or the end of the wizard would ask for a
    // restart.
    EXPECT_FALSE(wizard.WindowsChanged());
    m_view.wizard = &m_wizard;
}

TEST_F(ImportExportWizardTest, WhatWasNotSavedOrNotTakenIsTold)
{
    const fs::path reg = Out() / "settings.reg";
    CAppTestHome::Write(reg, "REGEDIT4");
    m_view.doneText = "All done.";
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::ImportWindows, reg.string()));
    // Nothing differs: nothing is applied, and the last page says so.
    m_windows.changes = false;
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_windows.applied, 0);
    // The text set by the wizard takes the place of "All done." on the last page for now.
    EXPECT_NE(m_view.doneText.find("nothing that differs"), std::string::npos) << m_view.doneText;
    // A save that failed is told over the wizard; the page still goes on (the rest was applied).
    m_windows.changes = true;
    m_windows.failures = {"The settings could not be saved: No space left on device"};
    m_windows.notes = {"The markers of Orvane for Windows were not imported."};
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_TRUE(m_wizard.WindowsChanged());
    ASSERT_EQ(m_view.warnings.size(), 1u);
    EXPECT_NE(m_view.warnings[0].find("No space left on device"), std::string::npos) << m_view.warnings[0];
    // The note is added to the page's original text and not to the "nothing that differs" message
    // of the press before. The wizard must therefore remember what the page said at first, or
    // messages would pile up with each press.
    EXPECT_EQ(m_view.doneText, "All done.\nThe markers of Orvane for Windows were not imported.");
}

TEST_F(ImportExportWizardTest, AnUnreadableSourceFolderIsAskedForOnceInARow)
{
    // A folder that cannot be listed: a plain file in its place (root lists every folder).
    const fs::path locked = Out() / "AppData";
    CAppTestHome::Write(locked, "not a folder yet");
    // The typed path is a file inside the folder, while the question must name the folder itself.
    const std::string ini = (locked / "ovCommon.ini").string();
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::ImportWindows, ini));
    // Refused: the page stays; the next press stays without asking; the one after asks again.
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    ASSERT_EQ(m_view.requested.size(), 1u);
    EXPECT_EQ(m_view.requested[0], locked.string() +
                                       " | Choose \u201cAppData\u201d to let Orvane import all settings, including "
                                       "those in its AppData folder.");
    // Remembers the refused folder, which keeps the next press silent. That silent press clears
    // it, so the one after asks again: the count of questions goes 1, 1, 2 over the first three
    // presses.
    EXPECT_EQ(m_wizard.AskedFolder(), locked.string());
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.requested.size(), 1u);
    EXPECT_FALSE(m_wizard.AskedFolder());
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.requested.size(), 2u);
    // Granted: Next is pressed again.
    m_view.grantFolder = true;
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));  // asked at once: the last press was a refusal's
    EXPECT_FALSE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_view.requested.size(), 3u);
    // Of the three questions only the last was granted, so Next was requested once. Nothing
    // remains remembered after a grant.
    EXPECT_EQ(m_view.nextLater, 1);
    EXPECT_FALSE(m_wizard.AskedFolder());
    EXPECT_TRUE(m_windows.read.empty()) << "nothing is read from a folder that cannot be listed";
    // A real folder now takes the place of the plain file, so it can be listed and the press goes
    // through to the reader.
    fs::remove(locked);
    fs::create_directories(locked);
    EXPECT_TRUE(m_wizard.WizardLeavePage(1));
    EXPECT_EQ(m_windows.applied, 1);
}

class ImportExportRestartTest : public ImportExportWizardTest {
protected:
    // A wizard that checked a good export of one configuration and an OVKeyboard of 3; the
    // settings then change.
    void CheckedImport()
    {
        CAppTestHome::Write(m_home.ConfigFolder() / "Configurations/Text.json", "{\"a\": 1}");
        ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVKeyboard", 3));
        ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
        CAppTestHome::Write(Out() / "good.json", OVExportSettingsData());
        ASSERT_TRUE(ToFilePage(EOVImportExportAction::ImportFile, (Out() / "good.json").string()));
        ASSERT_TRUE(m_wizard.WizardLeavePage(1));
        // Both settings now differ from the export. Afterwards 3 and "a" mean that the import ran,
        // 8 and "changed" that it did not.
        CAppTestHome::Write(m_home.ConfigFolder() / "Configurations/Text.json", "{\"changed\": 1}");
        ASSERT_TRUE(OVUserDefaults::Standard().SetInt("OVKeyboard", 8));
        ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
    }
    CFakeHost m_host;
};

TEST_F(ImportExportRestartTest, FinishClosesTheDocumentsImportsStopsSavingAndRestarts)
{
    CheckedImport();
    // The first argument says whether the wizard was finished; false stands for a cancel.
    OVImportExportWizardDone(true, m_wizard, m_host);
    EXPECT_TRUE(m_host.log.empty()) << "the import waits for the end of the current event";
    m_host.RunQueued();
    // The order is the point: documents close first, the import runs, saving stops, and only then
    // comes the restart. If saving went on, settings still in memory could overwrite the imported
    // ones.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"close all", "restart, saving stopped"}));
    EXPECT_NE(m_host.defaultsAtRestart.find("\"OVKeyboard\": 3"), std::string::npos)
        << "the imported defaults were on disk before the restart:\n" << m_host.defaultsAtRestart;
    // The import writes the JSON out in its own layout, with tabs and a final newline, so the
    // bytes differ from those first saved although the content is the same.
    EXPECT_EQ(Read(m_home.ConfigFolder() / "Configurations/Text.json"), "{\n\t\"a\": 1\n}\n");
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 3);
    EXPECT_TRUE(OVResettingSettings()) << "nothing saves settings over the import before the restart";
    EXPECT_FALSE(OVImportExportImportPending());
}

TEST_F(ImportExportRestartTest, ADocumentNotClosedMeansNoImportAndNoRestart)
{
    CheckedImport();
    m_host.allClose = false;
    OVImportExportWizardDone(true, m_wizard, m_host);
    m_host.RunQueued();
    EXPECT_EQ(m_host.log, std::vector<std::string> {"close all"});
    // Compared byte for byte: even a rewrite of the same content in the import's layout would
    // show.
    EXPECT_EQ(Read(m_home.ConfigFolder() / "Configurations/Text.json"), "{\"changed\": 1}");
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 8);
    EXPECT_FALSE(OVResettingSettings());
    EXPECT_FALSE(OVImportExportImportPending()) << "the pending data is dropped";
}

TEST_F(ImportExportRestartTest, AnImportThatFailsAfterTheCloseIsToldAndDoesNotRestart)
{
    CheckedImport();
    // A folder where one of the export's files goes: the import refuses and changes nothing.
    fs::remove(m_home.ConfigFolder() / "Configurations/Text.json");
    // The folder is not empty, so a file cannot simply be renamed over it.
    fs::create_directories(m_home.ConfigFolder() / "Configurations/Text.json/inside");
    OVImportExportWizardDone(true, m_wizard, m_host);
    m_host.RunQueued();
    ASSERT_EQ(m_host.log.size(), 2u);
    EXPECT_EQ(m_host.log[0], "close all");
    // A match at position 0 means the entry starts with "warning ". With exactly two entries in
    // the log, there is no room for a restart.
    EXPECT_EQ(m_host.log[1].rfind("warning ", 0), 0u) << m_host.log[1];
    EXPECT_FALSE(HoldsBareCode(m_host.log[1])) << m_host.log[1];
    // The defaults keep 8 although the export held a usable 3: one file that cannot be placed
    // stops the whole import.
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 8);
    EXPECT_FALSE(OVResettingSettings());
}

TEST_F(ImportExportRestartTest, CancelOrAnotherActionImportsNothing)
{
    CheckedImport();
    // The wizard still holds the checked data here, so it is the cancel alone that prevents the
    // import.
    OVImportExportWizardDone(false, m_wizard, m_host);
    m_host.RunQueued();
    EXPECT_TRUE(m_host.log.empty());
    // An export finished: nothing follows either.
    ASSERT_TRUE(ToFilePage(EOVImportExportAction::Export, (Out() / "e.json").string()));
    ASSERT_TRUE(m_wizard.WizardLeavePage(1));
    OVImportExportWizardDone(true, m_wizard, m_host);
    m_host.RunQueued();
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 8);
}

TEST_F(ImportExportRestartTest, AppliedWindowsSettingsAskToRestartEvenAfterCancel)
{
    const std::string question = "ask Some changes might not take effect until Orvane is restarted. | Restart Now";
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        // A new wizard for each answer, so WindowsChanged comes from this round alone. The source
        // is the folder itself, which can be listed and so reaches the fake reader.
        COVImportExportWizard wizard(m_view, m_windows.Reader());
        m_view.wizard = &wizard;
        m_view.selected = 2;
        ASSERT_TRUE(wizard.WizardLeavePage(0));
        m_view.SetFieldText(Out().string());
        ASSERT_TRUE(wizard.WizardLeavePage(1));
        m_host.log.clear();
        m_host.answerRestart = restart;
        // Cancelling does not take back what was applied when the file page was left, so the
        // restart question is still due.
        OVImportExportWizardDone(false, wizard, m_host);
        m_host.RunQueued();
        if (restart) {
            EXPECT_EQ(m_host.log, (std::vector<std::string> {question, "close all", "restart"}));
        } else {
            EXPECT_EQ(m_host.log, std::vector<std::string> {question});
        }
        EXPECT_FALSE(OVResettingSettings()) << "a restart without import stops no saving";
    }
    EXPECT_EQ(m_windows.applied, 2) << "the applied settings stay";
    m_view.wizard = &m_wizard;
}

TEST_F(ImportExportRestartTest, RestartNowDropsAPendingImport)
{
    CheckedImport();
    // The close stays unanswered, which keeps the import pending while a second request for a
    // restart comes in.
    m_host.holdClose = true;
    OVImportAndRestart(*m_wizard.Importing(), m_host);
    EXPECT_TRUE(OVImportExportImportPending());
    m_host.holdClose = false;
    // This question is answered yes and its close is answered at once, so the restart happens
    // here. The pending import must go with it, or the first close could still carry it out.
    OVPromptRestart(m_host);
    EXPECT_FALSE(OVImportExportImportPending());
    ASSERT_EQ(m_host.held.size(), 1u);
    // The late answer says that everything closed, which would normally start the import. It must
    // neither import nor restart a second time, so the log holds one restart and OVKeyboard stays
    // 8.
    m_host.held[0](true);  // the first close ends with nothing left to import
    EXPECT_EQ(m_host.log.back(), "restart");
    EXPECT_EQ(std::ranges::count(m_host.log, std::string("restart")), 1);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVKeyboard"), 8) << "a restart without import";
}

}  // namespace
