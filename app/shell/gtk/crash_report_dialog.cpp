/*
 * Offers the record of an earlier crash to the user and sends it or saves it to a file. A crash
 * during launch is asked about before the first window, through AskEarlyIfLaunchCrashed; other
 * records are taken by Start and shown in the report dialog, or in a plain alert when the dialog
 * cannot be made. Sends run on threads of their own, and their results return to the main loop
 * through PostMain, where the alerts are shown. Details of a failed early send wait in
 * PendingDetails until Start has run. The application is held during a send, and JoinSends waits
 * for threads still running.
 */
#include "app/shell/gtk/crash_report_dialog.h"

#include "app/dialogs/gtk/dialog_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/about/about_model.h"
#include "app/shell/crash/crash_report.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/launch.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ov::gtk {
namespace {

// Each send from the dialog stores the address here; the dialog's field and the alerts without one
// read it back.
constexpr const char* kEmailKey = "OVCrashReportEmail";

// While this is empty, SaveReport asks with a file chooser.
std::function<std::string()>& SavePathForTests()
{
    static std::function<std::string()> path;
    return path;
}

// Called after each send made by SendEmailDescriptionDetails, with an empty string when it
// succeeded.
std::function<void(const std::string&)>& SentListener()
{
    static std::function<void(const std::string&)> listener;
    return listener;
}

// The alert or dialog noted last, or null once it is gone.
GtkWindow*& OpenWindow()
{
    static GtkWindow* window = nullptr;
    return window;
}

void NoteOpen(GtkWindow* window)
{
    OpenWindow() = window;
    // The comparison keeps a newer window noted: if A is followed by B, the end of A leaves B in
    // place. The pointer to the gone object is only compared, not used.
    g_object_weak_ref(G_OBJECT(window), +[](gpointer, GObject* gone) {
        if (OpenWindow() == reinterpret_cast<GtkWindow*>(gone))
            OpenWindow() = nullptr;
    }, nullptr);
}

/// Runs work on the main loop (from any thread), always later. Not g_main_context_invoke: a
/// send's thread that finds the main context free (the main thread between two turns of its
/// loop) would acquire it and run the work itself, joining its own thread.
void PostMain(std::function<void()> work)
{
    // The work lives on the heap because the caller may have returned by then. It runs once, and
    // the destroy notice deletes it afterwards.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string StoredEmail()
{
    return OVUserDefaults::Standard().String(kEmailKey).value_or("");
}

/// An alert with a message, the informative text and buttons (title, response), answered
/// through done(response); the alert.
GtkWindow* ShowAlert(GtkWindow* parent, const std::string& message, const std::string& detail,
                     const std::vector<std::pair<std::string, int>>& buttons, int defaultResponse,
                     std::function<void(int)> done, GtkMessageType type = GTK_MESSAGE_WARNING)
{
    // Over the editor's active window when there is one (the question at the start has none).
    if (!parent)
        if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
            parent = gtk_application_get_active_window(GTK_APPLICATION(app));
    // The message goes through "%s", so a percent sign in it is shown and not read as a format.
    // Without a parent the alert is not modal.
    GtkWidget* alert = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0), type, GTK_BUTTONS_NONE,
                                              "%s", message.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(alert), "Orvane");
    for (const auto& [title, response] : buttons)
        gtk_dialog_add_button(GTK_DIALOG(alert), title.c_str(), response);
    gtk_dialog_set_default_response(GTK_DIALOG(alert), defaultResponse);
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* answer = static_cast<std::function<void(int)>*>(data);
                              // The answer is moved out before the alert is destroyed, because its
                              // storage belongs to the alert's signal connection. Emptying it
                              // makes a second response do nothing, so done runs at most once.
                              std::function<void(int)> run = std::move(*answer);
                              *answer = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (run)
                                  run(response);
                          }),
                          new std::function<void(int)>(std::move(done)),
                          [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
                          GConnectFlags(0));
    NoteOpen(GTK_WINDOW(alert));
    gtk_window_present(GTK_WINDOW(alert));
    return GTK_WINDOW(alert);
}

// GTK's own response numbers are negative, so a positive one cannot meet them.
constexpr int kSaveResponse = 1;

