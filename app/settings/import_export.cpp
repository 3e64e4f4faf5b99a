#include "app/settings/import_export.h"

#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/app_info.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/settings_json.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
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

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using CJsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using CJsonValue = CJsonDocument::ValueType;

// Iterative, so no nesting reaches the stack; only white space may follow the value.
constexpr unsigned ParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

// The deepest nesting of arrays and objects a parse accepts: writing and copying values
// recurse, so a deeper text is refused before it is built.
constexpr size_t MaxJsonDepth = 256;
// A ".json" settings file deeper than this goes out as text: inside the export file its
// value lies three levels down ("files", its path, "json").
constexpr size_t MaxFileJsonDepth = MaxJsonDepth - 3;
// The prefix of a staging folder in the settings folder, followed by the importing process.
constexpr std::string_view StagingPrefix = ".import-staging-";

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

// Hands the reader's events to the document, refusing an array or object nested deeper
// than the bound (the parse then ends with nothing built past it).
class CDepthBound {
public:
    CDepthBound(CJsonDocument& doc, size_t maxDepth) : m_doc(doc), m_nLeft(maxDepth) {}

    bool Null() { return m_doc.Null(); }
    bool Bool(bool b) { return m_doc.Bool(b); }
    bool Int(int i) { return m_doc.Int(i); }
    bool Uint(unsigned i) { return m_doc.Uint(i); }
    bool Int64(int64_t i) { return m_doc.Int64(i); }
    bool Uint64(uint64_t i) { return m_doc.Uint64(i); }
    bool Double(double d) { return m_doc.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return m_doc.RawNumber(text, length, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_doc.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_doc.Key(text, length, copy); }
    bool StartObject() { return m_nLeft-- > 0 && m_doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return ++m_nLeft, m_doc.EndObject(members); }
    bool StartArray() { return m_nLeft-- > 0 && m_doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return ++m_nLeft, m_doc.EndArray(elements); }

private:
    CJsonDocument& m_doc;
    size_t m_nLeft;
};

// One JSON value, strict UTF-8, nested at most maxDepth deep, nothing but white space behind.
bool Parse(std::string_view text, CJsonDocument& doc, size_t maxDepth = MaxJsonDepth)
{
    bool parsed = false;
    auto generate = [&](CJsonDocument& target) {
        rapidjson::MemoryStream memory(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator> reader;
        CDepthBound handler(target, maxDepth);
        parsed = !reader.Parse<ParseFlags>(in, handler).IsError();
        return parsed;
    };
    doc.Populate(generate);
    return parsed;
}

// The bytes of a regular file below the size bound, read without following a link.
std::optional<std::string> ReadSettingsFileBytes(const std::string& path)
{
    return OVFolderAccess::ContentsOfLocalFile(path.c_str(), OVImportExportMaxFileBytes - 1, false);
}

std::string FolderWithoutSlash()
{
    std::string folder = OVSettingsFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether the file of the relative path can be put in root without replacing anything but a
// file: every folder it passes through is a folder (no link) or missing, and the path itself
// is a regular file (no link) or missing.
bool PathCanHold(const std::string& root, const std::string& relative)
{
    for (size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
        const bool last = slash == std::string::npos;
        struct stat info {};
        if (::lstat((root + "/" + relative.substr(0, slash)).c_str(), &info) != 0)
            return errno == ENOENT;
        if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
            return false;
        if (last)
            return true;
    }
}

// Removes the staging folders of imports that ended without cleaning up: this process's own
// and those of processes no longer running.
void RemoveStaleStagings(const std::string& root)
{
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.substr(0, StagingPrefix.size()) != StagingPrefix)
            continue;
        const std::string digits = name.substr(StagingPrefix.size());
        const bool number = !digits.empty() && digits.size() < 10 &&
                            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const pid_t pid = number ? pid_t(std::stol(digits)) : 0;
        if (!number || pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale)
        fs::remove_all(path, ec);
}

// Puts staged files in place of the settings files and takes the files the import lacks
// away, keeping every replaced or taken file aside in the staging folder until Keep, so Undo
// brings the folder back as it was. Renames go through the write calls. The caller holds
// OVSettingsFileLock.
class CFilePlacement {
public:
    CFilePlacement(std::string root, std::string staging)
        : m_root(std::move(root)), m_staging(std::move(staging)), m_aside(m_staging + "/.replaced")
    {
    }

    ~CFilePlacement()
    {
        if (!m_bKept)
            Undo();
    }

    CFilePlacement(const CFilePlacement&) = delete;
    CFilePlacement& operator=(const CFilePlacement&) = delete;

    /// Puts the staged file of relative in place; the reason in words when it fails.
    std::optional<std::string> Put(const std::string& relative)
    {
        if (std::optional<std::string> failed = MakeFolders(relative))
            return failed;
        if (std::optional<std::string> failed = TakeAside(relative))
            return failed;
        if (Rename(m_staging + "/" + relative, Target(relative)) != 0)
            return std::strerror(errno);
        m_steps.back().placed = true;
        return std::nullopt;
    }

    /// Takes the settings file of relative away.
    std::optional<std::string> Remove(const std::string& relative) { return TakeAside(relative); }

    /// The import stands: the files kept aside go with the staging folder.
    void Keep() { m_bKept = true; }

    /// Every step taken back, newest first, and the folders made for the import removed;
    /// false when a file kept aside could not go back (it stays in the staging folder).
    bool Undo()
    {
        bool restored = true;
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            if (step->placed)
                ::unlink(Target(step->relative).c_str());
            if (step->aside && Rename(m_aside + "/" + step->relative, Target(step->relative)) != 0)
                restored = false;
        }
        m_steps.clear();
        for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
            ::rmdir(folder->c_str());
        m_made.clear();
        return restored;
    }

private:
    struct CStep {
        std::string relative;
        bool aside = false;   // the file there before is kept aside
        bool placed = false;  // the staged file is in place
    };

    static int Rename(const std::string& from, const std::string& to)
    {
        return ov::WriteFileCalls().pfnRename(from.c_str(), to.c_str());
    }

    std::string Target(const std::string& relative) const { return m_root + "/" + relative; }

    // The folders of relative that are missing, made one by one and remembered.
    std::optional<std::string> MakeFolders(const std::string& relative)
    {
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            const std::string folder = Target(relative.substr(0, slash));
            if (::mkdir(folder.c_str(), 0777) == 0)
                m_made.push_back(folder);
            else if (errno != EEXIST)
                return std::strerror(errno);
        }
        return std::nullopt;
    }

