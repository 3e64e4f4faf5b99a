#include "app/settings/settings_folder.h"

#include "app/settings/user_defaults.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/folder_access.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_paths.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Process-wide state of the settings folder. The override and the hooks are set on the main
// thread (the hooks at start, before the core start runs ahead).
struct CFolderState {
    std::mutex lock;
    std::string overrideFolder;
    std::function<void()> forgetPrintInfos;
    std::vector<std::function<void()>> loadedFlagClearers;
    std::function<void(const std::string&)> reporter;
    std::set<std::string, std::less<>> reported;
    std::vector<std::string> unshown;  // reported before a reporter was set
    std::set<std::string, std::less<>> keptAside;
    std::set<std::string, std::less<>> toldRead;  // files whose damaged read was told
    std::set<std::string, std::less<>> toldCopy;  // files whose kept copy was named
};

CFolderState& State()
{
    static CFolderState* state = new CFolderState;  // never destroyed: writers may run at exit
    return *state;
}

std::atomic<bool> g_resetting{false};

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Creates the missing folders of folder (the last one private, as the settings folder is).
// Errors are left to the write that follows, which reports them.
void MakeFolder(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), slash + 1 == folder.size() ? 0700 : 0755);
}

std::string ReasonOf(const ov::CReplaceOutcome& outcome)
{
    if (outcome.errorNumber)
        return std::strerror(outcome.errorNumber);
    if (outcome.status == ov::E_ACCESSDENIED)
        return OVLocalized("the file cannot be replaced in one step (it has several links or another owner)");
    return OVLocalized("the file could not be written");
}

// Removes one entry of a folder being emptied: a real folder with its contents, anything
// else (a symbolic link among them) as itself. True when it is gone.
bool RemoveEntry(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    bool ok = true;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            ok = RemoveEntry(path + "/" + entry->d_name) && ok;
        }
        ::closedir(dir);
    } else {
        ok = false;
    }
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && ok;
}

}  // namespace

// ---- the folder and its files ----------------------------------------------------------------

std::string OVSettingsFolder()
{
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!state.overrideFolder.empty())
            return state.overrideFolder;
    }
    return ov::SettingsFolder();
}

void OVSetSettingsFolder(const std::string& folder)
{
    // The user defaults live in the folder too: pending changes go to the old one, and the
    // next read comes from the new one.
    OVUserDefaults::Standard().Synchronize();
    std::vector<std::function<void()>> clearers;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        state.overrideFolder = WithSlash(folder);
        clearers = state.loadedFlagClearers;
    }
    for (const std::function<void()>& clear : clearers)
        clear();
    OVUserDefaults::Standard().Forget();
    OVForgetPrintInfos();
    OVSetFastViewDiffFolder();
}

std::string OVSettingsFileURL(std::string_view name)
{
    const std::string folder = OVSettingsFolder();
    return folder.empty() ? std::string() : folder + std::string(name);
}

bool OVReadSettingsFile(const std::string& path, ov::CMemorySettings& store)
{
    return OVReadSettingsFileOutcome(path, store).Usable();
}

ov::CSettingsRead OVReadSettingsFileOutcome(const std::string& path, ov::CMemorySettings& store)
{
    std::string bytes;
    return OVReadSettingsFileBytes(path, store, bytes);
}

ov::CSettingsRead OVReadSettingsFileBytes(const std::string& path, ov::CMemorySettings& store, std::string& bytes)
{
    bytes.clear();
    if (path.empty()) {
        ov::CSettingsRead none;
        none.result = ov::CSettingsRead::EResult::Missing;
        return none;
    }
    ov::CSettingsRead read = ov::ReadSettingsBytes(path, bytes, ov::MaxSettingsFileBytes);
    if (read.result == ov::CSettingsRead::EResult::Whole)
        read = ov::ReadSettingsJson(bytes.data(), bytes.size(), store);
    if (read.Damaged())
        OVTellDamagedSettingsFile(path, read, bytes);
    return read;
}

std::mutex& OVSettingsFileLock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed: writers may run at exit
    return *lock;
}

