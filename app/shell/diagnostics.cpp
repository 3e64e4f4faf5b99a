/*
 * Supports diagnostic launches: it lists the options they use, lays out test files from a JSON
 * argument and crashes on request. For fixtures, OVRunFixtures finds the argument, and
 * OVWriteFixtures checks the whole request before it deletes the root folder and fills it anew.
 * Because that deletion is recursive, the path helpers first confine the root to a place strictly
 * below the home folder that is reached through no symbolic link. Failures travel up as text in
 * error and end as one line on standard error with status 1.
 */
#include "app/shell/diagnostics.h"

#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

const std::vector<COVDiagnosticOption>& OVDiagnosticOptions()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // fixtures key carries its dash because OVRunFixtures compares it with the raw argument as a
    // whole.
    static const std::vector<COVDiagnosticOption> options = {
        {"CrashTest", OVDiagnosticValue::Integer, "5 crashes the process when launching begins"},
        {"OVMenuShot", OVDiagnosticValue::String, "picture of one menu"},
        {"OVMenuShotMenu", OVDiagnosticValue::String, "the menu of OVMenuShot"},
        {"OVMenuDump", OVDiagnosticValue::String, "the main menu listing; exits"},
        {"-OVFixtures", OVDiagnosticValue::RawArgument, "test files before the launch goes on"},
        {"OVMacro", OVDiagnosticValue::String, "macro test run; exits"},
        {"OVScreenshot", OVDiagnosticValue::String, "dialog pictures, or the window of OVOpen"},
        {"OVDark", OVDiagnosticValue::Boolean, "dark or light appearance"},
        {"OVFastView", OVDiagnosticValue::String, "a file in the large-file view"},
        {"OVFastBench", OVDiagnosticValue::String, "large-file benchmark; exits"},
        {"OVFastFilter", OVDiagnosticValue::String, "filter of the large-file view"},
        {"OVFastFind", OVDiagnosticValue::String, "find in the large-file view"},
        {"OVOpen", OVDiagnosticValue::String, "files to open, separated by |"},
        {"OVLineNumbers", OVDiagnosticValue::Boolean, "line numbers shown"},
        {"OVRuler", OVDiagnosticValue::Boolean, "ruler shown"},
        {"OVWrap", OVDiagnosticValue::Integer, "wrap mode"},
        {"OVSplit", OVDiagnosticValue::Boolean, "split window"},
        {"OVScrollTo", OVDiagnosticValue::Integer, "view line to scroll to"},
        {"OVDrag", OVDiagnosticValue::String, "a mouse drag"},
        {"OVType", OVDiagnosticValue::String, "text typed key by key"},
        {"OVMark", OVDiagnosticValue::String, "marked text clauses"},
        {"OVMarkClause", OVDiagnosticValue::Integer, "selected clause"},
        {"OVBench", OVDiagnosticValue::Integer, "scrolling benchmark frames"},
        {"OVSnapshot", OVDiagnosticValue::String, "picture of the editor pane"},
        {"OVLaunchCheck", OVDiagnosticValue::Boolean, "print the launch times at the first frame and quit"},
        {"OVWatchdog", OVDiagnosticValue::Integer, "seconds before an OVOpen run ends with status 2 (0: never)"},
        {"OVMcpFindAheadCounts", OVDiagnosticValue::String, "file the MCP Find pages computed ahead are counted in"},
    };
    return options;
}