    // Starts the step of relative, moving the file there (if any) aside.
    std::optional<std::string> TakeAside(const std::string& relative)
    {
        m_steps.push_back({relative});
        struct stat info {};
        if (::lstat(Target(relative).c_str(), &info) != 0)
            return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
        const std::string aside = m_aside + "/" + relative;
        std::error_code ec;
        fs::create_directories(fs::path(aside).parent_path(), ec);
        if (ec)
            return ec.message();
        if (Rename(Target(relative), aside) != 0)
            return std::strerror(errno);
        m_steps.back().aside = true;
        return std::nullopt;
    }

    std::string m_root;
    std::string m_staging;
    std::string m_aside;
    std::vector<CStep> m_steps;
    std::vector<std::string> m_made;
    bool m_bKept = false;
};

// The export file parsed, or nothing when bytes are none: a JSON object whose
// "OrvaneSettings" is the integer of the format, whose "defaults" and "files" are objects.
bool ReadSettingsData(std::string_view bytes, CJsonDocument& doc)
{
    if (bytes.empty() || !Parse(bytes, doc) || !doc.IsObject())
        return false;
    const auto format = doc.FindMember("OrvaneSettings");
    const auto defaults = doc.FindMember("defaults");
    const auto files = doc.FindMember("files");
    return format != doc.MemberEnd() && format->value.IsInt() && format->value.GetInt() == OVImportExportFormat &&
           defaults != doc.MemberEnd() && defaults->value.IsObject() && files != doc.MemberEnd() &&
           files->value.IsObject();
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
    if (extension == ".json" && Parse(bytes, parsed, MaxFileJsonDepth) && (parsed.IsObject() || parsed.IsArray())) {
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
    return ReadSettingsData(bytes, doc);
}

bool OVImportSettingsData(std::string_view bytes, std::string& error)
{
    error.clear();
    CJsonDocument doc;
    if (!ReadSettingsData(bytes, doc)) {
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

    // The files are written into a staging folder first and put in place, keeping the files
    // they replace aside; the remembered values are saved last. A failure at any step puts
    // back what the steps before changed.
    const std::string staging = root + "/" + std::string(StagingPrefix) + std::to_string(::getpid());
    // The caller of fail holds OVSettingsFileLock.
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        error = OVLocalizedWith("The settings could not be imported: %s", reason);
        return false;
    };
    CFilePlacement placement(root, staging);
    // Puts the files back; should one not go back, the staging folder keeps it and says where.
    const auto undo = [&](const std::string& reason) {
        if (placement.Undo())
            return fail(reason);
        error = OVLocalizedWith("The settings could not be imported: %s", reason) + " " +
                OVLocalizedWith("Some settings files could not be put back; they are kept in %s.", staging);
        return false;
    };
    OVUserDefaults& store = OVUserDefaults::Standard();
    CJsonDocument was;
    if (!Parse(store.DomainJson(), was) || !was.IsObject()) {
        error = OVLocalized("The settings could not be imported: the settings now in use could not be read.");
        return false;
    }
    std::unique_lock lock(OVSettingsFileLock());
    RemoveStaleStagings(root);
    for (const auto& [relative, file] : decoded) {
        if (!PathCanHold(root, relative)) {
            error = OVLocalizedWith(
                "The settings could not be imported: a folder, a link or a file stands where %s goes.", relative);
            return false;
        }
    }
    for (const auto& [relative, file] : decoded) {
        const std::string path = staging + "/" + relative;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (ec)
            return fail(ec.message());
        const ov::CReplaceOutcome written =
            ov::ReplaceFileBytesOutcome(ov::posix::PathFromUtf8(path).c_str(), file, true, false);
        if (!written.Replaced())
            return fail(written.errorNumber ? std::strerror(written.errorNumber) : "the file could not be written");
    }
    for (const auto& [relative, file] : decoded) {
        if (const std::optional<std::string> failed = placement.Put(relative))
            return undo(*failed);
    }
    for (const std::string& relative : OVSettingsFiles()) {
        if (decoded.contains(relative))
            continue;
        if (const std::optional<std::string> failed = placement.Remove(relative))
            return undo(*failed);
    }
    lock.unlock();

    // The setting keys become the file's; keys that are no settings stay. When they cannot
    // be saved, the values before are put back and so are the files.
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
    const COVSettingsWrite written = store.Synchronize();
    lock.lock();
    if (!written.Ok()) {
        lock.unlock();
        setKeys(was);
        store.Synchronize();
        lock.lock();
        return undo(written.reason);
    }
    placement.Keep();
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return true;
}