namespace {

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// A copy of bytes, the damaged file's content, beside path (an identical copy is reused).
// The name of the copy, or empty with why set.
std::string KeepCopy(const std::string& path, const std::string& bytes, std::string& why)
{
    int errorNumber = 0;
    const std::string name = ov::KeepSettingsCopy(path, bytes, errorNumber);
    if (name.empty())
        why = errorNumber ? std::strerror(errorNumber) : OVLocalized("every name for a copy is taken");
    return name;
}

// Tells message once through the reporter (the toolkit's alert), else standard error and
// keeps it for the reporter to come.
void Tell(const std::string& message)
{
    std::function<void(const std::string&)> reporter;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        reporter = state.reporter;
        if (!reporter)
            state.unshown.push_back(message);
    }
    if (reporter)
        reporter(message);
    else
        std::fprintf(stderr, "Orvane: %s\n", message.c_str());
}

using CToldSet = std::set<std::string, std::less<>>;

// Tells text once per path for the set told: "%1" becomes path quoted, "%2" the file name of
// name quoted.
void TellOnce(CToldSet CFolderState::*told, const std::string& path, std::string_view text, const std::string& name)
{
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!(state.*told).insert(path).second)
            return;
    }
    std::string message = OVLocalized(text);
    message.replace(message.find("%2"), 2, ov::QuotedSettingsName(FileNameOf(name)));
    message.replace(message.find("%1"), 2, ov::QuotedSettingsName(path));
    Tell(message);
}

// A write refused with reason, whose "%s" becomes why.
COVSettingsWrite LeftAsItIs(const char* reason, const std::string& why)
{
    std::string words = OVLocalized(reason);
    words.replace(words.find("%s"), 2, why);
    return {ov::E_ACCESSDENIED, words};
}

}  // namespace

void OVTellDamagedSettingsFile(const std::string& path, const ov::CSettingsRead& read, const std::string& bytes)
{
    if (!read.Damaged())
        return;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!state.toldRead.insert(path).second)
            return;
    }
    std::string message;
    if (read.Usable() || read.result == ov::CSettingsRead::EResult::NotSettings) {
        // Its bytes were read: a copy keeps them before any write replaces the file.
        std::string why;
        const std::string copy = KeepCopy(path, bytes, why);
        message = OVLocalized(read.Usable() ? "The settings file %1 was not read whole: %2. What it could not read "
                                              "uses its defaults."
                                            : "The settings file %1 was not read: %2. Its settings use their defaults.");
        if (!copy.empty()) {
            message += " " + OVLocalized("A copy of the file as it was is kept as %3.");
            CFolderState& state = State();
            std::lock_guard guard(state.lock);
            state.toldCopy.insert(path);
        }
        else
            message += " " + OVLocalized("No copy of it could be kept (%3), so the editor will not save over it.");
        const size_t at3 = message.find("%3");
        message.replace(at3, 2, copy.empty() ? why : ov::QuotedSettingsName(FileNameOf(copy)));
    } else {
        // Its bytes could not be read: the move aside, before anything is written there,
        // tells the name it got.
        message = OVLocalized("The settings file %1 could not be read: %2. Its settings use their defaults. Before "
                              "anything is saved over it, the editor moves the file aside and tells where.");
    }
    const size_t at2 = message.find("%2");
    message.replace(at2, 2, ov::SettingsReadWords(read));
    const size_t at1 = message.find("%1");
    message.replace(at1, 2, ov::QuotedSettingsName(path));
    Tell(message);
}

void OVTellValuesNotTaken(const std::string& path, const std::vector<std::string>& keys)
{
    if (keys.empty())
        return;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!state.toldRead.insert("values:" + path).second)
            return;
    }
    const std::string list = ov::SettingsKeyList(keys);
    std::string message = OVLocalized(keys.size() == 1
                                          ? "The settings file %1 holds a value the editor does not take (of another "
                                            "kind or out of range): %2. It uses its default."
                                          : "The settings file %1 holds values the editor does not take (of another "
                                            "kind or out of range): %2. They use their defaults.");
    message.replace(message.find("%2"), 2, list);
    message.replace(message.find("%1"), 2, ov::QuotedSettingsName(path));
    Tell(message);
}

void OVTellAboutSettingsFileOnce(const std::string& path, std::string_view subject, const std::string& message)
{
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!state.toldRead.insert(std::string(subject) + ":" + path).second)
            return;
    }
    Tell(message);
}

