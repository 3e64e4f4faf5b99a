#pragma once
// Reset All Settings ("ID_RESET_ALL", `resetAllSettings:`): the two questions, the close of
// every document with its usual review, the reset of the settings folder and the user
// defaults, and the relaunch; the toolkit side asks and closes.

#include <functional>
#include <string>

/// What the reset asks of the application.
class IOVResetHost {
public:
    virtual ~IOVResetHost() = default;
    /// Asks question with "Yes" and "No"; done(true) for "Yes".
    virtual void AskYesNo(const std::string& question, std::function<void(bool yes)> done) = 0;
    /// Asks question with the buttons restart (the first, the default) and "Cancel";
    /// done(true) for the first.
    virtual void AskRestart(const std::string& question, const std::string& restart,
                            std::function<void(bool restart)> done) = 0;
    /// Closes every document with its usual questions; done(true) when all were closed.
    virtual void CloseAllDocuments(std::function<void(bool allClosed)> done) = 0;
    /// Resets the settings (OVResetSettings with the settings folder and the user defaults).
    virtual void ResetSettings() = 0;
    /// Starts a new instance once this one has ended, and ends this one.
    virtual void Relaunch() = 0;
};

/// The reset's texts: string-table entries 974, 332 and 971 when not empty, else these.
std::string OVResetQuestion();
std::string OVRestartQuestion();
std::string OVRestartNowTitle();

/// Runs the reset: "Yes" to the first question, every document closed and "Restart Now" to
/// the second lead to the reset and the relaunch; anything else ends it with nothing changed.
void OVRunResetAllSettings(IOVResetHost& host);

/// The reset for the process: OVResetSettings of OVSettingsFolder() and the application's
/// user-defaults domain.
bool OVResetAllSettingsNow();
