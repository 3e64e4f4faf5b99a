// The Import and Export wizard end to end, on the real Orvane under Xvfb with real clicks and
// keys, its settings in the case's own XDG_CONFIG_HOME: Tools > Import and Export... opens the
// wizard; an export to a typed folder writes
// "Orvane Settings.json" there; a damaged import file keeps the file page with "The file is
// not a file of Orvane's settings."; a good one, after Finish, closes the document, replaces
// the settings and relaunches the editor (the same process, without the file), which the case
// then quits. The relaunched editor holds no descriptor of the one before: a file the first
// got open without close-on-exec is gone. The third action on a folder of the Windows edition's
// INI files applies them when the file page is left, tells on the last page what it does not
// take, and after Finish asks to restart; the relaunched editor's settings files hold them.

#include "app/settings/import_export.h"
#include "tests/app/e2e_support.h"
#include "tests/support/winblob/win_blob_builder.h"
#include "tests/support/winblob/win_config_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace ov::e2e;

const std::string Corrupt = "The file is not a file of Orvane's settings.";

class ImportExportEndToEnd : public CAccessibleEndToEnd {
protected:
    fs::path Settings() const { return m_root / "config" / "orvane"; }

    // The editor on a saved file, its window in m_window.
    std::unique_ptr<CChild> Editor()
    {
        const fs::path file = m_home / "abc.txt";
        std::ofstream(file, std::ios::binary) << "abc";
        return StartOn({.file = file, .args = {"-OVWatchdog", "0"}}, m_window);
    }

    // Tools > Import and Export... clicked; the wizard's window, empty when none came.
    std::string OpenWizard(CChild& editor)
    {
        const std::vector<std::string> known = WindowsOf(editor.Pid());
        if (!ClickMenuRow("Tools", "Import and Export")) {
            ADD_FAILURE() << "no menu row Import and Export\n" << Screen();
            return {};
        }
        const std::string wizard = WindowBesides(editor.Pid(), known);
        EXPECT_FALSE(wizard.empty()) << WindowsSeen(editor.Pid());
        std::string title;
        RunProgram({"xdotool", "getwindowname", wizard}, &title);
        EXPECT_NE(title.find("Import and Export"), std::string::npos) << title;
        return wizard;
    }

    // A real double click on the action row named row (it selects the row and goes on).
    bool DoubleClickAction(const std::string& wizard, const std::string& row)
    {
        std::vector<CAccessible> found = Find("label", row);
        std::erase_if(found, [&](const CAccessible& a) { return a.name != row || a.width <= 0; });
        if (found.empty())
            return false;
        const CAccessible& at = found.front();
        const bool clicked = RunProgram({"xdotool", "mousemove", "--window", wizard, std::to_string(at.x + at.width / 2),
                                         std::to_string(at.y + at.height / 2), "click", "--repeat", "2", "--delay", "80", "1"});
        CActions().RoundTrips();
        return clicked;
    }

    // A real click into the path field (named by its label), path typed in place of its text,
    // and a real click on Next.
    bool TypePathAndNext(const std::string& wizard, const std::string& label, const std::string& path)
    {
        return ClickNamed("text", label, wizard, true) && Keys(wizard, {"ctrl+a", "BackSpace"}) && Type(wizard, path, 10) &&
               ClickNamed("push button", "Next >", wizard, true);
    }

    // Whether the editor's bus name passed from owner to a new instance within a minute.
    static bool Relaunched(CActions& actions, const std::string& owner)
    {
        return WaitFor([&] {
            const std::string now = actions.Owner();
            return !now.empty() && now != owner;
        }, 60);
    }

    // Whether the process pid holds a descriptor open on file.
    static bool HoldsOpen(int pid, const fs::path& file)
    {
        std::error_code error;
        for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            if (fs::read_symlink(fd.path(), error) == file)
                return true;
        return false;
    }

    std::string m_window;
};

