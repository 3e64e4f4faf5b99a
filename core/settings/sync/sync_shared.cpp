#include "core/settings/sync/sync_shared.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/settings/reg_settings.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace ov {
namespace {

// Host settings that stay on each machine whatever their flags: AI choices, memory and
// thread limits, window sizes and places, and colours of the machine's own bars.
constexpr std::array<std::string_view, 26> NeverShared = {
    "EnableAI",        "AIAssistProvider", "AIAssistShowStatus", "AutoMemorySizes",  "MaxReserveBits",
    "MemoryFileMB",    "MaxMemoryMB",      "MaxThreads",         "SortMemoryPercent", "MemoryThreshold",
    "BarBackColor",    "BarTextColor",     "UseSysColorBar",     "CaretColor",        "CaretColorOvr",
    "CloseAllCombined", "RegexEngine",     "UseDirectWrite",     "AlwaysTop",         "Overwrite",
    "FavWidth",        "StartDlgSize",     "SortOptions",        "PromptRemoveMarker", "FastViewSize",
    "FilterExtractFlags",
};

constexpr std::array<std::string_view, 3> SharedFamilies = {"cust.", "hilite.", "outline."};

// Keys derived from these settings (a name, a full stop and an index ...) start with them
// too, so a prefix test excludes them with the setting.
constexpr std::array<std::string_view, 12> ExcludedPrefixes = {
    "cust.m_alfScreen",     "cust.m_alfPrint",      "cust.m_szBackupPath",  "cust.m_bBackupFolder",
    "cust.m_szAutoSavePath", "cust.m_szInitialFolder", "cust.m_szTemplateFile", "cust.m_bAutoSaveFolder",
    "cust.m_bInitialFolder", "cust.m_bNewTemplate",  "cust.m_nCrLfNew",      "cust.m_byteLsp",
};

constexpr std::string_view ExcludedKey = "cust.m_bDetectAll";

std::string HashText(uint64_t hash)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[std::size_t(i)] = Digits[hash & 15];
    return text;
}

bool IsKeptFileByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '(' ||
           c == ')' || c == '-' || c == '.' || c == '_';
}

// Walks the four maps of store and calls keep(key) for each entry; copies the kept ones.
template <typename TKeep>
void CopyEntries(const CMemorySettings& store, CMemorySettings& out, TKeep keep)
{
    for (const auto& [key, value] : store.Ints())
        if (keep(key))
            out.SetInt(key, value);
    for (const auto& [key, value] : store.Strings())
        if (keep(key))
            out.SetString(key, value);
    for (const auto& [key, value] : store.IntArrays())
        if (keep(key))
            out.SetIntArray(key, value);
    for (const auto& [key, value] : store.StringArrays())
        if (keep(key))
            out.SetStringArray(key, value);
}

bool HasKey(const CMemorySettings& store, const std::string& key)
{
    return store.Ints().count(key) || store.Strings().count(key) || store.IntArrays().count(key) ||
           store.StringArrays().count(key);
}

}  // namespace

uint64_t SyncFnv1a(const void* data, std::size_t length)
{
    return ::Fnv1a64(static_cast<const unsigned char*>(data), length);
}

std::string SyncHashOfBytes(const void* data, std::size_t length)
{
    return HashText(SyncFnv1a(data, length));
}

std::string SyncHashOfInt(int32_t value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return SyncHashOfBytes(digits, std::size_t(end - digits));
}

std::string SyncHashOfString(std::u16string_view text)
{
    std::string bytes = "\"";
    bytes += SyncTextToUtf8(text);
    return SyncHashOfBytes(bytes.data(), bytes.size());
}

std::string SyncTextToUtf8(std::u16string_view text)
{
    std::string bytes;
    SettingsTextToUtf8(text, bytes);
    return bytes;
}

std::string CSyncValue::Hash() const
{
    switch (type) {
    case Number: return SyncHashOfInt(number);
    case Text: return SyncHashOfString(text);
    case Bytes: return SyncHashOfBytes(bytes.data(), bytes.size());
    default: return {};
    }
}

bool SyncSharedInt(int64_t value, int32_t* pOut)
{
    if (value < INT32_MIN || value > int64_t(UINT32_MAX))
        return false;
    *pOut = int32_t(uint32_t(uint64_t(value)));
    return true;
}

