#include "app/shell/gtk/ov_application.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/main_menu.h"
#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/grep_panel.h"
#include "app/mcp/gtk/mcp_toolkit.h"
#include "app/mcp/mcp_server.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_automation.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/shell/app_info.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/diagnostics.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/gtk/crash_report_dialog.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/url_channel.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_paths.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

namespace ov::gtk {

namespace {

GtkWidget* g_question = nullptr;
GtkWidget* g_quitMessage = nullptr;
double g_coreJoinSeconds = 0;

class CAppState;

}  // namespace

}  // namespace ov::gtk

struct _OvApplication {
    GtkApplication parent_instance;
    ov::gtk::CAppState* state;
};

G_DEFINE_TYPE(OvApplication, ov_application, GTK_TYPE_APPLICATION)

namespace ov::gtk {

namespace {

// Asks whether to save one edited document: "Save", "Don't Save" or "Cancel"; with offerAll
// a check box gives the answer for every edited document that follows.
void AskSaveQuestion(const COVQuitDocument& doc, bool offerAll, std::function<void(OVReviewAnswer, bool)> done)
{
    GtkWindow* parent = OVDocumentWindow(doc.id);
    std::string question = OVLocalized("Do you want to save the changes you made to \u201c%s\u201d?");
    if (size_t at = question.find("%s"); at != std::string::npos)
        question.replace(at, 2, doc.title);
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                               question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             OVLocalized("Your changes will be lost if you don't save them.").c_str());
    GtkWidget* forAll = nullptr;
    if (offerAll) {
        forAll = gtk_check_button_new_with_label(OVLocalized("Do the same for the other edited documents").c_str());
        gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), forAll);
    }
    // "s" saves and "d" discards, alone or with Alt (Cancel has no key: Escape cancels).
    std::vector<std::string> titles = {OVLocalized("&Save"), OVLocalized("&Don't Save"), OVLocalized("Cancel")};
    GtkWidget* dontSave = OVAddAlertButton(GTK_DIALOG(dialog), titles[1], GTK_RESPONSE_REJECT);
    GtkWidget* cancel = OVAddAlertButton(GTK_DIALOG(dialog), titles[2], GTK_RESPONSE_CANCEL);
    GtkWidget* save = OVAddAlertButton(GTK_DIALOG(dialog), titles[0], GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    OVInstallAlertAccessKeys(GTK_WINDOW(dialog), std::move(titles), {save, dontSave, cancel});
    struct CState {
        std::function<void(OVReviewAnswer, bool)> done;
        GtkWidget* forAll;
    };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* state = static_cast<CState*>(data);
                              auto answer = std::move(state->done);
                              state->done = nullptr;
                              const bool all = state->forAll && gtk_check_button_get_active(GTK_CHECK_BUTTON(state->forAll));
                              if (g_question == GTK_WIDGET(self))
                                  g_question = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (answer)
                                  answer(response == GTK_RESPONSE_ACCEPT   ? OVReviewAnswer::Save
                                         : response == GTK_RESPONSE_REJECT ? OVReviewAnswer::DontSave
                                                                           : OVReviewAnswer::Cancel,
                                         all);
                          }),
                          new CState {std::move(done), forAll},
                          [](gpointer data, GClosure*) { delete static_cast<CState*>(data); }, GConnectFlags(0));
    g_question = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
}

class CAppState final : public IOVQuitHost {
public:
    CAppState(OvApplication* app, std::vector<std::string> args) : m_app(app), m_args(std::move(args)) {}
    // An application that never ran to its shutdown still gives up its signal sources.
    ~CAppState() override { Shutdown(); }

    COVQuit& Quit() { return m_quit; }
    /// The process's status: a launch that could show no window at all failed.
    int ExitStatus() const { return m_bStarted && m_bLaunched && OVDocumentWindowsMade() == 0 ? 1 : 0; }
    bool InhibitWanted() const { return m_bInhibitWanted; }

    // ---- launching begins ----
    // After a crash during the last start the user is asked first: the core start, the menus
    // and every activation wait for the answer (no nested loop).
    void Startup()
    {
        m_bTrace = OVArgumentValue("OVLaunchTrace").value_or("0") != "0";
        if (!OVCrashReporter::LaunchCrashToAsk()) {
            StartLaunching();
            return;
        }
        m_bAsking = true;
        OVCrashReporter::AskEarlyIfLaunchCrashed(GTK_APPLICATION(m_app), [this] {
            m_bAsking = false;
            StartLaunching();
            std::vector<std::function<void()>> deferred = std::move(m_deferred);
            for (std::function<void()>& work : deferred)
                work();
        });
    }
    /// Whether the question about a crash during the last start waits for its answer.
    bool Asking() const { return m_bAsking; }
    /// Runs work once the launch goes on (at once when nothing is asked).
    void WhenLaunching(std::function<void()> work)
    {
        if (m_bAsking)
            m_deferred.push_back(std::move(work));
        else
            work();
    }