/// "The report cannot be sent." with the error, offering Save Report….
void ShowSendFailure(const std::string& error, const std::string& email, const std::string& description,
                     const std::string& details)
{
    // Standard error gets the untranslated message, the alert the translated one.
    std::fprintf(stderr, "Orvane: %s %s\n", OVCrashReportNotSent, error.c_str());
    ShowAlert(nullptr, OVLocalized(OVCrashReportNotSent), error,
              {{OVLocalized("Close"), GTK_RESPONSE_CLOSE}, {OVLocalized("Save Report\u2026"), kSaveResponse}}, kSaveResponse,
              [email, description, details](int response) {
                  if (response == kSaveResponse)
                      OVCrashReporter::SaveReport(nullptr, email, description, details);
              });
}

void SaveTo(const std::string& path, GtkWindow* parent, const std::string& email, const std::string& description,
            const std::string& details)
{
    // An empty string means the report was saved. The alert for a failure needs no answer, so it
    // passes a null done, which ShowAlert's handler tolerates.
    const std::string error = OVSaveCrashReport(path, email, description, details);
    if (!error.empty())
        ShowAlert(parent, OVLocalized(OVCrashReportNotSaved), OVDisplayText(path) + ": " + error, {{OVLocalized("OK"), GTK_RESPONSE_OK}},
                  GTK_RESPONSE_OK, nullptr);
}

/// The explanation as label markup, its link to the downloads page.
std::string ExplanationMarkup(const COVCrashReportText& text)
{
    // Escaping keeps "&" and "<" in the texts from being read as markup: "a < b" becomes "a &lt;
    // b". It also covers quotes, so the address cannot end the href attribute early.
    auto escaped = [](const std::string& s) {
        char* e = g_markup_escape_text(s.c_str(), -1);
        std::string out = e;
        g_free(e);
        return out;
    };
    std::string markup = escaped(text.before);
    if (!text.link.empty())
        markup += "<a href=\"" + escaped(text.linkURL) + "\">" + escaped(text.link) + "</a>";
    return markup + escaped(text.after);
}

GtkTextView* TextViewOf(GtkWidget* control)
{
    if (control && GTK_IS_SCROLLED_WINDOW(control)) {
        GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control));
        if (child && GTK_IS_TEXT_VIEW(child))
            return GTK_TEXT_VIEW(child);
    }
    return nullptr;
}

std::string TextOf(GtkWidget* control)
{
    // A missing control, or one of another kind, reads as an empty text.
    GtkTextView* view = TextViewOf(control);
    if (!view)
        return {};
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter begin, end;
    gtk_text_buffer_get_bounds(buffer, &begin, &end);
    GFreePtr<char> text(gtk_text_buffer_get_text(buffer, &begin, &end, FALSE));
    return text ? std::string(text.Get()) : std::string();
}

// Set by Start: from then on OfferAfterLaunch asks directly instead of storing the details.
bool g_started = false;

std::optional<std::string>& PendingDetails()
{
    static std::optional<std::string> details;
    return details;
}

/// Offers details in the dialog once the first window is up (at once when it is).
void OfferAfterLaunch(const std::string& details)
{
    if (g_started)
        OVCrashReporter::AskToSendDetails(details);
    else
        PendingDetails() = details;
}

// Held for each access to Sends(), but not while a thread is joined.
std::mutex& SendsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::thread>& Sends()
{
    // Never destroyed: a joinable thread must not meet a destructor at exit.
    static auto* sends = new std::vector<std::thread>;
    return *sends;
}

/// Runs send on its own thread; the work it returns runs on the main loop afterwards. The
/// application is held until then, and its shutdown joins a send still running
/// (OVCrashReporter::JoinSends), so no send outlives it.
void StartSend(std::function<std::function<void()>()> send)
{
    GApplication* app = g_application_get_default();
    if (app) {
        // The reference and the hold are both given back at the end of the work posted below; they
        // must stay in pairs, or the application would end too early or not at all.
        g_object_ref(app);
        g_application_hold(app);
    }
    // The lock spans both the thread's start and its entry in the list, so even a send that ends
    // at once is found there by the work that looks for it.
    std::lock_guard lock(SendsLock());
    Sends().push_back(OVCrashThread([send = std::move(send), app] {
        std::function<void()> then = send();
        const std::thread::id self = std::this_thread::get_id();
        PostMain([then = std::move(then), app, self] {
            {
                std::thread done;
                {
                    std::lock_guard lock(SendsLock());
                    auto it = std::find_if(Sends().begin(), Sends().end(),
                                           [self](const std::thread& t) { return t.get_id() == self; });
                    if (it != Sends().end()) {
                        // Moved out under the lock and joined after it is released. If JoinSends
                        // has already taken the list, nothing is found, done stays not joinable
                        // and no thread is joined twice.
                        done = std::move(*it);
                        Sends().erase(it);
                    }
                }
                if (done.joinable())
                    done.join();  // it has nothing left to do but return
            }
            // Runs before the hold is released, so an alert opened here appears while the
            // application is still kept alive.
            if (then)
                then();
            if (app) {
                g_application_release(app);
                g_object_unref(app);
            }
        });
    }));
}

}  // namespace

