#include "app/settings/import_export.h"

#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/app_info.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using CJsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using CJsonValue = CJsonDocument::ValueType;

constexpr unsigned ParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;

constexpr std::string_view LocalKeys[] = {
    "OVFindHistory", "OVReplaceHistory", "OVFilterHistory", "OVFindBarHistory", "OVFindBarReplaceHistory",
    "OVFindReplacePairs", "OVRecentWorkspaces", "OVRecentInsertedFiles", "OVRecentChars", "OVRecentFonts",
    "OVInsertSpecialRecent", "OVGrepFind", "OVGrepReplace", "OVGrepFolder", "OVGrepFiles", "OVGrepFilesToIgnore",
    "OVGrepBackupFolder", "OVLastOpenFolder", "OVAILastPrompt", "OVCrashReportEmail", "OVCrashReportTimes",
    "OVFileAttrs", "OVBackupsFolder", "OVPlugIn.Explorer.LastRoot", "OVPlugIn.Explorer.LastPath",
    "OVPlugIn.Projects.LastSolution", "OVPlugIn.Projects.Solutions", "OVPlugIn.Projects.Projects",
    "OVPlugIn.Projects.SelectedType", "OVPlugIn.Projects.SelectedProject", "OVPlugIn.Projects.SelectedPath",
    "OVPlugIn.CommitList.RepoPath", "OVPlugIn.CommitList.CommitMessage", "OVPlugIn.CommitList.UserName",
    "OVPlugIn.CommitList.UserEmail", "OVPlugIn.CommitList.GlobalConfigAsked", "OVLayoutRetained", "OVLayoutSaved",
    "OVFolderBookmarks", "OVFoundUpdateVersion", "OVAskRateCount", "OVWindowPlacement", "OVCombinedWP",
    "OVDialogSizes", "OVFastViewSize", "OVPrintPreviewFrame", "OVSyncSettings", "OVSyncFolder", "OVSyncTime",
    "OVSyncJoined", "OVSyncBase", "OVSyncTreeCopyNew",
};
constexpr std::string_view LocalKeyPrefixes[] = {"OVPlugIn.Explorer.History."};
constexpr std::string_view LocalFolders[] = {"Workspace", "FastViewDiff", "SnippetsEdit", "Projects"};
constexpr std::string_view LocalTopFiles[] = {
    "QuickMacro.bin", "CrashReport.txt", "mainmenu.txt", "menus.txt", "clipped.txt", "Snippets before sync.ovsnip",
    OVUserDefaultsFileName, "options.json",
};

std::string Corrupt()
{
    return OVLocalized("The file is not a file of Orvane's settings.");
}

bool HasSuffix(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A damaged file the settings writers kept aside: "NAME.bad" or "NAME.bad.N".
bool IsKeptAside(std::string_view name)
{
    if (HasSuffix(name, ".bad"))
        return true;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return false;
    const std::string_view digits = name.substr(dot + 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           HasSuffix(name.substr(0, dot), ".bad");
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8Text(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto b = uint8_t(bytes[i]);
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        uint32_t code = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto c = uint8_t(bytes[i + k]);
            if ((c >> 6) != 2)
                return false;
            code = code << 6 | (c & 0x3F);
        }
        constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Writes value with the members of every object in byte order of their names.
template <typename TWriter>
void WriteSorted(TWriter& writer, const CJsonValue& value)
{
    if (value.IsObject()) {
        std::vector<const CJsonValue::Member*> members;
        for (const auto& member : value.GetObject())
            members.push_back(&member);
        std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
            return std::string_view(a->name.GetString(), a->name.GetStringLength()) <
                   std::string_view(b->name.GetString(), b->name.GetStringLength());
        });
        writer.StartObject();
        for (const CJsonValue::Member* member : members) {
            writer.Key(member->name.GetString(), member->name.GetStringLength());
            WriteSorted(writer, member->value);
        }
        writer.EndObject();
    } else if (value.IsArray()) {
        writer.StartArray();
        for (const CJsonValue& element : value.GetArray())
            WriteSorted(writer, element);
        writer.EndArray();
    } else {
        value.Accept(writer);
    }
}

std::string PrettyJson(const CJsonValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent('\t', 1);
    WriteSorted(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::string CompactJson(const CJsonValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool Parse(std::string_view text, CJsonDocument& doc)
{
    doc.Parse<ParseFlags>(text.data(), text.size());
    return !doc.HasParseError();
}

// The bytes of a regular file below the size bound, read without following a link.
std::optional<std::string> ReadSettingsFileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) < OVImportExportMaxFileBytes) {
        std::string bytes(size_t(info.st_size), '\0');
        size_t got = 0;
        for (;;) {
            if (got == bytes.size())
                bytes.resize(std::min(bytes.size() * 2 + 4096, OVImportExportMaxFileBytes));
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n > 0 && got + size_t(n) >= OVImportExportMaxFileBytes))
                break;
            if (n == 0) {
                bytes.resize(got);
                result = std::move(bytes);
                break;
            }
            got += size_t(n);
        }
    }
    ::close(fd);
    return result;
}