    void StartLaunching()
    {
        OVRunWillFinish([this](OVLaunchStep step) { return WillFinishStep(step); });
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            m_signalSources.push_back(g_unix_signal_add(signal, OnSignal, this));
        OVInstallDocumentToolkit();
        OVInstallPaneToolkit();
        OVInstallDialogToolkit();
        OVInstallMcpToolkit();
        OVInstallBatchErrorPresenter();
        if (OVHeadlessMcpServer()) {
            // No dialog appears: the core's questions take their default answers.
            OVSetAlertRunner([](const COVAlert& alert) {
                std::fprintf(stderr, "Orvane: %s%s%s\n", alert.message.c_str(), alert.detail.empty() ? "" : " ",
                             alert.detail.c_str());
                return OVAlertDefaultAnswer(alert.buttons);
            });
            AddHeadlessQuitAction();
        }
        OVSetDocumentHooks({[this] {
                                UpdateInhibit();
                                OVInvalidateCommandStates();
                            }, [this](uint64_t) { return CloseRequested(); },
                            [](const COVQuitDocument& doc, bool offerAll,
                               std::function<void(OVReviewAnswer, bool)> done) {
                                AskSaveQuestion(doc, offerAll, std::move(done));
                            }});
        m_bHooksSet = true;
        m_bStarted = true;  // this process is the editor, not a hand-over to another
        OVInstallUrlChannel(GTK_APPLICATION(m_app));
    }

    void Shutdown()
    {
        OVCrashReporter::JoinSends();
        OVGrepPanel::Shutdown();
        for (guint source : m_signalSources)
            g_source_remove(source);
        m_signalSources.clear();
        if (m_nAutomationTimer)
            g_source_remove(std::exchange(m_nAutomationTimer, 0));
        if (m_nWatchdog)
            g_source_remove(std::exchange(m_nWatchdog, 0));
        if (m_nLaunchTimeReport)
            g_source_remove(std::exchange(m_nLaunchTimeReport, 0));
        if (m_nInhibitCookie)
            gtk_application_uninhibit(GTK_APPLICATION(m_app), m_nInhibitCookie);
        m_nInhibitCookie = 0;
        if (m_bHooksSet)
            OVSetDocumentHooks({});
        m_bHooksSet = false;
    }