TEST_F(ImportExportEndToEnd, ExportToATypedFolderWritesTheSettingsFile)
{
    std::unique_ptr<CChild> editor = Editor();
    ASSERT_FALSE(m_window.empty());
    fs::create_directories(Settings() / "Configurations");
    std::ofstream(Settings() / "Configurations" / "Text.json") << "{\"tab\": 3}";
    const fs::path out = m_home / "exports";
    fs::create_directories(out);

    const std::string wizard = OpenWizard(*editor);
    ASSERT_FALSE(wizard.empty());
    CActions actions;
    ASSERT_TRUE(ClickNamed("push button", "Next >", wizard, true)) << Screen();  // the first row, export
    ASSERT_TRUE(TypePathAndNext(wizard, "Destination file:", out.string())) << Screen();
    const fs::path written = out / "Orvane Settings.json";
    ASSERT_TRUE(WaitFor([&] { return OVIsSettingsData(ReadBytes(written)); })) << ReadBytes(written);
    EXPECT_NE(ReadBytes(written).find("Configurations/Text.json"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Finish", 2).empty(); })) << Screen();
    ASSERT_TRUE(ClickNamed("push button", "Finish", wizard, true)) << Screen();
    ASSERT_TRUE(WaitFor([&] { return WindowsOf(editor->Pid()).size() == 1; })) << WindowsSeen(editor->Pid());
    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

TEST_F(ImportExportEndToEnd, ADamagedImportFileStaysOnTheFilePageAndAGoodOneRestarts)
{
    // A descriptor the editor gets without close-on-exec, as a library's own might be.
    const fs::path marker = m_home / "marker";
    std::ofstream(marker) << "marker";
    const int inherited = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(inherited, 0);
    std::unique_ptr<CChild> editor = Editor();
    ::close(inherited);
    ASSERT_FALSE(m_window.empty());
    ASSERT_TRUE(HoldsOpen(editor->Pid(), marker)) << "the first editor holds the marker";
    const fs::path damaged = m_home / "damaged.json";
    std::ofstream(damaged) << R"({"OrvaneSettings": 3, "defaults": {}, "files": {}})";
    const fs::path good = m_home / "good.json";
    std::ofstream(good) << R"({"OrvaneSettings": 2, "app": "Orvane", "version": "", "defaults": {"OVKeyboard": 3},)"
                           R"( "files": {"Configurations/Imported.json": {"text": "imported"}}})";

    std::string wizard = OpenWizard(*editor);
    ASSERT_FALSE(wizard.empty());
    ASSERT_TRUE(DoubleClickAction(wizard, "Import all settings from a file.")) << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("label", "Source file:", 2).empty(); })) << Screen();
    std::vector<std::string> known = WindowsOf(editor->Pid());
    ASSERT_TRUE(TypePathAndNext(wizard, "Source file:", damaged.string())) << Screen();
    const std::string warning = WindowBesides(editor->Pid(), known);
    ASSERT_FALSE(warning.empty()) << WindowsSeen(editor->Pid());
    EXPECT_FALSE(Find("label", Corrupt).empty()) << Screen();
    ASSERT_TRUE(AnswerWindow(*editor, warning, "Return"));
    EXPECT_TRUE(Find("push button", "Finish", 2).empty()) << "the file page stays\n" << Screen();
    EXPECT_FALSE(fs::exists(Settings() / "Configurations" / "Imported.json"));

    // The good file: Finish closes the document, imports and restarts without the file.
    CActions actions;
    const std::string owner = actions.Owner();
    ASSERT_TRUE(TypePathAndNext(wizard, "Source file:", good.string())) << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Finish", 2).empty(); })) << Screen();
    auto hold = std::make_unique<CDisplayHold>();
    ASSERT_TRUE(hold->Held());
    ASSERT_TRUE(ClickNamed("push button", "Finish", wizard, true)) << Screen();
    ASSERT_TRUE(Relaunched(actions, owner)) << editor->Text();
    EXPECT_EQ(ReadBytes(Settings() / "Configurations" / "Imported.json"), "imported");
    EXPECT_NE(ReadBytes(Settings() / "defaults.json").find("\"OVKeyboard\""), std::string::npos)
        << ReadBytes(Settings() / "defaults.json");
    hold.reset();
    // The new instance opened no file (no "-OVOpen": the document of abc.txt is not open again,
    // and it takes no quit check), and quits as a user quits it.
    EXPECT_TRUE(WaitFor([&] { return !WindowOf(editor->Pid()).empty() && actions.Enabled("terminate"); }));
    EXPECT_FALSE(HoldsOpen(editor->Pid(), marker)) << "the relaunch passes on no descriptor above standard error";
    EXPECT_EQ(editor->Text().find("OVOpen ready "), editor->Text().rfind("OVOpen ready ")) << editor->Text();
    EXPECT_FALSE(actions.Enabled("quit-check"));
    ASSERT_TRUE(actions.Activate("terminate", g_variant_new_int64(0)));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

TEST_F(ImportExportEndToEnd, WindowsSettingsFromAFolderAreAppliedAndTheEditorRestarts)
{
    // The Windows edition's portable settings: an option, a configuration, and a marker this
    // program does not keep yet.
    const fs::path source = m_home / "windows";
    ov::test::CStructBuilder cust;
    cust.Set("m_nWrapMode", 2);
    const std::u16string custText = ov::test::EncodeIniStruct(cust.m_bytes);
    const std::u16string marker = ov::test::EncodeIniStruct(ov::test::WriteMarkers({{'7', 8, u"word", u""}}).m_bytes);
    fs::create_directories(source / "AppData");
    std::ofstream(source / "ovCommon.ini", std::ios::binary)
        << "[Common]\r\nShowTime=0\r\nMarker=" << std::string(marker.begin(), marker.end()) << "\r\n";
    std::ofstream(source / "ovConfig.ini", std::ios::binary)
        << "[Text]\r\nRegVersion=33\r\nCust=" << std::string(custText.begin(), custText.end()) << "\r\n";

    std::unique_ptr<CChild> editor = Editor();
    ASSERT_FALSE(m_window.empty());
    const std::string wizard = OpenWizard(*editor);
    ASSERT_FALSE(wizard.empty());
    const std::string action = "Import settings from Orvane for Windows (a .reg file or INI files).";
    ASSERT_TRUE(DoubleClickAction(wizard, action)) << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("label", "Source file:", 2).empty(); })) << Screen();
    ASSERT_TRUE(TypePathAndNext(wizard, "Source file:", source.string())) << Screen();
    ASSERT_TRUE(WaitFor([&] { return !Find("push button", "Finish", 2).empty(); })) << Screen();
    EXPECT_FALSE(Find("label", "The markers of Orvane for Windows were not imported", 2).empty()) << Screen();
    // Applied when the file page was left.
    EXPECT_NE(ReadBytes(Settings() / "options.json").find("\"ShowTime\": 0"), std::string::npos)
        << ReadBytes(Settings() / "options.json");
    EXPECT_NE(ReadBytes(Settings() / "Configurations" / "Text.json").find("\"cust.m_nWrapMode\": 2"), std::string::npos);

    // Finish asks to restart; Restart Now closes the document and relaunches the editor.
    CActions actions;
    const std::string owner = actions.Owner();
    std::vector<std::string> known = WindowsOf(editor->Pid());
    auto hold = std::make_unique<CDisplayHold>();
    ASSERT_TRUE(hold->Held());
    ASSERT_TRUE(ClickNamed("push button", "Finish", wizard, true)) << Screen();
    const std::string question = WindowBesides(editor->Pid(), known);
    ASSERT_FALSE(question.empty()) << WindowsSeen(editor->Pid());
    EXPECT_FALSE(Find("label", "Some changes might not take effect until Orvane is restarted.").empty()) << Screen();
    ASSERT_TRUE(AnswerWindow(*editor, question, "Return"));
    ASSERT_TRUE(Relaunched(actions, owner)) << editor->Text();
    hold.reset();
    EXPECT_TRUE(WaitFor([&] { return !WindowOf(editor->Pid()).empty() && actions.Enabled("terminate"); }));
    // The relaunched editor reads what was imported.
    EXPECT_NE(ReadBytes(Settings() / "options.json").find("\"ShowTime\": 0"), std::string::npos);
    EXPECT_NE(ReadBytes(Settings() / "Configurations" / "Text.json").find("\"cust.m_nWrapMode\": 2"), std::string::npos);
    ASSERT_TRUE(actions.Activate("terminate", g_variant_new_int64(0)));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace
