// The crash report questions and dialog under Xvfb with real input (xdotool). Each crash is a
// real Orvane process: "CrashTest" 5 crashes while launching, and the next start asks before
// it loads anything; "Don't Send" (Escape) lets the launch go on and keeps the record in
// crash/. A diagnostic run asks nothing and leaves the record. A crash after the start ("CrashTest" 1
// through Help > Go to Orvane Home Page) makes the next start show the crash report dialog.
// In this process: the dialog's Send against a loopback address fails with the service
// library's error in words and offers Save Report…, which writes description and details
// with mode 0600. Nothing reaches a network: the library refuses before it connects.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/documents/gtk/document_window.h"
#include "app/settings/user_defaults.h"
#include "app/shell/crash/crash_report.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/gtk/crash_report_dialog.h"
#include "app/shell/gtk/ov_application.h"
#include "core/runtime/platform/sanitizer_build.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/support/text/said_in_words.h"

#include <gdk/x11/gdkx.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ov::gtk;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> KeptRecords(const fs::path& state)
{
    std::vector<fs::path> kept;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(state / "orvane" / "crash", ec))
        kept.push_back(entry.path());
    return kept;
}

/// The output of xdotool with args, empty when it failed (one that does not end within its
/// bound is killed and fails the test).
std::string XDoOutput(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::string out;
    return GtkTestRunProgram(args, &out, true) ? out : std::string();
}

/// The threads of this process now (their ids, as /proc lists them): a thread that returned is
/// gone from the list, whether or not it was joined yet.
std::set<std::string> ThreadsOfThisProcess()
{
    std::set<std::string> threads;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/task", ec))
        threads.insert(entry.path().filename().string());
    return threads;
}

/// The first visible window xdotool finds by args (a name or a process), waited for.
std::string WaitForWindow(const std::vector<std::string>& search)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> args {"search", "--onlyvisible"};
        args.insert(args.end(), search.begin(), search.end());
        const std::string found = XDoOutput(args);
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

OvDialogView* ViewIn(GtkWidget* root)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (OV_IS_DIALOG_VIEW(child))
            return OV_DIALOG_VIEW(child);
        if (OvDialogView* found = ViewIn(child))
            return found;
    }
    return nullptr;
}

class CrashReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        const char* orvane = std::getenv("OV_ORVANE");
        ASSERT_TRUE(orvane && *orvane);
        m_orvane = orvane;
        static int serial = 0;
        m_root = GtkTestRoot() / ("crash-" + std::to_string(++serial));
        m_env = {"XDG_STATE_HOME=" + (m_root / "state").string(), "XDG_CONFIG_HOME=" + (m_root / "config").string()};
    }
    fs::path Record() const { return m_root / "state" / "orvane" / "CrashReport.txt"; }
    /// Runs Orvane with args until it crashes by signal.
    void Crash(const std::vector<std::string>& args, int signal, const std::function<void(CChild&)>& drive = nullptr)
    {
        std::vector<std::string> all {m_orvane};
        all.insert(all.end(), args.begin(), args.end());
        CChild run(all, m_env);
        if (drive)
            drive(run);
        int got = 0;
        EXPECT_EQ(run.Wait(ChildPatience, &got), -1);
        EXPECT_EQ(got, signal);
        ASSERT_TRUE(fs::exists(Record()));
    }

    std::string m_orvane;
    fs::path m_root;
    std::vector<std::string> m_env;
};