    // ---- launching finished: the first activation or open ----
    void Activate()
    {
        FinishLaunching();
        if (!OVOpenDocuments().empty()) {
            if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(m_app)))
                gtk_window_present(window);
        } else if (OVShouldOpenUntitled() && !m_quit.Terminated()) {
            OVOpenUntitledDocument(GTK_APPLICATION(m_app));
        }
        WatchFirstWindow();
    }

    // The desktop's open (file managers, the scheme handler): files, and request URLs from
    // an untrusted sender.
    void Open(GFile** files, int count)
    {
        FinishLaunching();
        // The failures are told once a window is there to show them over.
        std::vector<std::string> errors;
        for (int i = 0; i < count; ++i) {
            GFreePtr<char> path(g_file_get_path(files[i]));
            if (path) {
                OpenPath(path.Get(), &errors);
                continue;
            }
            GFreePtr<char> uri(g_file_get_uri(files[i]));
            if (!uri || !IsRequestUrl(uri.Get()))
                errors.push_back(OVLocalized("Only local files can be opened."));
            else
                RunRequest(uri.Get(), OVUrlSender::Untrusted);
        }
        KeepAWindow();
        for (const std::string& error : errors)
            ShowError(error);
        WatchFirstWindow();
    }

    // The command line of this process or of a second one. "--cmdline-handoff" first is the
    // terminal's hand-over (`orvane`): its items, request URLs and absolute paths, run in
    // order as the user's own. Any other command line (a desktop launch with "%U") names
    // files, relative to cwd, and request URLs from an untrusted sender.
    void CommandLine(const std::vector<std::string>& args, const std::string& cwd)
    {
        FinishLaunching();
        const bool handoff = args.size() > 1 && args[1] == OVCommandLineHandoffSwitch;
        size_t opened = 0;
        for (size_t i = handoff ? 2 : 1; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (IsRequestUrl(arg)) {
                RunRequest(arg, handoff ? OVUrlSender::Trusted : OVUrlSender::Untrusted);
            } else if (handoff) {
                // Paths of the hand-over are absolute and kept byte for byte.
                if (arg.empty() || arg[0] != '/')
                    ShowError(arg + ": " + OVLocalized("not a request or an absolute path"));
                else
                    opened += OpenPath(arg);
            } else {
                GObjectPtr<GFile> file =
                    GObjectPtr<GFile>::Take(g_file_new_for_commandline_arg_and_cwd(arg.c_str(), cwd.c_str()));
                GFile* files[] = {file.Get()};
                Open(files, 1);
                ++opened;
            }
        }
        // A plain start, or one whose requests left no window, shows the editor as before.
        if (opened == 0 && (args.size() <= 1 || !gtk_application_get_active_window(GTK_APPLICATION(m_app))))
            Activate();
        WatchFirstWindow();
    }

    // Opens path as a document; a failure is told at once, or added to errors when given.
    bool OpenPath(const std::string& path, std::vector<std::string>* errors = nullptr)
    {
        std::string error;
        if (OVOpenDocument(GTK_APPLICATION(m_app), path, error) == 0) {
            if (!error.empty() && errors)
                errors->push_back(error);
            else if (!error.empty())
                ShowError(error);
            return false;
        }
        Trace("open " + path);
        return true;
    }

    static bool IsRequestUrl(const std::string& text)
    {
        const std::optional<COVCommandUrl> url = OVParseCommandUrl(text);
        return url && url->scheme == OVCommandUrlScheme;
    }

    void RunRequest(const std::string& url, OVUrlSender sender)
    {
        const bool done = OVHandleUrl(GTK_APPLICATION(m_app), url, sender);
        Trace(std::string(done ? "request " : "request refused ") + url);
    }

    // Saves the edited documents that have a file without a question, closes all and quits;
    // an untitled document is asked about, one whose save failed keeps the editor running.
    void SaveFiledThenQuit()
    {
        OVSaveFiledThenCloseAll([this](bool closed) {
            if (closed && !m_bTerminating)
                m_quit.RequestQuit(OVQuitReason::Command);
        });
    }

    // Saves the edited documents, closes them all and quits; a failed or cancelled save, or
    // a cancel for a document edited after its save, keeps the application running.
    void SaveAllThenQuit()
    {
        OVSaveAllThenClose([this](bool closed) {
            if (closed && !m_bTerminating)
                m_quit.RequestQuit(OVQuitReason::Command);
        });
    }

    // Quits at once, asking nothing and saving nothing: the modal windows on screen (a save
    // question, an alert) are answered Cancel or closed first, so a quit that was asking
    // ends and this one runs.
    void QuitCheck()
    {
        std::vector<GObjectPtr<GtkWindow>> modal;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto window = GObjectPtr<GtkWindow>::Take(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
            if (gtk_window_get_modal(window.Get()) && gtk_widget_get_visible(GTK_WIDGET(window.Get())))
                modal.push_back(std::move(window));
        }
        for (const GObjectPtr<GtkWindow>& window : modal) {
            if (GTK_IS_DIALOG(window.Get()))
                gtk_dialog_response(GTK_DIALOG(window.Get()), GTK_RESPONSE_CANCEL);
            if (gtk_widget_get_visible(GTK_WIDGET(window.Get())))
                gtk_window_destroy(window.Get());
        }
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        m_quit.RequestQuit(OVQuitReason::Command);
    }

    // ---- IOVQuitHost ----
    std::vector<COVQuitDocument> Documents() override { return OVOpenDocuments(); }
    void AskSave(const COVQuitDocument& doc, bool offerAll, std::function<void(OVReviewAnswer, bool)> done) override
    {
        Trace("ask " + doc.title);
        AskSaveQuestion(doc, offerAll, std::move(done));
    }
    void Save(uint64_t id, std::function<void(bool, const std::string&)> done) override
    {
        // An untitled document asks for its file in the save panel.
        if (OVDocumentPath(id).empty()) {
            OVSaveStayingOpen(id, [done](bool saved) {
                done(saved, saved ? std::string() : OVLocalized("The document was not saved."));
            });
            return;
        }
        OVSaveDocument(id, std::move(done));
    }
    void RequestStopReading(uint64_t id) override { OVStopReading(id); }
    void CloseWithoutSaving(uint64_t id) override { OVCloseDocument(id); }
    void ShowQuitCancelled(const std::string& message) override
    {
        std::fprintf(stderr, "Orvane: %s\n", message.c_str());
        GtkWidget* dialog = gtk_message_dialog_new(gtk_application_get_active_window(GTK_APPLICATION(m_app)),
                                                   GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                   message.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) {
                             if (g_quitMessage == GTK_WIDGET(self))
                                 g_quitMessage = nullptr;
                             OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                         }),
                         nullptr);
        g_quitMessage = dialog;
        gtk_window_present(GTK_WINDOW(dialog));
    }
    void Terminate() override
    {
        // A core question waiting in a nested loop has an open or a save below it on the
        // stack: it is answered by its default, and the documents close once it returned.
        if (OVAlertWaiting()) {
            Trace("terminate after the question");
            OVWhenNoAlertWaits([this] { Terminate(); });
            OVAnswerWaitingAlerts();
            return;
        }
        Trace("terminate");
        m_bTerminating = true;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVCloseDocument(doc.id);
        OVDocumentsClosedAtQuit();
        g_application_quit(G_APPLICATION(m_app));
    }
    void ExitNow(int status) override
    {
        std::fflush(nullptr);
        _exit(status);
    }

