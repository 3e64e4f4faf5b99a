#pragma once
// The crash report questions and dialog. After a crash during start the next start asks at
// once, in `startup` before the core start is joined, and the launch goes on from the answer
// (no nested loop): Send sends the record (a failure writes it back, so the dialog offers it
// again after launch, and says so), Don't Send keeps it in crash/. After a later crash the
// first window's post-launch start offers the record in the crash report dialog
// ("IDD_CRASH_REPORT"): the explanation, an e-mail address, a description, the details, and
// Send (off the main thread), Save Report… (a file the user picks, mode 0600) and Cancel. A
// send that fails says "The report cannot be sent." with the service library's error and
// offers Save Report…. The record always stays in crash/ until ten newer ones push it out.
//
// The system's diagnostic reports of the other platform (crash and hang payloads) have no
// counterpart here: no subscriber of such payloads is built.

#include "app/dialogs/gtk/dialog_controller.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace ov::gtk {

/// The dialog of one report; it keeps itself alive while it is shown (the dialog framework's
/// shown set) and is dropped after Send or Cancel.
class OVCrashReportDialog : public OVDialogController {
public:
    explicit OVCrashReportDialog(std::string details) : m_sDetails(std::move(details)) {}
    /// initWithDetails: fills the dialog built from its template; false when a control is missing.
    bool InitWithDetails();
    /// Send: takes the address and the description and sends in the background.
    bool DialogOK() override;
    void DialogCancel() override;
    /// Save Report…: the file chooser, then the report written to the file picked.
    void DialogCommand(const std::string& id, GtkWidget* sender) override;

    std::string Email() const;
    std::string Description() const;
    const std::string& Details() const { return m_sDetails; }

private:
    std::string m_sDetails;
};

class OVCrashReporter {
public:
    /// Whether the start must ask about a crash during the last start (not on a diagnostic run).
    static bool LaunchCrashToAsk();
    /// Asks about a crash during the last start when there was one, and calls goOn once the
    /// answer is handled (at once when there is nothing to ask). Whether it asked.
    static bool AskEarlyIfLaunchCrashed(GtkApplication* app, std::function<void()> goOn);
    /// The post-launch start, once per process: the phase flag, the previous run's record
    /// taken and kept, and offered in the dialog on the main loop.
    static void Start();
    /// Offers details in a new crash report dialog, or in an alert when there is no template.
    static void AskToSendDetails(const std::string& details);
    /// A new crash report dialog with details, not shown (null without its template).
    static std::shared_ptr<OVCrashReportDialog> DialogWithDetails(const std::string& details);
    /// Stores the address under "OVCrashReportEmail" and sends in the background; a failure
    /// says so and offers Save Report….
    static void SendEmailDescriptionDetails(const std::string& email, const std::string& description,
                                            const std::string& details);
    /// Waits for the sends still running (the application's shutdown: none outlives it).
    static void JoinSends();
    /// Asks for a file (over parent) and saves the report there; a failure says so.
    static void SaveReport(GtkWindow* parent, const std::string& email, const std::string& description,
                           const std::string& details);

    /// The next first window mapped offers the record of a crash again, as at a new launch
    /// (tests that start the application more than once in one process).
    static void NewLaunchForTests();
    /// The question, alert or dialog window shown last and still open (tests), or null.
    static GtkWindow* OpenWindowForTests();
    /// Answers the path of Save Report… instead of the file chooser (nothing: the chooser).
    static void SetSavePathForTests(std::function<std::string()> path);
    /// Called with the error text after each send from the dialog (tests); nothing: none.
    static void SetSentListenerForTests(std::function<void(const std::string& error)> listener);
};

}  // namespace ov::gtk
