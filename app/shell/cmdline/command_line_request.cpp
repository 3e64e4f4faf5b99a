/*
 * Turns parsed switches into an ordered list of steps for the running editor, each a URL or a file
 * path. OVRunCommandLineRequest reads the working folder, parses, has CComposer build the request
 * and flattens its items into an argument vector. CComposer makes the file paths absolute first,
 * then picks one route: find in files, a workspace, or opening, closing and new documents. Its
 * steps add items to one shared request and answer an error text, where empty means success; a
 * failure clears the items gathered so far. Some checks also create empty files on disk, so their
 * order matters.
 */
#include "app/shell/cmdline/command_line_request.h"

#include "app/shell/strings.h"
#include "core/runtime/platform/path_reach.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using CArgs = CCommandLineArgs;

constexpr std::string_view Scheme = "orvane-cmdline://";

// Joins without resolving "..", links or doubled slashes: "a.txt" under "/home/u" gives
// "/home/u/a.txt", and under "/" gives "/a.txt". An empty path stays empty, so WhyNotThere can
// still report the empty name instead of finding the working folder.
std::string Absolute(const std::string& path, const std::string& workingFolder)
{
    if (path.empty() || path.front() == '/')
        return path;
    if (workingFolder.empty() || workingFolder.back() == '/')
        return workingFolder + path;
    return workingFolder + "/" + path;
}

// Why what (a file, the workspace file ...) at path cannot be found, in words; empty when
// something is there. A path that cannot be followed (a link to nothing, a loop of links, a
// name too long, a folder that cannot be searched) says so instead of "does not exist".
std::string WhyNotThere(const std::string& what, const std::string& path)
{
    if (path.empty())
        return what + " has an empty name.";
    const ov::CPathReach reach = ov::ReachPath(path.c_str());
    switch (reach.state) {
    case ov::EPathReach::There:
        return {};
    case ov::EPathReach::DanglingLink:
        return what + " \"" + path + "\" is a symbolic link to something that does not exist.";
    case ov::EPathReach::Missing:
        return what + " \"" + path + "\" does not exist.";
    // Leaves the switch for the return below, the one message that needs the error number kept in
    // reach.
    case ov::EPathReach::Unreachable:
        break;
    }
    return what + " \"" + path + "\" cannot be reached: " + std::strerror(reach.error) + ".";
}

bool IsFolder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // counts as no folder.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates an empty file unless something exists at path; answers the failure, else empty.
std::string CreateEmptyIfMissing(const std::string& path)
{
    // O_EXCL makes the test and the creation one step, so a file that appears meanwhile is never
    // truncated. It also refuses a symbolic link as the last component, even one that leads
    // nowhere. The umask narrows the 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // Whatever holds the name counts as success here, a folder or a dangling link included;
    // CheckFile therefore looks at the path again afterwards.
    if (errno == EEXIST)
        return {};
    return "\"" + path + "\" cannot be created: " + std::strerror(errno);
}

// The key that orders names as the file manager does; a name that is not UTF-8 is keyed by
// its valid form (the raw bytes then decide between equal keys).
std::string CollateKey(const std::string& name)
{
    // Both GLib calls return new strings that are released with g_free. The valid copy ends in a
    // null byte, which is why the key can be made with length -1.
    gchar* valid = g_utf8_make_valid(name.data(), gssize(name.size()));
    gchar* key = g_utf8_collate_key_for_filename(valid, -1);
    std::string result = key ? key : "";
    g_free(key);
    g_free(valid);
    return result;
}