private:
    int WillFinishStep(OVLaunchStep step)
    {
        Trace(std::string("step ") + OVLaunchStepName(step));
        switch (step) {
        case OVLaunchStep::CrashTest:
            OVRunCrashTest();
            return 0;
        case OVLaunchStep::JoinCore: {
            const double begin = OVTimeNow();
            OVStartCore();
            g_coreJoinSeconds = OVTimeNow() - begin;
            return 0;
        }
        case OVLaunchStep::Theme:
            OVApplyLaunchAppearance(GTK_APPLICATION(m_app));
            return 0;
        case OVLaunchStep::MainMenu:
            AddActions();
            return OVRunLaunchHook(step);
        default:
            return OVRunLaunchHook(step);
        }
    }

    void AddActions()
    {
        // The quit commands belong to the quit path; every command is an action of the
        // registry, enabled by its validation.
        auto perform = [](std::function<void()> run) {
            return COVCommandPerformer {[run = std::move(run)](int64_t, const COVCommandObject&) { run(); }, {}};
        };
        OVSetCommandPerformer("terminate:", perform([this] { m_quit.RequestQuit(OVQuitReason::Command); }));
        OVSetCommandPerformer("exitAll:", perform([this] { m_quit.RequestQuit(OVQuitReason::Command); }));
        OVSetCommandPerformer("closeAllWithoutSave:", perform([this] { m_quit.QuitAll(); }));
        OVSetCommandPerformer("saveAndCloseAll:", perform([this] { SaveAllThenQuit(); }));
        // Sent by a close-all request with saving (no command of its own).
        GObjectPtr<GSimpleAction> withoutQuestion =
            GObjectPtr<GSimpleAction>::Take(g_simple_action_new("save-and-close-all-without-question", nullptr));
        g_signal_connect(withoutQuestion.Get(), "activate",
                         G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                             static_cast<CAppState*>(self)->SaveFiledThenQuit();
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(withoutQuestion.Get()));
        OVInstallCommandActions(GTK_APPLICATION(m_app));
        OVInstallSettingsToolkit(GTK_APPLICATION(m_app), [this] { m_quit.RequestQuit(OVQuitReason::Command); });
        OVInstallMainMenu(GTK_APPLICATION(m_app));
    }

    void FinishLaunching()
    {
        if (m_bLaunched)
            return;
        m_bLaunched = true;
        m_facts = OVReadDiagnosticFacts(m_args);
        m_bLaunchCheck = OVArgumentValue("OVLaunchCheck").value_or("0") != "0";
        m_bTrace = OVArgumentValue("OVLaunchTrace").value_or("0") != "0";
        OVSetBellTrace(m_bTrace);
        m_quit.SetDiagnosticRun(OVIsDiagnosticRun(m_facts) || m_bLaunchCheck);
        const int status = OVRunDidFinish(m_facts, [this](OVLaunchStep step) { return DidFinishStep(step); });
        if (status >= 0) {
            std::fflush(nullptr);
            std::exit(status);
        }
    }

    int DidFinishStep(OVLaunchStep step)
    {
        Trace(std::string("step ") + OVLaunchStepName(step));
        switch (step) {
        case OVLaunchStep::About:
            // The About window's system information: this platform has no update channel.
            OVAboutWindowController::SetDistribution(OVAboutWindowController::SystemDistribution());
            return OVRunLaunchHook(step);
        case OVLaunchStep::DeleteDefaultWorkspace: {
            const std::string folder = ov::SettingsFolder();
            if (!folder.empty())
                ::unlink((folder + "Workspace/Default.ovws").c_str());
            return 0;
        }
        case OVLaunchStep::GlyphWidths:
            g_idle_add(RunGlyphWidths, nullptr);
            return 0;
        case OVLaunchStep::LaunchTimeReport:
            // Removed at the shutdown: an application that ends first never sees it run.
            m_nLaunchTimeReport = g_idle_add(RunLaunchTimeReport, this);
            return 0;
        case OVLaunchStep::Fixtures:
            return OVRunFixtures(m_args);
        case OVLaunchStep::MenuShot:
            return RunOrRefuse(step, "OVMenuShot");
        case OVLaunchStep::MenuDump:
            return RunOrRefuse(step, "OVMenuDump");
        case OVLaunchStep::Macro:
            return RunOrRefuse(step, "OVMacro");
        case OVLaunchStep::Screenshots:
            return RunOrRefuse(step, "OVScreenshot");
        case OVLaunchStep::FastView:
            return RunOrRefuse(step, "OVFastView");
        case OVLaunchStep::OpenRun:
            return OVLaunchHook(step) ? OVRunLaunchHook(step) : RunOpen();
        case OVLaunchStep::McpServer: {
            const int status = OVRunLaunchHook(step);
            // An editor for agents that cannot listen is of no use: the log line said why.
            if (OVHeadlessMcpServer() && !OVMcpServer::Running()) {
                std::fflush(nullptr);
                std::exit(1);
            }
            return status;
        }
        case OVLaunchStep::LaunchEnd:
            m_fLaunchEnd = OVTimeNow();
            return 0;
        case OVLaunchStep::LaunchDone:
            m_bWatchFirstWindow = true;
            return 0;
        default:
            return OVRunLaunchHook(step);
        }
    }

    // A run whose owner has not come yet ends the process with a message, so an automated
    // run fails clearly instead of waiting.
    static int RunOrRefuse(OVLaunchStep step, const char* option)
    {
        if (OVLaunchHook(step))
            return OVRunLaunchHook(step);
        std::fprintf(stderr, "[diagnostic] %s is not available in this build\n", option);
        std::fflush(nullptr);
        std::exit(1);
    }

    // "OVOpen": opens the files separated by "|"; a file that cannot be opened ends the run.
    // Once the last one has read and its pane has a size, the editor automation runs on it.
    // The run reports its times on standard output ("OVOpen launch", "OVOpen first-paint" per
    // file, "OVOpen columns" at the first frame after a separated-values layout, "OVOpen
    // ready" once the automation ran), takes "app.quit-check" and
    // "app.snapshot" from its driver, and ends with status 2 when it is still running after
    // "OVWatchdog" seconds.
    int RunOpen()
    {
        std::printf("OVOpen launch %.3f ms\n", (OVTimeNow() - g_fOVLaunchStart) * 1000);
        std::fflush(stdout);
        StartWatchdog();
        auto quitCheck = GObjectPtr<GSimpleAction>::Take(g_simple_action_new("quit-check", nullptr));
        g_signal_connect(quitCheck.Get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                             static_cast<CAppState*>(data)->QuitCheck();
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(quitCheck.Get()));
        // "app.snapshot" PATH: the "OVSnapshot" step again, when the driver asks (after a
        // hand-over, say); it only makes new files, so a caller on the bus replaces nothing.
        auto snapshot = GObjectPtr<GSimpleAction>::Take(g_simple_action_new("snapshot", G_VARIANT_TYPE_STRING));
        g_signal_connect(snapshot.Get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* path, gpointer data) {
                             static_cast<CAppState*>(data)->Snapshot(g_variant_get_string(path, nullptr));
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(snapshot.Get()));
        const std::string value = OVArgumentValue("OVOpen").value_or("");
        size_t begin = 0;
        uint64_t last = 0;
        while (begin <= value.size()) {
            size_t end = value.find('|', begin);
            if (end == std::string::npos)
                end = value.size();
            const std::string path = value.substr(begin, end - begin);
            std::string error;
            if (!path.empty()) {
                const double opened = OVTimeNow();
                last = OVOpenDocument(GTK_APPLICATION(m_app), path, error);
                if (last == 0) {
                    std::fprintf(stderr, "OVOpen: %s\n", error.c_str());
                    m_quit.RequestQuit(OVQuitReason::Command);
                    return 0;
                }
                ReportFirstPaint(last, path, opened);
                m_fAutomationOpened = opened;
                m_automationPath = path;
            }
            begin = end + 1;
        }
        if (last) {
            m_nAutomationDoc = last;
            m_nAutomationTimer = g_timeout_add(10, RunOpenAutomation, this);
        }
        return 0;
    }

    // The picture of the current document's pane (the one a hand-over or a new document put
    // in front), else of the automated run's document.
    void Snapshot(const std::string& path)
    {
        const uint64_t current = OVCurrentDocumentId();
        std::vector<OvEditorView*> panes = OVDocumentPanes(current ? current : m_nAutomationDoc);
        if (panes.empty())
            panes = OVDocumentPanes(m_nAutomationDoc);
        if (panes.empty() || path.empty() || path[0] != '/' || g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            std::fprintf(stderr, "OVSnapshot: %s\n",
                         panes.empty() ? "no editor pane" : ("not a new absolute path: " + path).c_str());
            std::fflush(stderr);
            return;
        }
        COVPaneAutomation automation;
        automation.snapshot = path;
        OVRunPaneAutomation(panes.front(), automation, stdout, stderr);
    }

    // An automated run that hangs ends the process: a driver (a test, a benchmark) never
    // waits for ever. "OVWatchdog" 0 turns it off (an editor left open for a person).
    void StartWatchdog()
    {
        const std::string value = OVArgumentValue("OVWatchdog").value_or("");
        char* end = nullptr;
        long seconds = value.empty() ? OVOpenWatchdogSeconds : std::strtol(value.c_str(), &end, 10);
        if (end && (end == value.c_str() || *end)) {
            // A value that is no number keeps the watchdog: a typo never leaves a run unguarded.
            std::fprintf(stderr, "OVOpen: OVWatchdog \"%s\" is not a number of seconds; %ld s\n", value.c_str(),
                         OVOpenWatchdogSeconds);
            seconds = OVOpenWatchdogSeconds;
        }
        if (seconds <= 0)
            return;
        m_nWatchdogSeconds = unsigned(std::min<long>(seconds, 86400));
        m_nWatchdog = g_timeout_add_seconds(m_nWatchdogSeconds, +[](gpointer data) -> gboolean {
            std::fprintf(stderr, "OVOpen: the run did not end within %u s; stopped\n",
                         static_cast<CAppState*>(data)->m_nWatchdogSeconds);
            std::fflush(nullptr);
            _exit(2);
        }, this);
    }

    // "OVOpen first-paint": from the open call to the end of the first frame painted in the
    // document's window (a large file shows its reading progress there first).
    static void ReportFirstPaint(uint64_t id, const std::string& path, double opened)
    {
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
        if (!window)
            return;
        auto* paint = new CFirstPaint {path, opened};
        if (gtk_widget_get_realized(window) && gtk_widget_get_frame_clock(window)) {
            WatchFirstPaint(window, paint);
            gtk_widget_queue_draw(window);
        } else {
            g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
                                 g_signal_handlers_disconnect_matched(self, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                                      nullptr, data);
                                 WatchFirstPaint(self, static_cast<CFirstPaint*>(data));
                             }),
                             paint);
        }
    }

    struct CFirstPaint {
        std::string path;
        double opened;
        const char* label = "first-paint";
    };

    static void WatchFirstPaint(GtkWidget* window, CFirstPaint* paint)
    {
        g_signal_connect_data(gtk_widget_get_frame_clock(window), "after-paint",
                              G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                                  auto* p = static_cast<CFirstPaint*>(data);
                                  std::printf("OVOpen %s %.3f ms %s\n", p->label, (OVTimeNow() - p->opened) * 1000,
                                              p->path.c_str());
                                  std::fflush(stdout);
                                  g_signal_handlers_disconnect_by_data(clock, data);
                              }),
                              paint, [](gpointer data, GClosure*) { delete static_cast<CFirstPaint*>(data); },
                              GConnectFlags(0));
    }

    // "OVOpen columns": from the open call to the end of the next frame painted in the window.
    static void ReportColumnsFrame(GtkWindow* window, const std::string& path, double opened)
    {
        if (!gtk_widget_get_frame_clock(GTK_WIDGET(window)))
            return;
        WatchFirstPaint(GTK_WIDGET(window), new CFirstPaint{path, opened, "columns"});
        gtk_widget_queue_draw(GTK_WIDGET(window));
    }

    // Polled until the last opened document shows its pane at its size; then "OVSplit" and
    // the pane's steps run, and a run that measured or drew quits at once.
    static gboolean RunOpenAutomation(gpointer data)
    {
        auto* self = static_cast<CAppState*>(data);
        const uint64_t id = self->m_nAutomationDoc;
        const auto doc = OVDocumentOf(id);
        if (!doc) {
            std::fprintf(stderr, "OVOpen: no window\n");
            std::fflush(stderr);
            self->m_nAutomationTimer = 0;
            self->m_quit.RequestQuit(OVQuitReason::Command);
            return G_SOURCE_REMOVE;
        }
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        if (doc->Reading() || panes.empty())
            return G_SOURCE_CONTINUE;
        GtkWindow* window = OVDocumentWindow(id);
        if (!self->m_bAutomationSized) {
            self->m_bAutomationSized = true;
            gtk_window_set_default_size(window, 900, 640);
            if (OVArgumentValue("OVSplit").value_or("0") != "0")
                OVToggleSplit(id);
            return G_SOURCE_CONTINUE;
        }
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(panes.front()));
        if (!gtk_widget_get_mapped(text) || gtk_widget_get_width(text) <= 0 || gtk_widget_get_height(text) <= 0)
            return G_SOURCE_CONTINUE;
        self->m_nAutomationTimer = 0;
        // A document laid out in columns at its open: the first frame painted after the
        // layout (its mode, headings and columns in place, the pane at its size).
        if (doc->CoreDocument()->m_nCsvMode != 0)
            ReportColumnsFrame(window, self->m_automationPath, self->m_fAutomationOpened);
        gtk_widget_grab_focus(text);
        const bool quit = OVRunPaneAutomation(panes.front(), OVPaneAutomationFromArguments(), stdout, stderr);
        std::printf("OVOpen ready %.3f ms %s\n", (OVTimeNow() - self->m_fAutomationOpened) * 1000,
                    self->m_automationPath.c_str());
        std::fflush(stdout);
        if (quit)
            self->QuitCheck();
        return G_SOURCE_REMOVE;
    }

    static gboolean RunGlyphWidths(gpointer)
    {
        OVStartCore();
        OVRunLaunchHook(OVLaunchStep::GlyphWidths);
        return G_SOURCE_REMOVE;
    }

    static gboolean RunLaunchTimeReport(gpointer data)
    {
        auto* self = static_cast<CAppState*>(data);
        self->m_nLaunchTimeReport = 0;
        self->ShowLaunchTime();
        return G_SOURCE_REMOVE;
    }

    // The launch time in the status line of the empty untitled document of a plain launch.
    void ShowLaunchTime()
    {
        if (!OVOptionBool("ShowTime") || OVMacroIsRunning())
            return;
        const std::vector<COVQuitDocument> docs = OVOpenDocuments();
        if (docs.size() != 1 || docs[0].edited || !OVDocumentPath(docs[0].id).empty())
            return;
        if (auto doc = OVDocumentOf(docs[0].id); !doc || doc->LineCount() > 1)
            return;
        const std::string text = OVLaunchTimeText("Orvane", g_fOVLaunchStart, m_fLaunchEnd, OVTimeNow());
        if (!text.empty())
            OVShowStatusMessage(docs[0].id, text);
    }

    // The crash record's launch phase ends when the first window is on screen.
    void WatchFirstWindow()
    {
        if (!m_bWatchFirstWindow || m_bFirstWindowSeen)
            return;
        const std::vector<COVQuitDocument> docs = OVOpenDocuments();
        if (docs.empty())
            return;
        m_bFirstWindowSeen = true;
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(docs.front().id));
        if (gtk_widget_get_mapped(window))
            FirstWindowMapped(window);
        else
            g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
                                 g_signal_handlers_disconnect_by_data(self, data);
                                 static_cast<CAppState*>(data)->FirstWindowMapped(self);
                             }),
                             this);
    }

    void FirstWindowMapped(GtkWidget* window)
    {
        OVCrashMarkLaunchDone();
        OVCrashReporter::Start();
        if (!m_bLaunchCheck)
            return;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* self, gpointer data) {
                             g_signal_handlers_disconnect_by_data(self, data);
                             const double now = OVTimeNow();
                             std::printf("launch first-frame %.3f ms core-join %.3f ms monotonic %.6f\n",
                                         (now - g_fOVLaunchStart) * 1000, g_coreJoinSeconds * 1000, now);
                             std::fflush(stdout);
                             static_cast<CAppState*>(data)->QuitCheck();
                         }),
                         this);
    }

    void UpdateInhibit()
    {
        const bool wanted = !m_bTerminating && m_quit.NeedsLogoutInhibit();
        if (wanted == m_bInhibitWanted)
            return;
        m_bInhibitWanted = wanted;
        Trace(wanted ? "inhibit logout" : "allow logout");
        if (wanted) {
            GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(m_app));
            m_nInhibitCookie = gtk_application_inhibit(GTK_APPLICATION(m_app), window, GTK_APPLICATION_INHIBIT_LOGOUT,
                                                       OVLocalized("A document has unsaved changes.").c_str());
        } else if (m_nInhibitCookie) {
            gtk_application_uninhibit(GTK_APPLICATION(m_app), m_nInhibitCookie);
            m_nInhibitCookie = 0;
        }
    }

    // The last document window's close is a quit (other windows close their documents
    // through the documents' own review).
    bool CloseRequested()
    {
        if (m_bTerminating)
            return false;
        m_quit.RequestQuit(OVQuitReason::LastWindowClosed);
        return true;
    }

    static gboolean OnSignal(gpointer data)
    {
        auto* state = static_cast<CAppState*>(data);
        state->Trace("signal");
        // A quit during an operation's progress pump would close documents under it: it is
        // taken once the operation ended.
        if (OVCoreOperationRunning()) {
            OVRunWhenIdleOfOperations([state] { OnSignal(state); });
            return G_SOURCE_CONTINUE;
        }
        if (OVHeadlessMcpServer())
            state->HeadlessQuit();
        else
            state->m_quit.RequestQuit(OVQuitReason::Signal);
        return G_SOURCE_CONTINUE;
    }

    // --mcp-server asks nobody: with edited documents the first request names them on
    // standard error and the editor keeps running; the next one (or the first without
    // edited documents) quits without saving.
    void HeadlessQuit()
    {
        if (!m_bUnsavedTold) {
            bool edited = false;
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (doc.edited) {
                    std::fprintf(stderr, "Orvane: unsaved: %s\n", doc.title.c_str());
                    edited = true;
                }
            std::fflush(stderr);
            if (edited) {
                m_bUnsavedTold = true;
                return;
            }
        }
        QuitCheck();
    }

    // "app.quit" of --mcp-server: the same as a signal.
    void AddHeadlessQuitAction()
    {
        auto quit = GObjectPtr<GSimpleAction>::Take(g_simple_action_new("quit", nullptr));
        g_signal_connect(quit.Get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                             static_cast<CAppState*>(data)->HeadlessQuit();
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(quit.Get()));
    }

    // A failure of the user's request, in words (standard error too).
    void ShowError(const std::string& error) { OVShowFailure(error); }

    // The editor keeps running after an open that failed: an empty document takes the
    // window when no other is open.
    void KeepAWindow()
    {
        if (OVOpenDocuments().empty() && !m_quit.Terminated() && !m_quit.Pending())
            OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    }

    // "-OVLaunchTrace 1": launch events on standard output for tests.
    void Trace(const std::string& line)
    {
        if (m_bTrace) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    OvApplication* m_app;
    std::vector<std::string> m_args;
    COVQuit m_quit {*this};
    COVDiagnosticFacts m_facts;
    std::vector<guint> m_signalSources;
    guint m_nInhibitCookie = 0;
    guint m_nAutomationTimer = 0;
    uint64_t m_nAutomationDoc = 0;
    double m_fAutomationOpened = 0;
    std::string m_automationPath;
    guint m_nWatchdog = 0;
    guint m_nLaunchTimeReport = 0;  ///< the idle that shows the launch time, until it ran
    unsigned m_nWatchdogSeconds = 0;
    bool m_bAutomationSized = false;
    bool m_bInhibitWanted = false;
    bool m_bHooksSet = false;
    bool m_bStarted = false;
    bool m_bLaunched = false;
    bool m_bTerminating = false;
    bool m_bLaunchCheck = false;
    bool m_bTrace = false;
    bool m_bWatchFirstWindow = false;
    bool m_bFirstWindowSeen = false;
    bool m_bUnsavedTold = false;
    bool m_bAsking = false;
    std::vector<std::function<void()>> m_deferred;
    double m_fLaunchEnd = 0;
};

}  // namespace