COVSettingsWrite OVKeepBeforeWrite(const std::string& path, const ov::CSettingsRead& read, const std::string& bytes)
{
    if (!read.Damaged() || !Exists(path))
        return {};  // nothing there to lose
    std::string why;
    if (read.Usable() || read.result == ov::CSettingsRead::EResult::NotSettings) {
        const std::string copy = KeepCopy(path, bytes, why);
        if (copy.empty())
            return LeftAsItIs("the file was not read whole and no copy of it could be kept (%s), so it was left as "
                              "it is",
                              why);
        // A copy the read could not keep, kept now: its name is told once.
        TellOnce(&CFolderState::toldCopy, path,
                 "The settings file %1, which was not read whole, is about to be saved over: a copy of it as it was "
                 "is kept as %2.",
                 copy);
        return {};
    }
    if (OVKeepUnreadableSettingsFile(path))
        return {};
    why = errno ? std::strerror(errno) : OVLocalized("every name for a copy is taken");
    return LeftAsItIs("the file could not be read and could not be moved aside (%s), so it was left as it is", why);
}

bool OVKeepUnreadableSettingsFile(const std::string& path)
{
    if (!Exists(path))
        return true;  // nothing there to keep
    int why = 0;
    const std::string aside = ov::MoveSettingsFileAside(path, why);
    if (aside.empty()) {
        // Another editor moved the file away meanwhile: nothing is left to keep.
        if (why == ENOENT && !Exists(path))
            return true;
        errno = why;
        return false;
    }
    TellOnce(&CFolderState::keptAside, path,
             "The settings file %1, which could not be read, was moved aside to %2, so that nothing saved there "
             "replaces it.",
             aside);
    return true;
}

COVSettingsWrite OVWriteSettingsBytes(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return {ov::E_PATH_NOT_FOUND, OVLocalized("there is no settings folder (neither XDG_CONFIG_HOME nor HOME is set)")};
    MakeFolder(path.substr(0, path.rfind('/') + 1));
    const ov::CReplaceOutcome outcome = ov::ReplaceFileBytesOutcome(ov::posix::PathFromUtf8(path).c_str(), bytes, true);
    if (outcome.Replaced())
        return {};
    return {outcome.status, ReasonOf(outcome)};
}

namespace {

// The store last written to a settings file with the text written: while the file still
// holds exactly that text, the next update starts from the store instead of parsing the file
// again (the parse is most of an update's work; comparing the bytes is cheap). Guarded by
// the settings files' lock.
struct CWrittenStore {
    std::string path;
    std::string text;
    ov::CMemorySettings store;
};

std::map<std::string, CWrittenStore, std::less<>>& WrittenStores()
{
    static auto* stores = new std::map<std::string, CWrittenStore, std::less<>>;  // never destroyed
    return *stores;
}

// Whether the file at path holds exactly text.
bool FileHolds(const std::string& path, const std::string& text)
{
    std::string bytes;
    return ov::ReadSettingsBytes(path, bytes, text.size()).result == ov::CSettingsRead::EResult::Whole &&
           bytes == text;
}

// The file's store: the one written last when the file is unchanged since, else read. A
// file not read whole is kept (a copy, or moved aside) first; keep says whether that failed.
ov::CMemorySettings CurrentStore(std::string_view name, const std::string& path, COVSettingsWrite& keep)
{
    auto& stores = WrittenStores();
    ov::CMemorySettings store;
    if (auto it = stores.find(name); it != stores.end()) {
        const bool same = it->second.path == path && FileHolds(path, it->second.text);
        if (same)
            store = std::move(it->second.store);
        stores.erase(it);
        if (same)
            return store;
    }
    std::string bytes;
    const ov::CSettingsRead read = OVReadSettingsFileBytes(path, store, bytes);
    keep = OVKeepBeforeWrite(path, read, bytes);
    return store;
}

}  // namespace

COVSettingsWrite OVUpdateSettingsFile(std::string_view name, const std::function<void(ov::CMemorySettings&)>& writer)
{
    COVSettingsWrite write;
    {
        std::lock_guard guard(OVSettingsFileLock());
        const std::string path = OVSettingsFileURL(name);
        ov::CMemorySettings store = CurrentStore(name, path, write);
        writer(store);
        bool badKey = false;
        const std::string text = write.Ok() ? ov::SettingsToJson(store, &badKey) : std::string();
        if (!write.Ok())
            ;  // the file was not read whole and could not be kept: it stays as it is
        else if (badKey)
            write = {ov::E_INVALIDARG, OVLocalized("a key is not valid UTF-8")};
        else
            write = OVWriteSettingsBytes(path, text);
        if (write.Ok())
            WrittenStores().insert_or_assign(std::string(name), CWrittenStore {path, text, std::move(store)});
    }
    if (!write.Ok())
        OVReportSettingsWriteFailure(name, write);
    return write;
}