TEST_F(CrashReportWindowTest, ALaunchCrashIsAskedAboutAtTheNextStartAndDontSendKeepsTheRecord)
{
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizer answers the program's fault itself";
    // Where crash/ can be written the record moves there; where it cannot (a file has its
    // name) the record stays where it was, for the next start.
    for (const bool crashFolderBlocked : {false, true}) {
        SCOPED_TRACE(crashFolderBlocked ? "crash/ cannot be made" : "crash/ can be made");
        fs::remove_all(m_root);
        Crash({"-CrashTest", "5"}, SIGSEGV);
        const std::string record = Read(Record());
        ASSERT_NE(record.find("\nPhase: launch "), std::string::npos) << record;
        if (crashFolderBlocked)
            std::ofstream(m_root / "state" / "orvane" / "crash") << "not a folder";
        // The next start asks before anything else: its only window is the question.
        CChild next({m_orvane, "-OVLaunchCheck", "1", "-OVLaunchTrace", "1"}, m_env);
        const std::string question = WaitForWindow({"--pid", std::to_string(next.Pid())});
        ASSERT_FALSE(question.empty()) << "the question is shown";
        EXPECT_EQ(XDoOutput({"getwindowname", question}), "Orvane\n");
        // The launch waits for the answer: not one of its steps has run.
        EXPECT_EQ(next.Text().find("step "), std::string::npos) << next.Text();
        ASSERT_TRUE(GtkTestXDo(question, {"key", "--window", "WID", "Escape"}));
        // The launch goes on from the answer: its steps run, its first window shows, and the check quits.
        EXPECT_TRUE(next.WaitForLine("step launch done")) << next.Text();
        EXPECT_TRUE(next.WaitForText("launch first-frame")) << next.Text();
        EXPECT_EQ(next.Wait(), 0);
        if (crashFolderBlocked) {
            ASSERT_TRUE(fs::exists(Record()));
            EXPECT_EQ(Read(Record()), record);
            continue;
        }
        EXPECT_FALSE(fs::exists(Record()));
        const std::vector<fs::path> kept = KeptRecords(m_root / "state");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(Read(kept.front()), record);
    }
}

TEST_F(CrashReportWindowTest, SendAtTheStartLaunchesAtOnceAndAFailedSendOffersTheDialog)
{
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizer answers the program's fault itself";
    Crash({"-CrashTest", "5"}, SIGSEGV);
    const std::string record = Read(Record());
    CChild next({m_orvane, "-OVLaunchTrace", "1"}, m_env, true);
    const std::string question = WaitForWindow({"--pid", std::to_string(next.Pid())});
    ASSERT_FALSE(question.empty()) << "the question is shown";
    // Return chooses Send; the launch goes on without waiting for the send.
    ASSERT_TRUE(GtkTestXDo(question, {"key", "--window", "WID", "Return"}));
    EXPECT_TRUE(next.WaitForLine("step launch done")) << next.Text();
    // The send fails (no support service is set) and says so in words.
    EXPECT_TRUE(next.WaitForText("The report cannot be sent.")) << next.Text();
    EXPECT_FALSE(HoldsBareCode(next.Text())) << next.Text();
    // The record is kept, and the dialog offers it after the launch.
    const std::string dialog = WaitForWindow({"--name", "^Crash Report$"});
    EXPECT_FALSE(dialog.empty()) << "the crash report dialog is shown";
    const std::vector<fs::path> kept = KeptRecords(m_root / "state");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Read(kept.front()), record);
    kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
}

TEST_F(CrashReportWindowTest, ADiagnosticRunAsksNothingAndLeavesTheRecord)
{
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizer answers the program's fault itself";
    Crash({"-CrashTest", "5"}, SIGSEGV);
    const std::string record = Read(Record());
    CChild run({m_orvane, "-OVMacro", (m_root / "none.js").string()}, m_env, true);
    EXPECT_TRUE(run.WaitForText("OVMacro")) << run.Text();
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_EQ(Read(Record()), record);
    EXPECT_TRUE(KeptRecords(m_root / "state").empty());
}