namespace {

// GDK_DEBUG's value before OVPrepareToolkitStart changed it ("" when it was not set).
std::optional<std::string> g_toolkitDebugBefore;

}  // namespace

void OVPrepareToolkitStart()
{
    const char* renderer = g_getenv("GSK_RENDERER");
    const char* debug = g_getenv("GDK_DEBUG");
    const std::optional<std::string> flags = OVToolkitDebugFlags(renderer ? renderer : "", debug ? debug : "");
    if (!flags)
        return;
    g_toolkitDebugBefore = debug ? debug : "";
    g_setenv("GDK_DEBUG", flags->c_str(), TRUE);
}

void OVEndToolkitStart()
{
    // Other threads run now: a new value replaces one pointer of the environment, where
    // removing the variable would move the table under their getenv. An empty GDK_DEBUG
    // sets no flag, as an absent one.
    if (g_toolkitDebugBefore)
        g_setenv("GDK_DEBUG", std::exchange(g_toolkitDebugBefore, std::nullopt)->c_str(), TRUE);
}

OvApplication* OVNewApplication(const char* applicationId, std::vector<std::string> processArgs)
{
    auto* app = static_cast<OvApplication*>(
        g_object_new(OV_TYPE_APPLICATION, "application-id", applicationId, "flags",
                     GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE |
                                       // an editor for agents is never handed to the desktop's
                                       (OVHeadlessMcpServer() ? G_APPLICATION_NON_UNIQUE : 0)),
                     nullptr));
    app->state = new CAppState(app, std::move(processArgs));
    return app;
}