bool OVCrashReportDialog::InitWithDetails()
{
    OvDialogView* view = DialogView();
    GtkWidget* label = Control("IDC_CRASH_REPORT_TEXT");
    GtkWidget* email = Control("IDC_CRASH_REPORT_EMAIL");
    GtkTextView* details = TextViewOf(Control("IDC_CRASH_REPORT_DETAILS"));
    // Without these controls the dialog is of no use: false makes DialogWithDetails return null,
    // and AskToSendDetails falls back to an alert. The description field is not required; when
    // missing it reads as empty.
    if (!view || !label || !GTK_IS_LABEL(label) || !email || !GTK_IS_EDITABLE(email) || !details)
        return false;
    gtk_label_set_markup(GTK_LABEL(label), ExplanationMarkup(OVCrashReportText(OVAboutBuildVersionText())).c_str());
    // Text and wrapping are set before the measuring below, since both decide the height.
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_NONE);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    // The explanation gets the height it needs; what stands below it moves down.
    const COVRect frame = FrameOf(view, label);
    int minimum = 0, natural = 0;
    gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, int(frame.width), &minimum, &natural, nullptr, nullptr);
    // For a label of height 40 whose text needs 61, extra is 21 and everything moves by 29, the 8
    // being added space. A text that fits leaves the template's layout alone.
    const double extra = std::ceil(double(natural)) - frame.height;
    if (extra > 0) {
        const double grow = extra + 8;
        for (GtkWidget* control : Controls(view)) {
            COVRect f = FrameOf(view, control);
            // The border comes from the copy of the label's frame taken before the loop, so
            // growing the label here does not shift it. A control that starts up to 1 above the
            // label's bottom still counts as below.
            if (control == label)
                f.height += grow;
            else if (f.y >= frame.Bottom() - 1)
                f.y += grow;
            else
                continue;
            SetFrame(view, control, f);
        }
        COVSize base = BaseSize(view);
        base.height += grow;
        SetBaseSize(view, base);
    }
    gtk_editable_set_text(GTK_EDITABLE(email), StoredEmail().c_str());
    // Shown for reading only: sending and saving use m_sDetails itself, not the text in this view.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(details), m_sDetails.c_str(), -1);
    gtk_text_view_set_monospace(details, TRUE);
    gtk_text_view_set_editable(details, FALSE);
    if (GtkWindow* window = Window())
        gtk_window_set_focus(window, email);
    return true;
}

std::string OVCrashReportDialog::Email() const
{
    GtkWidget* email = Control("IDC_CRASH_REPORT_EMAIL");
    return email && GTK_IS_EDITABLE(email) ? gtk_editable_get_text(GTK_EDITABLE(email)) : "";
}

std::string OVCrashReportDialog::Description() const
{
    return TextOf(Control("IDC_CRASH_REPORT_DESCRIPTION"));
}

bool OVCrashReportDialog::DialogOK()
{
    // The send works on its own copies of these texts, so it does not need the dialog any more.
    OVCrashReporter::SendEmailDescriptionDetails(Email(), Description(), m_sDetails);
    return true;
}

void OVCrashReportDialog::DialogCancel()
{
    // The record stays in crash/: nothing is lost by not sending it.
}

void OVCrashReportDialog::DialogCommand(const std::string& id, GtkWidget*)
{
    // Saving neither sends the report nor closes the dialog here, so the user can still send it
    // afterwards.
    if (id == "IDC_CRASH_REPORT_SAVE")
        OVCrashReporter::SaveReport(Window(), Email(), Description(), m_sDetails);
}