TEST_F(CrashReportWindowTest, ALaterCrashMakesTheNextStartShowTheDialog)
{
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizer answers the program's fault itself";
    Crash({"-CrashTest", "1"}, SIGSEGV, [&](CChild& run) {
        // Help > Go to Orvane Home Page, once the first window is up: its action, as the item sends it.
        ASSERT_FALSE(WaitForWindow({"--pid", std::to_string(run.Pid())}).empty());
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(bus, nullptr);
        GVariantBuilder parameter;
        g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&parameter, "v", g_variant_new_int64(0));
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.orvane.Orvane", "/org/orvane/Orvane", "org.gtk.Actions", "Activate",
                                                      g_variant_new("(sava{sv})", "showHomePage", &parameter, nullptr), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        g_object_unref(bus);
    });
    const std::string record = Read(Record());
    EXPECT_EQ(record.find("Phase:"), std::string::npos) << record;
    EXPECT_NE(record.find("LastCmd: app.showHomePage "), std::string::npos) << record;
    CChild next({m_orvane}, m_env);
    const std::string dialog = WaitForWindow({"--name", "^Crash Report$"});
    ASSERT_FALSE(dialog.empty()) << "the crash report dialog is shown";
    // The record is kept already; Cancel leaves it there.
    EXPECT_FALSE(fs::exists(Record()));
    ASSERT_EQ(KeptRecords(m_root / "state").size(), 1u);
    ASSERT_TRUE(GtkTestXDo(dialog, {"key", "--window", "WID", "Escape"}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(ChildPatience));
    while (!XDoOutput({"search", "--onlyvisible", "--name", "^Crash Report$"}).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(XDoOutput({"search", "--onlyvisible", "--name", "^Crash Report$"}).empty()) << "Cancel closes it";
    EXPECT_EQ(Read(KeptRecords(m_root / "state").front()), record);
    kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
}

// In this process: the record of a later crash in the state folder, the support service at a
// loopback address, and the file Save Report… writes to.
TEST_F(CrashReportWindowTest, SendFailsInWordsAndOffersSaveReportWhichWritesAPrivateFile)
{
    const fs::path record = fs::path(OVCrashRecordPath());
    fs::create_directories(record.parent_path());
    std::ofstream(record) << "Crash time: 1700000000 (9 s after the launch)\nSignal: SIGSEGV (11) at 0x0\n";
    OVCrashReportSetBaseForTests("http://127.0.0.1:9");
    const fs::path saved = GtkTestRoot() / "saved-report.txt";
    OVCrashReporter::SetSavePathForTests([saved] { return saved.string(); });
    std::vector<std::string> errors;
    OVCrashReporter::SetSentListenerForTests([&](const std::string& error) { errors.push_back(error); });

    // The record is offered at the first window of a launch: an earlier case's application
    // in this process was that launch, so this one starts as a new launch would.
    OVCrashReporter::NewLaunchForTests();
    // However the case ends (a failed assertion returns at once), its hooks go, its windows
    // close and then its application ends (the scope's end runs cleanUp before caseApp): the
    // next case starts without them.
    CCaseApplication caseApp;
    // The records kept before this case (an earlier run of it in this process): the case
    // counts and removes only its own.
    const fs::path kept = record.parent_path() / "crash";
    std::set<fs::path> before;
    if (fs::is_directory(kept))
        for (const fs::directory_entry& entry : fs::directory_iterator(kept))
            before.insert(entry.path());
    struct CCleanUp {
        const fs::path& kept;
        const std::set<fs::path>& before;
        const fs::path& saved;
        ~CCleanUp()
        {
            std::error_code error;
            if (fs::is_directory(kept, error))
                for (const fs::directory_entry& entry : fs::directory_iterator(kept, error))
                    if (!before.contains(entry.path()))
                        fs::remove(entry.path(), error);
            fs::remove(saved, error);
            OVCrashReporter::SetSentListenerForTests(nullptr);
            OVCrashReporter::SetSavePathForTests(nullptr);
            OVCrashReportSetBaseForTests(std::nullopt);
            if (GtkWindow* left = OVCrashReporter::OpenWindowForTests())
                gtk_window_destroy(left);
        }
    } cleanUp {kept, before, saved};
    ASSERT_TRUE(GtkTestStartApplication(caseApp.app, "CrashReport"));
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        dialog = OVCrashReporter::OpenWindowForTests();
        return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog));
    }));
    // The editor presents the dialog; without a window manager that request carries the time
    // of this process's last input, which the X server refuses after a later focus change (an
    // earlier case's window closing): the keys go to it once it is given the focus here.
    ASSERT_TRUE(GtkTestFocusWindow(dialog));
    EXPECT_STREQ(gtk_window_get_title(dialog), "Crash Report");
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog))));
    // The address field has the focus; Tab goes to the description.
    ASSERT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "me@example.org"}));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Tab"}));
    ASSERT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "I was typing"}));
    // Send: the dialog closes and the send fails with the library's error.
    OvDialogView* view = ViewIn(GTK_WIDGET(dialog));
    ASSERT_NE(view, nullptr);
    GtkWidget* button = Control(view, "IDOK");
    ASSERT_NE(button, nullptr);
    GtkWidget* details = Control(view, "IDC_CRASH_REPORT_DETAILS");
    ASSERT_TRUE(details && GTK_IS_SCROLLED_WINDOW(details));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(details))));
    GtkTextIter begin, end;
    gtk_text_buffer_get_bounds(buffer, &begin, &end);
    char* shown = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
    EXPECT_STREQ(shown, "Crash time: 1700000000 (9 s after the launch)\nSignal: SIGSEGV (11) at 0x0\n");
    g_free(shown);
    EXPECT_EQ(gtk_window_get_default_widget(dialog), button);
    // Back to the address field (Control+Shift+Tab leaves the text view), where Return is Send.
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+shift+Tab"}));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(gtk_window_get_focus(dialog)) && GTK_IS_TEXT(gtk_window_get_focus(dialog)); }));
    GObject* weak = G_OBJECT(dialog);
    g_object_add_weak_pointer(weak, reinterpret_cast<gpointer*>(&dialog));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Return"}));
    EXPECT_TRUE(SpinUntil([&] { return !dialog || !gtk_widget_get_visible(GTK_WIDGET(dialog)); }));
    ASSERT_TRUE(SpinUntil([&] { return errors.size() == 1; }));
    EXPECT_NE(errors[0].find("proof of work"), std::string::npos) << errors[0];
    EXPECT_EQ(OVUserDefaults::Standard().String("OVCrashReportEmail").value_or(""), "me@example.org");
    GtkWindow* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        alert = OVCrashReporter::OpenWindowForTests();
        return alert && alert != dialog && GTK_IS_MESSAGE_DIALOG(alert) && gtk_widget_get_mapped(GTK_WIDGET(alert));
    }));
    ASSERT_TRUE(GtkTestFocusWindow(alert));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(GTK_WIDGET(alert), "The report cannot be sent.") != nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(GTK_WIDGET(alert), errors[0]) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(GTK_WIDGET(alert), "Save Report\u2026") != nullptr; }));
    // Return is Save Report….
    const std::string alertXid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(alert))));
    ASSERT_TRUE(GtkTestXDo(alertXid, {"key", "--window", "WID", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(saved); }));
    const std::string text = Read(saved);
    EXPECT_NE(text.find("Email: me@example.org\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Description:\nI was typing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Details:\nCrash time: 1700000000 (9 s after the launch)\nSignal: SIGSEGV (11) at 0x0\n"), std::string::npos)
        << text;
    struct stat info {};
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The record stays kept in crash/ whatever became of the send.
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), std::ptrdiff_t(before.size() + 1));
}