std::string FolderWithoutSlash()
{
    std::string folder = OVSettingsFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether every folder the relative path passes through is a folder, or missing, in root:
// the file can be put there without replacing a file by a folder.
bool FoldersCanHold(const std::string& root, const std::string& relative)
{
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        struct stat info {};
        if (::stat((root + "/" + relative.substr(0, slash)).c_str(), &info) != 0)
            return errno == ENOENT;
        if (!S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

} // namespace

bool OVIsSettingKey(std::string_view key)
{
    if (key.substr(0, 2) != "OV")
        return false;
    if (std::find(std::begin(LocalKeys), std::end(LocalKeys), key) != std::end(LocalKeys))
        return false;
    return std::none_of(std::begin(LocalKeyPrefixes), std::end(LocalKeyPrefixes),
                        [&](std::string_view prefix) { return key.substr(0, prefix.size()) == prefix; });
}

bool OVIsSettingsFile(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
        relative.find('\0') != std::string_view::npos)
        return false;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t slash = relative.find('/', start);
        const std::string_view part = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part.front() == '.')
            return false;
        parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (std::find(std::begin(LocalFolders), std::end(LocalFolders), parts.front()) != std::end(LocalFolders))
        return false;
    if (parts.size() > 1)
        return true;
    const std::string_view name = parts.front();
    return std::find(std::begin(LocalTopFiles), std::end(LocalTopFiles), name) == std::end(LocalTopFiles) &&
           name.substr(0, 5) != "sync_" && !IsKeptAside(name);
}