int OVExitStatusOf(OvApplication* app)
{
    return app->state ? app->state->ExitStatus() : 0;
}

COVQuit& OVQuitOf(OvApplication* app)
{
    return app->state->Quit();
}

bool OVLogoutInhibitWanted(OvApplication* app)
{
    return app->state->InhibitWanted();
}

GtkWidget* OVOpenQuestion()
{
    return g_question;
}

GtkWidget* OVOpenQuitMessage()
{
    return g_quitMessage;
}

double OVCoreJoinSeconds()
{
    return g_coreJoinSeconds;
}

void OVToggleOverwrite()
{
    g_HostSettings.m_bOverwrite = !g_HostSettings.m_bOverwrite;
    OVSetOptionInt("Overwrite", g_HostSettings.m_bOverwrite ? 1 : 0);
    OVMacroRecordOverwrite(g_HostSettings.m_bOverwrite);
    for (const COVQuitDocument& doc : OVOpenDocuments())
        OVUpdateStatus(doc.id);
}

void OVQuitCheck(OvApplication* app)
{
    app->state->QuitCheck();
}

void OVRunCommandLine(OvApplication* app, const std::vector<std::string>& args, const std::string& cwd)
{
    app->state->CommandLine(args, cwd);
}

}  // namespace ov::gtk