bool OVCrashReporter::LaunchCrashToAsk()
{
    // A diagnostic launch and the server without windows do not ask, as a question there could
    // wait for an answer nobody gives.
    return !OVIsDiagnosticLaunch() && !OVHeadlessMcpServer() && OVLaunchCrashRecorded();
}

bool OVCrashReporter::AskEarlyIfLaunchCrashed(GtkApplication* app, std::function<void()> goOn)
{
    // False means goOn has already run. True means the question is open and goOn runs from its
    // answer, after this method has returned.
    if (!LaunchCrashToAsk()) {
        goOn();
        return false;
    }
    // Until the answer the application has no window: it must not end meanwhile.
    g_application_hold(G_APPLICATION(app));
    // The launch goes on before the hold is released, so the application has the chance to open
    // its window first. Releasing first could end it.
    auto finish = [app, goOn = std::move(goOn)] {
        goOn();
        g_application_release(G_APPLICATION(app));
    };
    constexpr int kSend = GTK_RESPONSE_ACCEPT;
    // Not localized: the string table is not loaded yet.
    GtkWindow* question = ShowAlert(nullptr, OVLaunchCrashMessage, OVCrashReportWhatItHolds,
                                    {{"Don\u2019t Send", GTK_RESPONSE_REJECT}, {"Send", kSend}}, kSend,
                                    [finish](int response) {
        // Taken and kept in crash/ (or put back) whatever the answer: it is never off the disk.
        std::optional<COVTakenCrashRecord> taken = OVCrashTakeAndKeep(OVCrashRecordPath());
        // The launch goes on at once; a send runs in the background.
        finish();
        // Closing the question counts as not sending, since only kSend passes. Without a record
        // there is nothing to send.
        if (!taken || response != kSend)
            return;
        // The question has no address field, so the address of an earlier send is used, or an
        // empty one. It and the base address are read here on the main thread, before the send's
        // own thread starts.
        const std::string email = StoredEmail();
        const std::string base = OVCrashReportBase();
        StartSend([record = taken->text, email, base] {
            std::string error = OVSendCrashReport(base.c_str(), email, OVLaunchCrashDescription, record, false);
            // This part runs on the main loop, where windows may be opened. Success is silent.
            return [record, error = std::move(error)] {
                if (error.empty())
                    return;
                std::fprintf(stderr, "Orvane: %s %s\n", OVCrashReportNotSent, error.c_str());
                ShowAlert(nullptr, OVLocalized(OVCrashReportNotSent), error, {{OVLocalized("OK"), GTK_RESPONSE_OK}},
                          GTK_RESPONSE_OK, nullptr);
                // Not sent: the dialog offers it once the first window is up.
                OfferAfterLaunch(record);
            };
        });
    }, GTK_MESSAGE_QUESTION);
    gtk_window_set_application(question, app);
    return true;
}

void OVCrashReporter::Start()
{
    if (g_started)
        return;
    // Set before anything else, so a send that fails from now on offers its details directly.
    // Later calls return above and take no record again.
    g_started = true;
    std::optional<COVTakenCrashRecord> taken = OVCrashPostLaunchTake();
    // The exchange empties PendingDetails as it takes the text, so the details are offered once.
    if (!taken && PendingDetails()) {
        // A send from the question at the start failed before the first window: offered now.
        PostMain([text = std::exchange(PendingDetails(), std::nullopt)] { AskToSendDetails(*text); });
        return;
    }
    if (!taken)
        return;
    // The editor for agents shows no window: it says where the record is kept.
    if (OVHeadlessMcpServer()) {
        std::fprintf(stderr, "Orvane: the previous run crashed; its record is kept at %s\n", taken->keptPath.c_str());
        return;
    }
    // Posted rather than called, so the dialog opens from the main loop after Start has returned.
    PostMain([text = std::move(taken->text)] { AskToSendDetails(text); });
}

std::shared_ptr<OVCrashReportDialog> OVCrashReporter::DialogWithDetails(const std::string& details)
{
    // Null when the template cannot be loaded or lacks a needed control; callers must check it.
    auto dialog = OVDialogController::Make<OVCrashReportDialog>("IDD_CRASH_REPORT", details);
    if (!dialog || !dialog->InitWithDetails())
        return nullptr;
    return dialog;
}