// A send's end comes back to the main thread from its loop, however that loop turns: here the
// send's thread ends while the main thread stands between two turns (the loop's context is
// free then, and a thread that took it would run the end itself and join its own thread). The
// end waits for the next turn, runs on the main thread and says the send failed.
TEST_F(CrashReportWindowTest, ASendEndingWhileTheMainLoopStandsStillEndsOnTheMainThread)
{
    OVCrashReportSetBaseForTests("http://127.0.0.1:9");
    std::atomic<bool> bEnded {false};
    std::thread::id endedOn;
    OVCrashReporter::SetSentListenerForTests([&](const std::string&) {
        endedOn = std::this_thread::get_id();
        bEnded = true;
    });
    struct CCleanUp {
        ~CCleanUp()
        {
            OVCrashReporter::SetSentListenerForTests(nullptr);
            OVCrashReportSetBaseForTests(std::nullopt);
            if (GtkWindow* left = OVCrashReporter::OpenWindowForTests())
                gtk_window_destroy(left);
        }
    } cleanUp;
    const std::set<std::string> before = ThreadsOfThisProcess();
    OVCrashReporter::SendEmailDescriptionDetails("", "", "Signal: SIGSEGV (11) at 0x0\n");
    // The library refuses the loopback address before it connects: the send's thread (the one
    // the send started) ends soon, while this thread turns no loop. Then its end waits.
    std::set<std::string> started;
    for (const std::string& thread : ThreadsOfThisProcess())
        if (!before.count(thread))
            started.insert(thread);
    const auto running = [&] {
        const std::set<std::string> now = ThreadsOfThisProcess();
        return std::any_of(started.begin(), started.end(), [&](const std::string& t) { return now.count(t) != 0; });
    };
    EXPECT_TRUE(PollUntil([&] { return !running(); }, GtkTestPatience)) << "the send's thread ended";
    EXPECT_FALSE(bEnded) << "the end ran without the main loop";
    ASSERT_TRUE(SpinUntil([&] { return bEnded.load(); }));
    EXPECT_EQ(endedOn, std::this_thread::get_id());
    EXPECT_TRUE(SpinUntil([] {
        GtkWindow* alert = OVCrashReporter::OpenWindowForTests();
        return alert && GtkTestLabelShowing(GTK_WIDGET(alert), "The report cannot be sent.") != nullptr;
    }));
}

}  // namespace