static void ov_application_startup(GApplication* app)
{
    G_APPLICATION_CLASS(ov_application_parent_class)->startup(app);
    ov::gtk::OVEndToolkitStart();
    OV_APPLICATION(app)->state->Startup();
}

static void ov_application_activate(GApplication* app)
{
    auto* state = OV_APPLICATION(app)->state;
    state->WhenLaunching([state] { state->Activate(); });
}

static void ov_application_open(GApplication* app, GFile** files, gint count, const gchar*)
{
    auto* state = OV_APPLICATION(app)->state;
    auto held = std::make_shared<std::vector<ov::gtk::GObjectPtr<GFile>>>();
    for (gint i = 0; i < count; ++i)
        held->push_back(ov::gtk::GObjectPtr<GFile>::Ref(files[i]));
    state->WhenLaunching([state, held] {
        std::vector<GFile*> list;
        for (const auto& file : *held)
            list.push_back(file.Get());
        state->Open(list.data(), int(list.size()));
    });
}

static int ov_application_command_line(GApplication* app, GApplicationCommandLine* commandLine)
{
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    const std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const char* cwd = g_application_command_line_get_cwd(commandLine);
    auto* state = OV_APPLICATION(app)->state;
    state->WhenLaunching([state, args, folder = std::string(cwd ? cwd : "")] { state->CommandLine(args, folder); });
    return 0;
}

