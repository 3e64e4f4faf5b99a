#include "app/mcp/mcp_documents.h"

#include "app/documents/edit_temp.h"
#include "app/documents/encodings.h"
#include "app/documents/pending/stand_ins.h"
#include "app/mcp/mcp_modes.h"
#include "app/mcp/tool_errors.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

// Fills every slot of the tool table at first, so a call made before the toolkit sets its bodies
// gets an error result instead of invoking an empty std::function, which would throw.
api::McpResultCpp NoWindows(const api::McpRequest&, const std::shared_ptr<COVDocument>&, OVMacroHost&)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_ToolErrorViewIsNull);
    return result;
}

// A test's home folder in place of HOME (set: used, even when none).
bool g_bHomeForTest = false;
// Read only while g_bHomeForTest is true; then an empty value means that no home folder is known,
// not that HOME should be used.
std::optional<std::string> g_homeForTest;

// A home folder only when absolute: a relative one would land against the working folder.
std::optional<std::string> Absolute(const char* folder)
{
    // An unset HOME arrives here as null and an empty one as "", and both give none.
    return folder && folder[0] == '/' ? std::optional<std::string>(folder) : std::nullopt;
}

// The home folder of "~" (HOME) or of "~name" (the user database); none when unknown or
// not absolute.
std::optional<std::string> HomeOf(const std::string& user)
{
    if (user.empty())
        return Absolute(g_bHomeForTest ? (g_homeForTest ? g_homeForTest->c_str() : nullptr) : std::getenv("HOME"));
    // sysconf gives -1 when the system names no limit; the loop then starts at 16384 and doubles,
    // which allows seven tries up to 1048576.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // The entry's strings may need more than the hint: the buffer grows on ERANGE, to 1 MiB.
    for (size_t size = hint > 0 ? size_t(hint) : 16384; size <= (size_t(1) << 20); size *= 2) {
        std::vector<char> buffer(size);
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int status = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (status == ERANGE)
            continue;
        // An unknown user is not an error to getpwnam_r: it returns 0 and leaves found null, so
        // both have to be checked.
        if (status != 0 || !found)
            return std::nullopt;
        // pw_dir points into buffer, so the folder is copied into a string before the buffer goes
        // out of scope.
        return Absolute(found->pw_dir);
    }
    return std::nullopt;
}

// A string-table text, else its English form.
std::string Text(std::string text, const char* english)
{
    return text.empty() ? std::string(english) : text;
}

}  // namespace

COVMcpDocumentTools& OVMcpDocumentTools()
{
    static COVMcpDocumentTools tools {NoWindows, NoWindows, NoWindows, NoWindows, NoWindows};
    return tools;
}

void OVMcpSetHomeForTest(std::optional<std::string> home)
{
    g_bHomeForTest = true;
    g_homeForTest = std::move(home);
}

void OVMcpClearHomeForTest()
{
    g_bHomeForTest = false;
    g_homeForTest.reset();
}

bool OVMcpHomeForTest(std::optional<std::string>& home)
{
    // Written even when the result is false, so a caller has to look at the result to tell "no
    // test folder set" from "a test set none".
    home = g_homeForTest;
    return g_bHomeForTest;
}

std::optional<std::string> OVMcpIsoTime(int64_t secondsSince1970)
{
    const std::time_t seconds = std::time_t(secondsSince1970);
    std::tm parts {};
    // The cast back catches a time_t too narrow for the value, and tm_year counts from 1900, hence
    // the additions.
    if (int64_t(seconds) != secondsSince1970 || !::gmtime_r(&seconds, &parts) || parts.tm_year + 1900 > 9999 ||
        parts.tm_year + 1900 < 0)
        return std::nullopt;
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    // Four year digits make exactly 20 characters, as in 1970-01-01T00:00:00Z for 0. A year
    // written with fewer digits gives a shorter text and so none.
    if (n != 20)
        return std::nullopt;
    return std::string(text, n);
}

std::optional<std::string> OVMcpLastWriteTime(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link reports the time of its target.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return OVMcpIsoTime(int64_t(info.st_mtim.tv_sec));
}

std::string OVMcpEncodingText(uint32_t codePage, bool signature)
{
    const std::string title = OVEncodingTitle(codePage);
    if (title.empty())
        return {};
    return title + " " + (signature ? Text(OVResourceString(1208), "with signature")
                                    : Text(OVResourceString(1209), "without signature"));
}

