#pragma once
// A crash report as the user is asked about it, without the toolkit: the texts of the question
// and of the report dialog, sending a report through the service library's crash-report
// client, saving it to a file the user chose, and keeping a taken record in crash/.
//
// The support service's address is the build setting ORVANE_CRASH_REPORT_BASE, empty by
// default: a send then fails with the service library's error, which the caller shows. The
// details hold a few bytes of the editor's memory: nothing is written to a shared or
// temporary folder, and a saved report is made with mode 0600.

#include "services/ffi/crash_report.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// The support service's address (the build setting, or the one tests set).
std::string OVCrashReportBase();
/// Replaces the support service's address (nothing: the build setting again).
void OVCrashReportSetBaseForTests(std::optional<std::string> base);

/// A new client of the support service at base (`api::new_api_` with an empty second text).
std::unique_ptr<api::ResultAPI> OVNewApi(const char* base);
/// The record a report is sent as. Each text goes as UTF-8 with U+FFFD in place of a byte that
/// is not (a path in the details, say), so that the rest of the user's words is kept.
api::CrashReportParams OVCrashReportParams(std::string_view email, std::string_view description,
                                           std::string_view details, bool dryRun);
/// Sends one report synchronously (the record of OVCrashReportParams); the service library's
/// error text, empty on success.
std::string OVSendCrashReport(const char* base, std::string_view email, std::string_view description,
                              std::string_view details, bool dryRun);

/// The question after a crash during start (not localized: the string table is not loaded).
inline constexpr const char* OVLaunchCrashMessage = "Orvane quit unexpectedly while it was starting.";
/// The question after a later crash, and the first line of the dialog's explanation.
inline constexpr const char* OVLaterCrashMessage = "Orvane quit unexpectedly or stopped responding last time.";
/// What a report holds, said in both questions.
inline constexpr const char* OVCrashReportWhatItHolds =
    "Send a report to Tarnwell to help fix the problem? It has the places in Orvane where it happened, the versions "
    "of Orvane and of the system, and a small part of Orvane's memory at that moment, which may hold a few characters "
    "of your documents.";
/// The description a report sent from the question at the start carries.
inline constexpr const char* OVLaunchCrashDescription = "(sent from the alert at the start of Orvane, before it loaded)";
/// The failure of a send, and of a save.
inline constexpr const char* OVCrashReportNotSent = "The report cannot be sent.";
inline constexpr const char* OVCrashReportNotSaved = "The report cannot be saved.";

/// The dialog's explanation: the text before the link, the link's text (empty: no link) and
/// the text after it.
struct COVCrashReportText {
    std::string before;
    std::string link;
    std::string after;
    std::string linkURL;  ///< the downloads page
};
/// The explanation for version: the localized first line, string 28724 (or the built-in text)
/// with the version in place of "{}", and the note on memory. A "<a>" followed later by "</a>"
/// becomes the link only when the downloads page is set; otherwise the tags are taken out and
/// the text kept. downloads: the page, or nothing for the build setting.
COVCrashReportText OVCrashReportText(std::string_view version, std::optional<std::string> downloads = std::nullopt);

/// The text of a saved report: the address, the description and the details.
std::string OVCrashReportFileText(std::string_view email, std::string_view description, std::string_view details);
/// Writes the report to path through a safe replacement, mode 0600; the error in words, empty
/// when saved. A target whose replacement would pass through another folder is refused.
std::string OVSaveCrashReport(const std::string& path, std::string_view email, std::string_view description,
                              std::string_view details);

/// Writes text back as the record file (atomically, mode 0600), so that the post-launch
/// start offers it again; false when it could not.
bool OVCrashWriteRecordBack(const std::string& text);