static void ov_application_shutdown(GApplication* app)
{
    OV_APPLICATION(app)->state->Shutdown();
    G_APPLICATION_CLASS(ov_application_parent_class)->shutdown(app);
}

static void ov_application_finalize(GObject* object)
{
    delete OV_APPLICATION(object)->state;
    G_OBJECT_CLASS(ov_application_parent_class)->finalize(object);
}

static void ov_application_init(OvApplication* app)
{
    app->state = nullptr;
}

// An activation from another process (an action called over D-Bus) is emitted between these.
static void ov_application_before_emit(GApplication* app, GVariant* platformData)
{
    ov::gtk::OVSetRemoteActivation(true);
    G_APPLICATION_CLASS(ov_application_parent_class)->before_emit(app, platformData);
}

static void ov_application_after_emit(GApplication* app, GVariant* platformData)
{
    G_APPLICATION_CLASS(ov_application_parent_class)->after_emit(app, platformData);
    ov::gtk::OVSetRemoteActivation(false);
}

static void ov_application_class_init(OvApplicationClass* klass)
{
    G_APPLICATION_CLASS(klass)->before_emit = ov_application_before_emit;
    G_APPLICATION_CLASS(klass)->after_emit = ov_application_after_emit;
    G_OBJECT_CLASS(klass)->finalize = ov_application_finalize;
    G_APPLICATION_CLASS(klass)->startup = ov_application_startup;
    G_APPLICATION_CLASS(klass)->activate = ov_application_activate;
    G_APPLICATION_CLASS(klass)->open = ov_application_open;
    G_APPLICATION_CLASS(klass)->command_line = ov_application_command_line;
    G_APPLICATION_CLASS(klass)->shutdown = ov_application_shutdown;
}