std::optional<std::string> OVMcpStandardPath(const std::string& path)
{
    std::string expanded = path;
    if (!expanded.empty() && expanded[0] == '~') {
        // For "~ann/notes" slash is 4 and the user is "ann"; for "~/notes" or a lone "~" the user
        // is empty, which selects HOME.
        const size_t slash = expanded.find('/');
        const std::string user = expanded.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::optional<std::string> home = HomeOf(user);
        if (!home)
            return std::nullopt;
        expanded = *home + (slash == std::string::npos ? std::string() : expanded.substr(slash));
    }
    std::filesystem::path p(expanded);
    std::error_code error;
    if (p.is_relative())
        p = std::filesystem::current_path(error) / p;
    // Works on the text alone without reading the disk: "/a//b/../c/" becomes "/a/c/", and the
    // loop below takes off the last slash but keeps a lone "/". A ".." after a symbolic link
    // removes the link's name rather than following it.
    std::string standard = p.lexically_normal().string();
    while (standard.size() > 1 && standard.back() == '/')
        standard.pop_back();
    return standard;
}

std::optional<std::string> OVMcpSaveTarget(const std::string& given, std::u16string& detail)
{
    if (given.empty() || (given[0] != '/' && given[0] != '~')) {
        detail = u"the path is not absolute";
        return std::nullopt;
    }
    // A std::string can carry a NUL, but system calls stop at it and would use a shorter path than
    // the one given.
    if (given.find('\0') != std::string::npos) {
        detail = u"the path is not a file path";
        return std::nullopt;
    }
    std::optional<std::string> standard = OVMcpStandardPath(given);
    // After the checks above, an unknown home folder is the only way left to get none, so this
    // detail fits every such case.
    if (!standard)
        detail = u"the home folder is not known";
    return standard;
}

bool OVMcpDocumentModified(const COVDocument& document)
{
    return document.IsEdited() || (OVMcpInLargeFileView(document) && OVLargeFileViewEdited(document.Id()));
}

api::GetDocumentInfoResultCpp OVMcpDocumentInfo(const COVDocument& document, bool active)
{
    api::GetDocumentInfoResultCpp info;
    const bool hasFile = !document.Path().empty();
    // Set apart from kind: a document with both a path and a temp ID is reported as File and still
    // has this flag.
    info.is_temp_doc = document.EditTempId() != 0;
    // A document of find-in-files results is no file's text, even when it has a file.
    if (hasFile && !document.GrepTitle()) {
        info.kind = api::DocumentKindCpp::File;
        info.filepath = {true, document.Path()};
    } else {
        info.kind = api::DocumentKindCpp::Temp;
        if (info.is_temp_doc)
            info.filepath = {true, U16ToUtf8(OVPathForEditTempID(document.EditTempId()))};
    }
    info.title = {true, document.MacroTitle()};
    info.is_modified = OVMcpDocumentModified(document);
    // Set before the fields below that read it: indexing, the large-file flag and the source of
    // the cell mode.
    info.is_fast_view = OVMcpInLargeFileView(document);
    info.indexing = info.is_fast_view && OVLargeFileViewIndexing(document.Id());
    info.is_large_file = info.is_fast_view || document.PortionOpened() || document.DiskMode();
    info.is_active_document = active;
    info.encoding = OVMcpEncodingText(document.CodePage(), document.Signature());
    info.config_name = document.ConfigurationName();
    const CBasicDoc* core = document.CoreDocument();
    if (core) {
        info.is_read_only = (core->m_bReadOnly & 1) != 0;
        info.is_hex = document.CodePage() == 65540;
        info.is_binary = document.CodePage() == 65539;
    }
    const uint8_t mode = OVMcpCsvModeOfDocument(document);
    info.csv_info.mode = U16ToUtf8(OVMcpCsvModeKeyword(mode));
    info.csv_info.is_cell_mode = info.is_fast_view ? OVLargeFileViewCellMode(document.Id())
                                                   : core && core->m_bCsvCellMode != 0;
    if (mode >= 1 && size_t(mode) <= g_SVArray.size()) {
        // Modes count from 1, so mode 2 reads g_SVArray[1]; mode 0 or one past the array leaves
        // the delimiter unset.
        const CSV& record = g_SVArray[mode - 1];
        info.csv_info.delimiter = U16ToUtf8(std::u16string_view(record.m_szDelimiter, size_t(record.m_nDelimiterLen)));
    }
    // Depends on the path, not on kind, so find-in-files results that have a file report its size
    // and time too.
    if (hasFile) {
        info.file_size = {true, int64_t(document.BytesTotal())};
        const std::optional<std::string> time = OVMcpLastWriteTime(document.Path());
        info.last_write_time = {time.has_value(), time.value_or(std::string())};
    }
    return info;
}