COVSettingsWrite OVUpdateSettingsJson(const std::function<void(ov::CMemorySettings&)>& writer)
{
    return OVUpdateSettingsFile(OVSettingsFileName, writer);
}

// ---- reporting write failures -------------------------------------------------------------

void OVReportSettingsWriteFailure(std::string_view name, const COVSettingsWrite& write)
{
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        if (!state.reported.insert(std::string(name)).second)
            return;
    }
    std::string message = OVLocalized("The settings could not be saved: %s");
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, std::string(name) + ": " + write.reason);
    Tell(message);
}

void OVSetSettingsWriteReporter(std::function<void(const std::string& message)> reporter)
{
    std::vector<std::string> unshown;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        state.reporter = reporter;
        if (reporter)
            unshown.swap(state.unshown);
    }
    // A failure of the start-up load (before the toolkit came) is shown now.
    for (const std::string& message : unshown)
        reporter(message);
}

void OVForgetSettingsWriteReports()
{
    CFolderState& state = State();
    std::lock_guard guard(state.lock);
    state.reported.clear();
    state.keptAside.clear();
    state.toldRead.clear();
    state.toldCopy.clear();
    state.unshown.clear();
}

// ---- reset ----------------------------------------------------------------------------------

bool OVResetSettings(const std::string& folder, std::string_view domain)
{
    g_resetting = true;
    OVForgetPrintInfos();
    bool ok = true;
    const std::string root = WithSlash(folder);
    if (DIR* dir = root.empty() ? nullptr : ::opendir(root.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        std::lock_guard guard(OVSettingsFileLock());
        for (const std::string& name : names)
            ok = RemoveEntry(root + name) && ok;
    } else if (!root.empty() && errno != ENOENT) {
        ok = false;
    }
    if (!domain.empty()) {
        OVUserDefaults::Standard().RemovePersistentDomain();
        OVForgetOptions();
    }
    return ok;
}

bool OVResettingSettings()
{
    return g_resetting;
}

void OVClearResettingForTests()
{
    g_resetting = false;
}

void OVStopSavingSettings()
{
    g_resetting = true;
    OVForgetPrintInfos();
}

void OVSetPrintInfosForgetter(std::function<void()> forget)
{
    CFolderState& state = State();
    std::lock_guard guard(state.lock);
    state.forgetPrintInfos = std::move(forget);
}

void OVForgetPrintInfos()
{
    std::function<void()> forget;
    {
        CFolderState& state = State();
        std::lock_guard guard(state.lock);
        forget = state.forgetPrintInfos;
    }
    if (forget)
        forget();
}

void OVAddLoadedFlagClearer(std::function<void()> clear)
{
    CFolderState& state = State();
    std::lock_guard guard(state.lock);
    state.loadedFlagClearers.push_back(std::move(clear));
}

// ---- state folders --------------------------------------------------------------------------

std::string OVStateFolder()
{
    return OVCrashStateFolder();
}

std::string OVChosenBackupsFolder()
{
    return WithSlash(OVUserDefaults::Standard().String("OVBackupsFolder").value_or(""));
}

void OVSetBackupsFolder(const std::string& folder)
{
    if (folder.empty())
        OVUserDefaults::Standard().Remove("OVBackupsFolder");
    else
        OVUserDefaults::Standard().SetString("OVBackupsFolder", folder);
}

std::string OVBackupsFolder()
{
    const std::string chosen = OVChosenBackupsFolder();
    if (!chosen.empty() && OVFolderAccess::IsGranted(chosen))
        return chosen;
    const std::string state = OVStateFolder();
    return state.empty() ? std::string() : state + "Backups/";
}

void OVSetFastViewDiffFolder()
{
    const std::string state = OVStateFolder();
    g_HostSettings.m_sFastViewDiffFolder = state.empty() ? std::u16string() : ov::posix::PathFromUtf8(state + "FastViewDiff");
}