// Appends to out depth first. Files and folders are sorted together, and a folder's contents take
// the place of its name: "b.txt" beside a folder "a" holding "x.txt" gives "a/x.txt", then
// "b.txt".
void CollectFiles(const fs::path& folder, std::vector<std::string>& out)
{
    struct CEntry {
        std::string key, name;
        bool folder;
    };
    std::vector<CEntry> entries;
    std::error_code ec;
    // The error_code forms report a failure in ec instead of throwing. An error ends the loop, and
    // the entries read until then are still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        std::error_code statError;
        // The entry's own type is asked first, without following links, so a link to a folder is
        // not descended into and a cycle of links cannot recurse forever. The later status call
        // does follow links, so a link to a regular file is collected.
        const fs::file_status own = it->symlink_status(statError);
        if (fs::is_directory(own)) {
            // Braced initialisers run from left to right, so the key is computed before the name
            // is moved away.
            entries.push_back({CollateKey(name), std::move(name), true});
        } else if (fs::is_regular_file(it->status(statError))) {
            entries.push_back({CollateKey(name), std::move(name), false});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const CEntry& a, const CEntry& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
    for (const CEntry& entry : entries) {
        if (entry.folder)
            CollectFiles(folder / entry.name, out);
        else
            out.push_back((folder / entry.name).string());
    }
}

// The parent folder and the last component of a path that names no folder.
std::pair<std::string, std::string> SplitLast(std::string path)
{
    // Trailing slashes go first, so that "/a/b/" splits into "/a" and "b". For "/b" the slash is
    // at 0 and the parent is "/" instead of an empty string; a name without a slash gets ".".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Url(std::string_view host, std::string_view query)
{
    std::string url(Scheme);
    url += host;
    if (!query.empty()) {
        url += '?';
        url += query;
    }
    return url;
}

std::string DateText(const COVSwitchDate& date)
{
    // Three int values take at most 11 characters each, which with two dashes and the terminator
    // makes 36, so 40 is enough. Year 2024, month 3, day 7 gives "2024-03-07".
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Builds one request and is used once: the constructor fills m_files, and Compose then appends to
// m_request.
class CComposer {
public:
    CComposer(const COVParsedCommandLine& parsed, const std::string& workingFolder)
        : m_args(parsed.args), m_folder(workingFolder)
    {
        // Files named among the switches come before those after "--", and this order lasts into
        // the request. It also decides which file is the first one of a comparison.
        for (const auto* list : {&parsed.args.m_files, &parsed.trailingFiles})
            for (const std::string& file : *list) {
                std::string path = Absolute(file, m_folder);
                // A folder is replaced by the files below it, possibly none, so later counts of
                // m_files see the expanded list. Without the recursive switch the folder's own
                // path stays in the list.
                if (m_args.m_bRecursive && IsFolder(path)) {
                    for (std::string& below : OVFilesBelowFolder(path))
                        m_files.push_back(std::move(below));
                } else {
                    m_files.push_back(std::move(path));
                }
            }
    }

    COVCommandLineRequest Compose()
    {
        // Find in files is decided first and returns, so the workspace, solution and save-as
        // switches have no effect on it.
        if (OVCommandLineIsGrep(m_args))
            return Finish(Grep());
        std::string query = OVCommandLineQuery(m_args);
        if (!m_args.m_strFind.empty()) {
            // The mask keeps match case, whole word and regular expression and drops the
            // subfolders bit, 1024. Match case, regular expression and subfolders make 1282, which
            // is sent as 258.
            query += "&find=" + PercentEncodeQuery(std::u16string_view(m_args.m_strFind)) +
                     "&ffl=" + std::to_string(OVCommandLineFindFlags(m_args) & (2 | 64 | 256));
            if (m_args.m_bReplace)
                query += "&rw=" + PercentEncodeQuery(std::u16string_view(m_args.m_strReplace));
        }
        // Added before the other items, so that clearing precedes whatever the request then loads
        // or opens.
        if (m_args.m_bClearWorkspace)
            AddUrl(Url("workspace", "action=clear"));
        if (IsWorkspaceRequest())
            return Finish(Workspace());
        if (!m_args.m_strSolution.empty()) {
            const std::string solution = Absolute(m_args.m_strSolution, m_folder);
            if (std::string why = WhyNotThere("The solution file", solution); !why.empty())
                return Failed(why);
            // The URL with the options goes ahead of the file item it describes; Workspace and
            // Last keep the same order.
            AddUrl(Url("open", "path=" + PercentEncodeQuery(std::string_view(solution)) + "&sln=1"));
            AddFile(solution);
        }
        // A copy is saved from a file that is opened; closing all or the open dialog opens
        // none, and its target is then not made.
        if (!m_args.m_strSaveAs.empty() && OpensFiles()) {
            if (m_files.size() != 1)
                return Failed("Saving a copy with /sa needs exactly one file.");
            // The source is checked before the target is touched, so a wrong file name leaves no
            // empty copy behind.
            if (std::string error = CheckFile(m_files.front()); !error.empty())
                return Failed(error);
            const std::string target = Absolute(m_args.m_strSaveAs, m_folder);
            if (std::string error = CreateEmptyIfMissing(target); !error.empty())
                return Failed(error);
            query += "&sa=" + PercentEncodeQuery(std::string_view(target)) + OVCommandLineSaveQuery(m_args);
        }
        return Finish(Last(query));
    }

private:
    // Includes the save in another format, so that Workspace can refuse it instead of the request
    // falling through to opening files.
    bool IsWorkspaceRequest() const
    {
        return m_args.m_nRequest == CArgs::RequestLoadWorkspace || m_args.m_nRequest == CArgs::RequestSaveWorkspace ||
               m_args.m_nRequest == CArgs::RequestSaveWorkspaceE ||
               m_args.m_nRequest == CArgs::RequestSaveWorkspaceFormat;
    }

    // Has to agree with Last, where closing all and the open dialog are tested before the files.
    bool OpensFiles() const { return m_args.m_nCloseAll == 0 && m_args.m_nRequest != CArgs::RequestOpenDialog; }

    std::string Grep()
    {
        if (m_files.size() != 1)
            return "Find in files needs exactly one file or folder.";
        std::string folder = m_files.front(), spec = "*.*";
        if (!IsFolder(folder))
            std::tie(folder, spec) = SplitLast(folder);
        const CArgs& a = m_args;
        std::string query = "find=" + PercentEncodeQuery(std::u16string_view(a.m_strFind)) +
                            "&folder=" + PercentEncodeQuery(std::string_view(folder)) +
                            "&spec=" + PercentEncodeQuery(std::string_view(spec)) +
                            "&flags=" + std::to_string(OVCommandLineFindFlags(a)) +
                            "&dialog=" + (a.m_nRequest == CArgs::RequestGrepDialog ? "1" : "0");
        if (a.m_nCodePage != CArgs::CodePageNotGiven)
            query += "&cp=" + std::to_string(a.m_nCodePage);
        if (a.m_bReplace) {
            query += "&replace=" + PercentEncodeQuery(std::u16string_view(a.m_strReplace)) +
                     "&keepOpen=" + std::to_string(int(a.m_bKeepOpen));
            if (!a.m_strBackup.empty())
                query += "&backup=" + PercentEncodeQuery(std::string_view(Absolute(a.m_strBackup, m_folder)));
        }
        // The maximum stays signed: the channel reads a negative one as no limit, where the
        // unsigned form would ask for four billion matches.
        query += "&display=" + std::to_string(a.m_nDisplay) + "&bar=" + std::to_string(int(a.m_bOutputBar)) +
                 "&frequency=" + std::to_string(int(a.m_bFrequency)) +
                 "&ignoreBinary=" + std::to_string(int(a.m_bIgnoreBinary)) + "&max=" + std::to_string(a.m_nMaxMatches) +
                 "&above=" + std::to_string(a.m_nLinesAbove) + "&below=" + std::to_string(a.m_nLinesBelow);
        // Texts and dates are left out when not given, whereas the numbers above are sent even
        // when they are zero.
        if (!a.m_strIgnore.empty())
            query += "&ignore=" + PercentEncodeQuery(std::u16string_view(a.m_strIgnore));
        if (!a.m_strSeparator.empty())
            query += "&separator=" + PercentEncodeQuery(std::u16string_view(a.m_strSeparator));
        if (a.m_bMinDate)
            query += "&dateMin=" + DateText(a.m_minDate);
        if (a.m_bMaxDate)
            query += "&dateMax=" + DateText(a.m_maxDate);
        AddUrl(Url("grep", query));
        return {};
    }

    // Without a file name the request is a bare load or save action. With one it is an "open" URL,
    // "ws=1" to load and "ws=2" to save, followed by the file. Named documents in m_files are not
    // opened on this route.
    std::string Workspace()
    {
        if (m_args.m_nRequest == CArgs::RequestSaveWorkspaceFormat)
            return "Saving a workspace in another format (/wstd, /wste) is not supported.";
        const bool save = m_args.m_nRequest != CArgs::RequestLoadWorkspace;
        if (m_args.m_strWorkspace.empty()) {
            AddUrl(Url("workspace", save ? "action=save" : "action=load"));
            return {};
        }
        const std::string file = Absolute(m_args.m_strWorkspace, m_folder);
        // Saving makes sure that something exists at the path, while loading demands that it is
        // already there.
        if (save) {
            if (std::string error = CreateEmptyIfMissing(file); !error.empty())
                return error;
        } else if (std::string why = WhyNotThere("The workspace file", file); !why.empty()) {
            return why;
        }
        AddUrl(Url("open", "path=" + PercentEncodeQuery(std::string_view(file)) + (save ? "&ws=2" : "&ws=1")));
        AddFile(file);
        return {};
    }

    // A named file must exist; "/ncp" creates a missing one empty (a link to nothing stays
    // refused: nothing is created through it).
    std::string CheckFile(const std::string& file) const
    {
        std::string why = WhyNotThere("The file", file);
        if (why.empty() || !m_args.m_bCreate || file.empty())
            return why;
        if (std::string error = CreateEmptyIfMissing(file); !error.empty())
            return error;
        // The second look catches a dangling link: creation met EEXIST and reported success, yet
        // there is still nothing behind the link, so its message is returned after all.
        return WhyNotThere("The file", file);
    }

    // The first branch that applies wins: close all, open dialog, files, new document. The query
    // is used for files alone. When no branch applies, nothing is added, which is not an error.
    std::string Last(const std::string& query)
    {
        if (m_args.m_nCloseAll == 2) {
            AddUrl(Url("closeall", "save=1"));
        } else if (m_args.m_nCloseAll != 0) {
            AddUrl(Url("closeall", ""));
        } else if (m_args.m_nRequest == CArgs::RequestOpenDialog) {
            AddUrl(Url("opendialog", ""));
        } else if (!m_files.empty()) {
            for (const std::string& file : m_files)
                if (std::string error = CheckFile(file); !error.empty())
                    return error;
            // Plain files need no URL. With options or a comparison, the URLs of all files come
            // before all file items: a and b give open a, open b, a, b. When comparing a, b and c,
            // the URLs of b and c name a in "cmp", and that of a has none.
            if (!query.empty() || m_args.m_bCompare)
                for (size_t i = 0; i < m_files.size(); ++i) {
                    std::string options = "path=" + PercentEncodeQuery(std::string_view(m_files[i])) + query;
                    if (m_args.m_bCompare && i > 0)
                        options += "&cmp=" + PercentEncodeQuery(std::string_view(m_files.front()));
                    AddUrl(Url("open", options));
                }
            for (const std::string& file : m_files)
                AddFile(file);
        } else if (m_args.m_bNewDocument) {
            AddUrl(Url("new", ""));
        }
        return {};
    }

    void AddUrl(std::string url) { m_request.items.push_back({true, std::move(url)}); }
    void AddFile(std::string path) { m_request.items.push_back({false, std::move(path)}); }

    // Dropping the items keeps a half-built request from being handed over beside its error.
    COVCommandLineRequest Failed(std::string error)
    {
        m_request.items.clear();
        m_request.error = std::move(error);
        return m_request;
    }
    COVCommandLineRequest Finish(std::string error)
    {
        return error.empty() ? m_request : Failed(std::move(error));
    }

    // A reference into the caller's parsed command line, which must outlive the composer.
    const CArgs& m_args;
    const std::string m_folder;
    std::vector<std::string> m_files;
    COVCommandLineRequest m_request;
};

}  // namespace

// Keeps the order among the URLs but not their places between the files; code that needs the full
// sequence reads items.
std::vector<std::string> COVCommandLineRequest::Urls() const
{
    std::vector<std::string> urls;
    for (const COVRequestItem& item : items)
        if (item.isUrl)
            urls.push_back(item.text);
    return urls;
}

std::vector<std::string> COVCommandLineRequest::Files() const
{
    std::vector<std::string> files;
    for (const COVRequestItem& item : items)
        if (!item.isUrl)
            files.push_back(item.text);
    return files;
}

std::vector<std::string> OVFilesBelowFolder(const std::string& folder)
{
    std::vector<std::string> files;
    CollectFiles(fs::path(folder), files);
    return files;
}

COVCommandLineRequest OVComposeCommandLineRequest(const COVParsedCommandLine& parsed, const std::string& workingFolder)
{
    return CComposer(parsed, workingFolder).Compose();
}

// The isUrl mark is not passed on. The texts still differ, since a URL begins with the scheme and
// an absolute path with "/".
std::vector<std::string> OVCommandLineHandoffArgs(std::string_view argv0, const COVCommandLineRequest& request)
{
    std::vector<std::string> args = {std::string(argv0), OVCommandLineHandoffSwitch};
    for (const COVRequestItem& item : request.items)
        args.push_back(item.text);
    return args;
}

int OVRunCommandLineRequest(std::string_view argv0, const std::vector<std::string>& arguments,
                            std::vector<std::string>& handoff)
{
    std::string folder;
    // With a null buffer and size 0, getcwd allocates as much as the path needs, and the caller
    // frees it.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        folder = cwd;
        std::free(cwd);
    } else {
        std::fprintf(stderr, "orvane: the working folder cannot be read: %s\n", std::strerror(errno));
        return 1;
    }
    // The parse messages are not printed here; only a composing error stops the run. On failure
    // handoff is left as it was.
    const COVCommandLineRequest request = OVComposeCommandLineRequest(OVParseCommandLine(arguments), folder);
    if (!request.Ok()) {
        std::fprintf(stderr, "orvane: %s\n", request.error.c_str());
        return 1;
    }
    handoff = OVCommandLineHandoffArgs(argv0, request);
    return 0;
}
