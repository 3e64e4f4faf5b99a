/*
 * Builds the texts of a crash report and delivers it by sending it through the service client or
 * writing it to a file. Sending converts the texts to a parameter record and makes a blocking
 * call. Saving a report and writing a record back both end in ReplaceFile, which prepares a
 * replacement, fills it and then commits it. Results are reported as text, where an empty string
 * means success. The one state kept between calls is the address set for tests.
 */
#include "app/shell/crash/crash_report.h"

#include "app/shell/crash/crash_reporter.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "services/ffi/strings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORVANE_CRASH_REPORT_BASE
#define ORVANE_CRASH_REPORT_BASE ""
#endif
#ifndef ORVANE_DOWNLOADS_URL
#define ORVANE_DOWNLOADS_URL ""
#endif

namespace {

// The static lives inside the function so that it is built on first use, and both the getter and
// the setter reach the same object through the reference.
std::optional<std::string>& BaseForTests()
{
    static std::optional<std::string> base;
    return base;
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not expanded again. The searched text must not be empty, because an empty
    // one is found at every position and the loop would not end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string StatusText(ov::HRESULT status)
{
    // A status that carries no positive errno is described as a general input/output error, so the
    // caller still gets words and not an empty string, which would mean success.
    const int number = ov::ErrnoFromStatus(status);
    return std::strerror(number > 0 ? number : EIO);
}

// Writes bytes to path through a safe replacement with mode 0600; the error in words.
std::string ReplaceFile(const std::string& path, std::string_view bytes)
{
    ov::CSafeReplace replace;
    const std::u16string target = ov::posix::PathFromUtf8(path);
    if (const ov::HRESULT status = replace.Begin(target.c_str()); ov::Failed(status))
        return StatusText(status);
    if (replace.Form() != ov::CSafeReplace::EForm::Rename) {
        // The copy would pass through a temporary folder: the details hold document memory.
        replace.Abort();
        return OVLocalized("The file cannot be replaced in place; choose another name or folder.");
    }
    // Private before the first byte: the details hold document memory.
    if (const ov::HRESULT status = replace.SetMode(0600); ov::Failed(status)) {
        replace.Abort();
        return OVLocalized("The report cannot be made private:") + " " + StatusText(status);
    }
    // Cleared so that a failed write which sets no errno is not explained by a leftover value from
    // an earlier call; zero then falls back to EIO below.
    errno = 0;
    if (!ov::WriteAllTo(replace.TempFd(), bytes)) {
        // The reason is copied before Abort, whose own system calls could change errno.
        const std::string reason = std::strerror(errno ? errno : EIO);
        replace.Abort();
        return reason;
    }
    if (const ov::HRESULT status = replace.Commit(); ov::Failed(status))
        return StatusText(status);
    return {};
}

}  // namespace

std::string OVCrashReportBase()
{
    // An address set to an empty string still counts as set; the build setting is used when the
    // optional holds nothing.
    return BaseForTests().value_or(ORVANE_CRASH_REPORT_BASE);
}

void OVCrashReportSetBaseForTests(std::optional<std::string> base)
{
    BaseForTests() = std::move(base);
}

std::unique_ptr<api::ResultAPI> OVNewApi(const char* base)
{
    return api::new_api_(base ? base : "", std::string());
}

api::CrashReportParams OVCrashReportParams(std::string_view email, std::string_view description,
                                           std::string_view details, bool dryRun)
{
    api::CrashReportParams params;
    params.email = api::string_from_utf8_lossy(email);
    params.description = api::string_from_utf8_lossy(description);
    params.details = api::string_from_utf8_lossy(details);
    params.dry_run = dryRun;
    return params;
}

std::string OVSendCrashReport(const char* base, std::string_view email, std::string_view description,
                              std::string_view details, bool dryRun)
{
    std::unique_ptr<api::ResultAPI> client = OVNewApi(base);
    if (!client)
        return OVLocalized("The crash report service could not be reached.");
    // Three failures are told apart here and above: no result object, a result holding an error,
    // and a result holding a null client. Error text exists in the second case alone, so
    // err_to_string is called just there.
    if (!client->has_value() || !client->value())
        return client->has_value() ? OVLocalized("The crash report service could not be reached.") : client->err_to_string();
    std::unique_ptr<api::ResultEmptyResponse> sent =
        client->value()->crash_report(OVCrashReportParams(email, description, details, dryRun));
    if (!sent)
        return OVLocalized("The crash report service did not answer.");
    return sent->has_value() ? std::string() : sent->err_to_string();
}

COVCrashReportText OVCrashReportText(std::string_view version, std::optional<std::string> downloads)
{
    std::string body = OVResourceString(28724);
    if (body.empty())
        body = "You are using version {}. Please check the <a>downloads page</a> to see if there is a newer version "
               "that may have fixed this issue. If this is a recent version, please help us fix it by providing "
               "detailed information about what happened before the crash.";
    // The version goes in before the tags are searched for, because the replacement changes the
    // length and would make earlier offsets wrong.
    body = ReplaceAll(body, "{}", version.empty() ? "?" : version);
    COVCrashReportText text;
    text.before = OVLocalized(OVLaterCrashMessage) + "\n";
    text.linkURL = downloads.value_or(ORVANE_DOWNLOADS_URL);
    const size_t open = body.find("<a>");
    // The closing tag is searched for behind the opening one, so a stray "</a>" before it is
    // ignored. For "see <a>page</a> now", open is 4 and close is 11: the link is the 4 characters
    // from 7, and the rest starts at 15.
    const size_t close = open == std::string::npos ? std::string::npos : body.find("</a>", open + 3);
    if (close == std::string::npos) {
        text.before += body;  // no link: the text as it is, tags included
    } else if (text.linkURL.empty()) {
        // No downloads page is set: the words stay, the tags go.
        text.before += body.substr(0, open) + body.substr(open + 3, close - open - 3) + body.substr(close + 4);
    } else {
        text.before += body.substr(0, open);
        text.link = body.substr(open + 3, close - open - 3);
        text.after = body.substr(close + 4);
    }
    // Appended and not assigned, since after may already hold the words behind the link. In the
    // branches without a link it holds just this note, so before, link and after joined in order
    // give the whole text in each case.
    text.after += "\n\n" + OVLocalized("The technical details include a small part of Orvane's memory at the time of "
                                       "the crash, which may hold a few characters of your documents.");
    return text;
}

std::string OVCrashReportFileText(std::string_view email, std::string_view description, std::string_view details)
{
    std::string text = "Email: " + std::string(email) + "\n\nDescription:\n" + std::string(description);
    // With an empty description the text already ends with the heading's line break, so none is
    // added; the same holds for the details.
    if (!text.ends_with('\n'))
        text += '\n';
    text += "\nDetails:\n" + std::string(details);
    if (!text.ends_with('\n'))
        text += '\n';
    return text;
}

std::string OVSaveCrashReport(const std::string& path, std::string_view email, std::string_view description,
                              std::string_view details)
{
    if (path.empty())
        return OVLocalized("No file was chosen.");
    return ReplaceFile(path, OVCrashReportFileText(email, description, details));
}

bool OVCrashWriteRecordBack(const std::string& text)
{
    const std::string path = OVCrashRecordPath();
    if (path.empty())
        return false;
    std::error_code ec;
    // The error code is not examined: if the folder cannot be made, the replacement below fails
    // and gives false. ReplaceFile puts text in place of a record already at path, it does not
    // append.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return ReplaceFile(path, text).empty();
}