bool IsSyncSharedEntry(const CRegEntryDefault& entry)
{
    if (entry.flags & RegEntryLocalOnly)
        return false;
    const std::string_view name = entry.name ? entry.name : "";
    for (std::string_view never : NeverShared)
        if (name == never)
            return false;
    return true;
}

bool IsSyncSharedEntryValue(const CRegEntryDefault& entry, int32_t value)
{
    return (uint32_t(value) & ~entry.nValidMask) == 0;
}

bool IsSyncSharedConfigKey(std::string_view key)
{
    bool inFamily = false;
    for (std::string_view family : SharedFamilies)
        inFamily = inFamily || key.starts_with(family);
    if (!inFamily || key == ExcludedKey)
        return false;
    for (std::string_view prefix : ExcludedPrefixes)
        if (key.starts_with(prefix))
            return false;
    return true;
}

bool IsSyncSharedConfigList(std::string_view key)
{
    return IsSyncSharedConfigKey(key) && !key.starts_with("cust.");
}

CMemorySettings SyncSharedConfigPart(const CMemorySettings& store)
{
    CMemorySettings part;
    CopyEntries(store, part, [](const std::string& key) { return IsSyncSharedConfigKey(key); });
    return part;
}

void MergeSyncSharedConfig(CMemorySettings& local, const CMemorySettings& received)
{
    const CMemorySettings part = SyncSharedConfigPart(received);
    CMemorySettings merged;
    CopyEntries(local, merged,
                [&part](const std::string& key) { return !IsSyncSharedConfigList(key) && !HasKey(part, key); });
    CopyEntries(part, merged, [](const std::string&) { return true; });
    local = std::move(merged);
}

bool IsSyncSharedItem(std::string_view name)
{
    return name.size() >= 3 && name[1] == ':' && (name[0] == 'c' || name[0] == 'l' || name[0] == 'r');
}

bool IsSyncSharedFileItem(std::string_view name)
{
    return IsSyncSharedItem(name) && name[0] != 'r';
}

namespace {

void AppendEscaped(std::string& file, unsigned char c)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    if (IsKeptFileByte(c)) {
        file += char(c);
    } else {
        file += '%';
        file += Hex[c >> 4];
        file += Hex[c & 15];
    }
}

// "sync_", the escaped kind letter, "_", the escaped name, suffix, ".json". The cut
// length gives up the suffix's room, so a cut name with its suffix still fits.
std::string ItemFileName(std::string_view name, std::string_view suffix)
{
    std::string file = "sync_";
    // The kind letter is escaped too: a name that is not an item name must still give a
    // plain file name, never a path.
    AppendEscaped(file, name.empty() ? 'x' : static_cast<unsigned char>(name[0]));
    file += '_';
    const std::size_t start = file.size();
    const std::size_t cut = SyncFileNameCut - std::min(suffix.size(), SyncFileNameCut / 2);
    // Where the escaped name may be cut: the end of the last whole byte's form within
    // the cut length, so an escape is never split.
    std::size_t cutAt = start;
    for (std::size_t i = 2; i < name.size(); ++i) {
        AppendEscaped(file, static_cast<unsigned char>(name[i]));
        if (file.size() - start <= cut)
            cutAt = file.size();
    }
    if (file.size() + suffix.size() + 5 > SyncFileNameMax) {
        // Too long for a file name: keep a readable head and tell names apart by the hash
        // of the whole item name. "~" is escaped in every other name, so no short name
        // can meet a cut one.
        file.resize(cutAt);
        file += '~';
        file += HashText(SyncFnv1a(name.data(), name.size()));
    }
    file += suffix;
    file += ".json";
    return file;
}

}  // namespace

std::string SyncSharedFileName(std::string_view name)
{
    return ItemFileName(name, {});
}

std::string SyncSharedVersionFileName(std::string_view name, int64_t version, std::string_view hash)
{
    std::string suffix = "~n";
    suffix += std::to_string(version < 0 ? 0 : version);
    suffix += '~';
    suffix += hash.substr(0, 16);
    return ItemFileName(name, suffix);
}

bool IsSyncSharedFileName(std::string_view fileName)
{
    if (fileName.size() < 6 || fileName.size() > SyncFileNameMax || !fileName.starts_with("sync_"))
        return false;
    return fileName.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos;
}

}  // namespace ov