std::vector<std::string> OVSettingsFiles()
{
    std::vector<std::string> files;
    const std::string root = FolderWithoutSlash();
    if (root.empty())
        return files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Lexical: a link is never resolved.
        const std::string relative = it->path().lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        if (!OVIsSettingsFile(relative)) {
            if (fs::is_directory(status))
                it.disable_recursion_pending();
            continue;
        }
        if (fs::is_regular_file(status) && it->file_size(ec) < OVImportExportMaxFileBytes && !ec)
            files.push_back(relative);
        ec.clear();
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string OVJsonOfFile(std::string_view relative, std::string_view bytes)
{
    CJsonDocument form(rapidjson::kObjectType);
    auto& alloc = form.GetAllocator();
    std::string extension = fs::path(relative).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    CJsonDocument parsed;
    if (extension == ".json" && Parse(bytes, parsed) && (parsed.IsObject() || parsed.IsArray())) {
        form.AddMember("json", CJsonValue(parsed, alloc), alloc);
    } else if (bytes.find('\0') == std::string_view::npos && IsUtf8Text(bytes)) {
        form.AddMember("text", CJsonValue(bytes.data(), rapidjson::SizeType(bytes.size()), alloc), alloc);
    } else {
        const std::string encoded = OVBase64Encode(bytes);
        form.AddMember("base64", CJsonValue(encoded.data(), rapidjson::SizeType(encoded.size()), alloc), alloc);
    }
    return CompactJson(form);
}

std::optional<std::string> OVFileOfJson(std::string_view formText)
{
    CJsonDocument form;
    if (!Parse(formText, form) || !form.IsObject())
        return std::nullopt;
    if (const auto json = form.FindMember("json"); json != form.MemberEnd() &&
                                                    (json->value.IsObject() || json->value.IsArray()))
        return PrettyJson(json->value);
    if (const auto text = form.FindMember("text"); text != form.MemberEnd() && text->value.IsString())
        return std::string(text->value.GetString(), text->value.GetStringLength());
    if (const auto base = form.FindMember("base64"); base != form.MemberEnd() && base->value.IsString())
        return OVBase64Decode({base->value.GetString(), base->value.GetStringLength()});
    return std::nullopt;
}

std::string OVExportSettingsData()
{
    CJsonDocument root(rapidjson::kObjectType);
    auto& alloc = root.GetAllocator();
    const std::string version = OVAppVersion();
    root.AddMember("OrvaneSettings", OVImportExportFormat, alloc);
    root.AddMember("app", "Orvane", alloc);
    root.AddMember("version", CJsonValue(version.c_str(), rapidjson::SizeType(version.size()), alloc), alloc);

    CJsonValue defaults(rapidjson::kObjectType);
    CJsonDocument domain;
    if (Parse(OVUserDefaults::Standard().DomainJson(), domain) && domain.IsObject()) {
        for (auto& member : domain.GetObject()) {
            const std::string_view key(member.name.GetString(), member.name.GetStringLength());
            if (OVIsSettingKey(key) && !member.value.IsNull())
                defaults.AddMember(CJsonValue(member.name, alloc), CJsonValue(member.value, alloc), alloc);
        }
    }
    root.AddMember("defaults", defaults, alloc);

    CJsonValue files(rapidjson::kObjectType);
    const std::string folder = FolderWithoutSlash();
    for (const std::string& relative : OVSettingsFiles()) {
        const std::optional<std::string> bytes = ReadSettingsFileBytes(folder + "/" + relative);
        CJsonDocument form;
        if (!bytes || !Parse(OVJsonOfFile(relative, *bytes), form))
            continue;
        files.AddMember(CJsonValue(relative.c_str(), rapidjson::SizeType(relative.size()), alloc),
                        CJsonValue(form, alloc), alloc);
    }
    root.AddMember("files", files, alloc);
    return PrettyJson(root);
}

bool OVIsSettingsData(std::string_view bytes)
{
    CJsonDocument doc;
    if (bytes.empty() || !Parse(bytes, doc) || !doc.IsObject())
        return false;
    const auto format = doc.FindMember("OrvaneSettings");
    const auto defaults = doc.FindMember("defaults");
    const auto files = doc.FindMember("files");
    return format != doc.MemberEnd() && format->value.IsNumber() && format->value.GetDouble() == OVImportExportFormat &&
           defaults != doc.MemberEnd() && defaults->value.IsObject() && files != doc.MemberEnd() &&
           files->value.IsObject();
}

bool OVImportSettingsData(std::string_view bytes, std::string& error)
{
    error.clear();
    CJsonDocument doc;
    if (!OVIsSettingsData(bytes) || !Parse(bytes, doc)) {
        error = Corrupt();
        return false;
    }
    // Everything is decoded before anything changes; paths that are no settings paths
    // (outside the folder, hidden, machine-local) are skipped.
    std::map<std::string, std::string> decoded;
    for (const auto& member : doc["files"].GetObject()) {
        const std::string relative(member.name.GetString(), member.name.GetStringLength());
        if (!OVIsSettingsFile(relative))
            continue;
        std::optional<std::string> file = OVFileOfJson(CompactJson(member.value));
        if (!file) {
            error = Corrupt();
            return false;
        }
        decoded[relative] = std::move(*file);
    }
    const std::string root = FolderWithoutSlash();
    if (root.empty()) {
        error = OVLocalized("There is no settings folder to import into.");
        return false;
    }
    for (const auto& [relative, file] : decoded) {
        if (!FoldersCanHold(root, relative)) {
            error = OVLocalizedWith("The settings could not be imported: a file stands where the folder of %s goes.",
                                    relative);
            return false;
        }
    }

    // The files are written into a staging folder first, then the remembered values are
    // saved, and only then do the staged files replace the settings files: a failed write
    // at any step leaves the settings as they were.
    const std::string staging = root + "/.import-staging-" + std::to_string(::getpid());
    // The caller of fail holds OVSettingsFileLock.
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        error = OVLocalizedWith("The settings could not be imported: %s", reason);
        return false;
    };
    {
        const std::lock_guard lock(OVSettingsFileLock());
        std::error_code ec;
        fs::remove_all(staging, ec);
        for (const auto& [relative, file] : decoded) {
            const std::string path = staging + "/" + relative;
            fs::create_directories(fs::path(path).parent_path(), ec);
            if (ec)
                return fail(ec.message());
            const ov::CReplaceOutcome written =
                ov::ReplaceFileBytesOutcome(ov::posix::PathFromUtf8(path).c_str(), file, true, false);
            if (!written.Replaced())
                return fail(written.errorNumber ? std::strerror(written.errorNumber) : "the file could not be written");
        }
    }

    // The setting keys become the file's; keys that are no settings stay. When they cannot
    // be saved, the values before are put back.
    OVUserDefaults& store = OVUserDefaults::Standard();
    CJsonDocument was;
    if (!Parse(store.DomainJson(), was) || !was.IsObject())
        was.SetObject();
    const auto setKeys = [&](const CJsonValue& values) {
        for (const std::string& key : store.Keys()) {
            if (OVIsSettingKey(key) && !values.HasMember(key.c_str()))
                store.Remove(key);
        }
        for (const auto& member : values.GetObject()) {
            const std::string_view key(member.name.GetString(), member.name.GetStringLength());
            if (OVIsSettingKey(key) && !member.value.IsNull())
                store.SetJson(key, CompactJson(member.value));
        }
    };
    setKeys(doc["defaults"]);
    if (const COVSettingsWrite written = store.Synchronize(); !written.Ok()) {
        setKeys(was);
        const std::lock_guard lock(OVSettingsFileLock());
        return fail(written.reason);
    }

    const std::lock_guard lock(OVSettingsFileLock());
    const std::vector<std::string> before = OVSettingsFiles();
    for (const auto& [relative, file] : decoded) {
        const std::string target = root + "/" + relative;
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (ec || ::rename((staging + "/" + relative).c_str(), target.c_str()) != 0) {
            const std::string reason = ec ? ec.message() : std::strerror(errno);
            fail(reason);
            error = OVLocalizedWith("The settings were imported only in part: %s", reason);
            return false;
        }
    }
    for (const std::string& relative : before) {
        if (!decoded.contains(relative))
            ::unlink((root + "/" + relative).c_str());
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return true;
}