std::string OVHomeFolder()
{
    // A relative or empty HOME is passed over for the password database, as the result serves as
    // the boundary for deleting folders. When neither source gives an absolute path the result is
    // empty, and OVWriteFixtures then refuses to run.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

namespace {

// Returns false so that a check can store its message and leave in one statement.
bool Fail(std::string& error, std::string message)
{
    error = std::move(message);
    return false;
}

// Whether path's components continue home's, with at least one more (lexically, ".." and
// "." resolved; a relative path is never below).
fs::path NormalFolder(const fs::path& folder)
{
    // A path ending in a slash has an empty last component, which would match nothing in the
    // comparison by components. For "/home/u/" the parent path gives "/home/u".
    fs::path normal = folder.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

bool IsBelow(const fs::path& path, const fs::path& home)
{
    if (!path.is_absolute() || !home.is_absolute())
        return false;
    // Both sides are normalized first, so "/home/u/../v" becomes "/home/v" and is not taken as
    // below "/home/u". Comparing whole components also keeps "/home/user2" from counting as below
    // "/home/user".
    const fs::path p = path.lexically_normal(), h = NormalFolder(home);
    auto pi = p.begin();
    for (auto hi = h.begin(); hi != h.end(); ++hi, ++pi)
        if (pi == p.end() || *pi != *hi)
            return false;
    // Home itself must not pass, since the folder is cleared later. "/home/u/" leaves just an
    // empty component here and gives false, while "/home/u/t" leaves "t" and gives true.
    for (; pi != p.end(); ++pi)
        if (!pi->empty() && *pi != "..")
            return true;
    return false;
}

// The first symbolic link among the folders from below home down to root, if any.
std::optional<fs::path> LinkBelow(const fs::path& root, const fs::path& home)
{
    const fs::path r = root.lexically_normal(), h = NormalFolder(home);
    fs::path at = h;
    auto ri = r.begin();
    // Skips as many components of root as home has. This relies on IsBelow having accepted the
    // pair; otherwise the iterator could run past the end of root.
    for (auto hi = h.begin(); hi != h.end(); ++hi)
        ++ri;
    for (; ri != r.end(); ++ri) {
        if (ri->empty())
            continue;
        at /= *ri;
        // lstat looks at the link itself, where stat would follow it. A component that does not
        // exist yet makes lstat fail and is passed over, since the folders may still have to be
        // created. Links in home or above it are not examined.
        struct stat info {};
        if (lstat(at.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return at;
    }
    return std::nullopt;
}

bool IsRelativeName(const std::string& name)
{
    if (name.empty())
        return false;
    const fs::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory())
        return false;
    // Any ".." component is refused, even in "a/../b", which would stay inside the folder. A name
    // such as "a..b" passes, because whole components are compared.
    for (const fs::path& part : path)
        if (part == "..")
            return false;
    return true;
}

bool WriteAtomically(const fs::path& path, const std::string& text, std::string& reason)
{
    fs::path temporary = path;
    // The temporary file sits beside the target, so the rename stays within one folder and
    // replaces an existing file in one step.
    temporary += ".fixture-tmp";
    {
        // The inner block closes the stream before the rename below. Flushing before the test
        // brings out write errors that would otherwise stay hidden in the buffer until the stream
        // is closed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        if (!out) {
            reason = "the file cannot be written";
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        reason = ec.message();
        // The message was taken above because this call overwrites ec.
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

struct CFixtureFile {
    std::string path;
    std::string text;
};

}  // namespace

// Replaces the folder "root" with the files listed in json. False leaves the reason in error: a
// refused request has changed nothing on disk, but a failure while clearing or writing can leave
// the folder partly done.
bool OVWriteFixtures(std::string_view json, const std::string& home, std::string& error)
{
    rapidjson::Document doc;
    // The length is passed along because a string_view need not end with a null character.
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError())
        return Fail(error, std::string("the argument is not a JSON object: ") + rapidjson::GetParseError_En(doc.GetParseError()));
    if (!doc.IsObject())
        return Fail(error, "the argument is not a JSON object");
    auto rootIt = doc.FindMember("root");
    if (rootIt == doc.MemberEnd() || !rootIt->value.IsString() || rootIt->value.GetStringLength() == 0)
        return Fail(error, "\"root\" is missing or is not a string");
    // Built with the explicit length, so a null character inside the JSON string does not cut the
    // text short. The file entries below are read the same way.
    const std::string rootText(rootIt->value.GetString(), rootIt->value.GetStringLength());
    const fs::path root(rootText);
    if (home.empty() || !IsBelow(root, home))
        return Fail(error, "the folder is not under the home folder: " + rootText);
    if (auto link = LinkBelow(root, home))
        return Fail(error, "the folder passes through a symbolic link: " + link->string());
    auto filesIt = doc.FindMember("files");
    if (filesIt == doc.MemberEnd() || !filesIt->value.IsArray())
        return Fail(error, "\"files\" is missing or is not an array");

    // Entries are collected and checked in full before the disk is touched, so one bad entry at
    // the end of the list does not cost the existing folder.
    std::vector<CFixtureFile> files;
    for (const auto& entry : filesIt->value.GetArray()) {
        if (!entry.IsObject())
            return Fail(error, "a file entry is not an object");
        auto path = entry.FindMember("path"), text = entry.FindMember("text");
        if (path == entry.MemberEnd() || text == entry.MemberEnd() || !path->value.IsString() || !text->value.IsString())
            return Fail(error, "a file entry needs \"path\" and \"text\" strings");
        CFixtureFile file {std::string(path->value.GetString(), path->value.GetStringLength()),
                           std::string(text->value.GetString(), text->value.GetStringLength())};
        if (!IsRelativeName(file.path))
            return Fail(error, "the file name is not a relative path: " + file.path);
        files.push_back(std::move(file));
    }

    const fs::path folder = root.lexically_normal();
    std::error_code ec;
    // An error other than a missing folder also leads into the removal, which then reports why the
    // folder cannot be cleared.
    if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) {
        fs::remove_all(folder, ec);
        if (ec)
            return Fail(error, "cannot clear " + folder.string() + ": " + ec.message());
    }
    fs::create_directories(folder, ec);
    if (ec)
        return Fail(error, "cannot create " + folder.string() + ": " + ec.message());
    for (const CFixtureFile& file : files) {
        // Files are written in list order, so when a path occurs twice the later text replaces the
        // earlier one.
        const fs::path target = folder / file.path;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return Fail(error, "cannot create " + target.parent_path().string() + ": " + ec.message());
        std::string reason;
        if (!WriteAtomically(target, file.text, reason))
            return Fail(error, "cannot write " + target.string() + ": " + reason);
    }
    return true;
}

// The result serves as an exit status: 0 when the files were written, 1 otherwise. The JSON is the
// argument directly after "-OVFixtures"; if the flag comes last, the argument counts as missing.
int OVRunFixtures(const std::vector<std::string>& args)
{
    std::string error;
    auto at = std::find(args.begin(), args.end(), "-OVFixtures");
    if (at == args.end() || at + 1 == args.end())
        error = "the argument is missing";
    else if (OVWriteFixtures(*(at + 1), OVHomeFolder(), error))
        return 0;
    std::fprintf(stderr, "[fixtures] %s\n", error.c_str());
    return 1;
}

void OVRunCrashTest()
{
    const std::optional<std::string> given = OVArgumentValue("CrashTest");
    // A value on the command line wins over the stored option, even when it is not 5. Text without
    // leading digits reads as 0 and does nothing.
    if ((given ? std::strtoll(given->c_str(), nullptr, 10) : OVOptionInt("CrashTest")) != 5)
        return;
    // Removed before the crash, as nothing after the next call would run and a stored option would
    // crash the following launch too.
    OVRemoveOption("CrashTest");
    OVCrashForTest(1);
}