void OVCrashReporter::AskToSendDetails(const std::string& details)
{
    if (auto dialog = DialogWithDetails(details)) {
        // The completion has nothing to do, since DialogOK has already started the send.
        dialog->ShowDialogWithCompletion([](bool) {});
        NoteOpen(dialog->Window());
        return;
    }
    // The alert has no fields, so a send from it uses the stored address and an empty description.
    ShowAlert(nullptr, OVLocalized(OVLaterCrashMessage), OVLocalized(OVCrashReportWhatItHolds),
              {{OVLocalized("Don\u2019t Send"), GTK_RESPONSE_REJECT}, {OVLocalized("Send"), GTK_RESPONSE_ACCEPT}},
              GTK_RESPONSE_ACCEPT, [details](int response) {
                  if (response == GTK_RESPONSE_ACCEPT)
                      SendEmailDescriptionDetails(StoredEmail(), "", details);
              }, GTK_MESSAGE_QUESTION);
}

void OVCrashReporter::SendEmailDescriptionDetails(const std::string& email, const std::string& description,
                                                   const std::string& details)
{
    // Stored before the send, so the address is kept even when the send fails. An empty address
    // replaces an older one.
    OVUserDefaults::Standard().SetString(kEmailKey, email);
    const std::string base = OVCrashReportBase();
    StartSend([base, email, description, details] {
        std::string error = OVSendCrashReport(base.c_str(), email, description, details, false);
        // The texts travel on with the result, so that after a failure the same report can still
        // be saved to a file.
        return [error = std::move(error), email, description, details] {
            if (!error.empty())
                ShowSendFailure(error, email, description, details);
            if (SentListener())
                SentListener()(error);
        };
    });
}

void OVCrashReporter::JoinSends()
{
    std::vector<std::thread> sends;
    {
        std::lock_guard lock(SendsLock());
        // The list is emptied under the lock and the threads are joined outside it, so a long wait
        // does not block other users of the list. Work that a joined send has posted then finds no
        // entry and skips its own join.
        sends = std::move(Sends());
    }
    for (std::thread& send : sends)
        if (send.joinable())
            send.join();
}

void OVCrashReporter::SaveReport(GtkWindow* parent, const std::string& email, const std::string& description,
                                 const std::string& details)
{
    // With a test path set, the save happens before this method returns and no chooser opens.
    if (SavePathForTests()) {
        SaveTo(SavePathForTests()(), parent, email, description, details);
        return;
    }
    // A native chooser is not a widget and no window owns it: the reference made here keeps it
    // until the response handler gives it up.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Save Report").c_str(), parent,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "Orvane crash report.txt");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Holds a reference to the parent and copies of the texts, since the response comes after
    // SaveReport has returned and the dialog may be closed by then.
    struct CState {
        GObjectPtr<GtkWindow> parent;
        std::string email, description, details;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
                              auto* state = static_cast<CState*>(data);
                              // Any other response, such as Cancel, writes nothing.
                              if (response == GTK_RESPONSE_ACCEPT) {
                                  GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
                                  GFreePtr<char> path(file ? g_file_get_path(file.Get()) : nullptr);
                                  SaveTo(path ? path.Get() : "", state->parent.Get(), state->email, state->description,
                                         state->details);
                              }
                              // Must come last: the state belongs to this signal connection and
                              // can be deleted once the chooser goes.
                              g_object_unref(self);
                          }),
                          new CState {parent ? GObjectPtr<GtkWindow>::Ref(parent) : GObjectPtr<GtkWindow>(), email,
                                      description, details},
                          [](gpointer data, GClosure*) { delete static_cast<CState*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void OVCrashReporter::NewLaunchForTests()
{
    // All three are reset together, so the next Start acts like the first of a new process.
    g_started = false;
    PendingDetails().reset();
    OVCrashPostLaunchResetForTests();
}

GtkWindow* OVCrashReporter::OpenWindowForTests()
{
    return OpenWindow();
}

void OVCrashReporter::SetSavePathForTests(std::function<std::string()> path)
{
    SavePathForTests() = std::move(path);
}

void OVCrashReporter::SetSentListenerForTests(std::function<void(const std::string&)> listener)
{
    SentListener() = std::move(listener);
}

}  // namespace ov::gtk
