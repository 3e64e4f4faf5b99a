/*
 * Turns English texts, command IDs and string numbers into text in the language of the resources,
 * and converts between UTF-8, UTF-16 and other code pages. A lookup by English text goes through
 * the map read from app-strings.json, whose entries hold translations or name an entry of the
 * string table; that table comes from the strings file of the resource language. The language, the
 * tables and the caches sit in one process-wide record. OVLocalized does not load the table, so
 * OVLoadStringTable has to run first: until then, without an explicit language, texts stay
 * English. JSON files can be parsed ahead on the work pool, and the first reader of such a path
 * collects the result.
 */
#include "app/shell/strings.h"

#include "app/shell/options.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"
#include "core/settings/string_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// KnownLanguage hands out pointers into this array, so they stay valid for the whole run and can
// be kept in an atomic.
constexpr std::array<const char*, 12> Languages = {"cs", "de", "en-GB", "en-US", "es", "fr",
                                                    "it", "nl", "zh-Hans", "zh-Hant", "ja", "ko"};
constexpr const char* BaseLanguage = "en-US";
constexpr std::string_view Ellipsis = "\u2026";

// The interned code of a known language, or null.
const char* KnownLanguage(std::string_view code)
{
    // The comparison is exact: "de" is known, "de-AT" and "DE" are not. OVResourceLanguageFor does
    // the mapping from regional tags.
    for (const char* known : Languages)
        if (code == known)
            return known;
    return nullptr;
}

// The is_transparent member, together with std::equal_to<>, lets the map be searched with a
// string_view without building a std::string for the key.
struct CStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One entry of the map of application texts: the string-table name it points at
// ("menu.ID" or "popup.Name"), or its translations by language code.
struct CAppText {
    // When this is set, OVLocalized looks at the string table and does not consult the
    // translations.
    std::string tableName;
    std::vector<std::pair<std::string, std::string>> translations;
};

using CAppTextMap = std::unordered_map<std::string, CAppText, CStringHash, std::equal_to<>>;

/// A preloaded read; the record itself is the pool item's argument, so a reader that holds
/// it takes back its own item and never another read's that got a freed address.
struct CJsonRead {
    std::string path;
    std::mutex lock;
    std::condition_variable doneSignal;
    // Guarded by lock, as json is; the waiter tests it so that a signal sent before it began to
    // wait is not missed.
    bool done = false;
    OVJson json;
    /// The queued item's reference (set before it is queued, dropped by the read).
    std::shared_ptr<CJsonRead> self;
};

// Process-wide state. The table language is set once by the load; the rest belongs to the
// main thread except the pending reads, which have their own lock.
struct CStringsState {
    std::mutex loadLock;
    // Set last by the load, with release order: a thread that sees true also sees the filled
    // table.
    std::atomic<bool> tableLoaded{false};
    // Stays null when no strings file was found, which makes OVStringLanguage answer the base
    // language.
    std::atomic<const char*> tableLanguage{nullptr};
    // True after the first search even if it found nothing, so the folders are not searched again.
    bool pathFound = false;
    std::string stringsPath;

    std::string explicitLanguage;
    std::string explicitPath;
    // Present only when OVSetStringLanguage got a path. With a language but no path, hasExplicit
    // is true and lookups still read the global table.
    std::unique_ptr<ov::CStringTable> privateTable;
    bool hasExplicit = false;

    bool appTextsLoaded = false;
    CAppTextMap appTexts;
    // By the path of the strings file: command ID to the number of its string. Keying by path
    // keeps the private table's map apart from the global one.
    std::map<std::string, std::unordered_map<std::string, uint32_t>> toolTipMaps;

    std::mutex foldersLock;
    // Empty means the default search of OVResourceFolders.
    std::vector<std::string> resourceFolders;

    std::mutex pendingLock;
    // At most one read per path; OVReadJSONFile removes the entry when it takes the read.
    std::map<std::string, std::shared_ptr<CJsonRead>> pendingReads;
};

CStringsState& State()
{
    static CStringsState* state = new CStringsState;  // never destroyed: background reads use it
    return *state;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The length is tested first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The length of the valid UTF-8 sequence at text[i], 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i, char32_t& c)
{
    // The caller guarantees i < text.size(). c may hold a partial value when 0 is returned, so the
    // length has to be tested before c is used.
    const auto at = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t lead = at(i);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
    // leads above 0xF4 lie beyond U+10FFFF; all of them get length 0.
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // Keeps the payload bits of the lead byte. For E2 80 A6 the length is 3, the mask 0x0F leaves
    // 2, and the two following bytes make it 0x80 and then 0x2026.
    c = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    // Two-byte overlong forms need no test here, since the lead range starts at 0xC2. The next
    // test also refuses encoded surrogates.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

// ---- conversions ----------------------------------------------------------------------------

// File names are taken to be UTF-8: G_FILENAME_ENCODING and G_BROKEN_FILENAMES are ignored
// on purpose, so a name in another encoding shows U+FFFD for each byte that is not UTF-8.
std::string OVDisplayText(std::string_view bytes)
{
    // The one reading of a path's bytes as text, the core's (its lossless conversion, then
    // U+FFFD for each kept byte), so a name shown here is the name find in files' results and
    // every other line the core writes show, byte for byte.
    return U16ToUtf8(ov::posix::detail::PathAsText(ov::posix::PathFromUtf8(bytes)));
}

std::string OVDisplayName(std::string_view path)
{
    // A path that ends in '/' gives an empty name.
    const size_t slash = path.rfind('/');
    return OVDisplayText(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string U16ToUtf8(std::u16string_view text)
{
    // The core's converter: pairs become one character, lone surrogates U+FFFD.
    std::string out(text.size() * 3, '\0');
    // Three bytes per unit is enough: a single unit needs at most three, and a surrogate pair
    // needs four for its two units. The converter's result cuts the string to the bytes written.
    out.resize(size_t(::Utf16ToUtf8_unbound(text.data(), long(text.size()), out.data())));
    return out;
}

std::u16string Utf8ToU16(std::string_view text)
{
    std::u16string out;
    // UTF-8 never needs fewer bytes than UTF-16 needs units, so this one reservation suffices.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        size_t length = Utf8SequenceLength(text, i, c);
        if (length == 0) {
            // One bad byte is replaced and the scan resumes at the next one, so E2 80 41 gives
            // U+FFFD, U+FFFD and "A": the letter after a broken sequence is kept.
            c = 0xFFFD;
            length = 1;
        }
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += length;
    }
    return out;
}

// ---- languages ------------------------------------------------------------------------------

std::span<const char* const> OVStringLanguages()
{
    return Languages;
}

const char* OVStringLanguage()
{
    // The pointer of an explicit language points into the state and is valid until
    // OVSetStringLanguage changes it; the other two results live as long as the process.
    CStringsState& state = State();
    if (state.hasExplicit)
        return state.explicitLanguage.c_str();
    const char* table = state.tableLanguage.load(std::memory_order_acquire);
    return table ? table : BaseLanguage;
}

std::optional<std::string> OVChosenLanguage()
{
    std::optional<std::string> value = OVArgumentValue("OVLanguage");
    // An argument hides the stored option even when its value is not a known language: the result
    // is then no choice at all, not the option's value.
    const std::string code = value ? *value : OVOptionString("OVLanguage");
    if (KnownLanguage(code))
        return code;
    return std::nullopt;
}

void OVSetChosenLanguage(std::string_view code)
{
    // An unknown code removes the stored choice just as an empty one does, so a value that
    // OVChosenLanguage would refuse is not stored here.
    if (!code.empty() && KnownLanguage(code))
        OVSetOptionString("OVLanguage", code);
    else
        OVRemoveOption("OVLanguage");
}

std::vector<std::string> OVPreferredLanguages()
{
    std::vector<std::string> tags;
    auto add = [&](std::string_view value) {
        // Drops the encoding and the modifier, so "de_DE.UTF-8@euro" ends up as the tag "de-DE".
        value = value.substr(0, value.find_first_of(".@"));
        if (value.empty() || value == "C" || value == "POSIX")
            return;
        std::string tag(value);
        std::replace(tag.begin(), tag.end(), '_', '-');
        tags.push_back(std::move(tag));
    };
    // LANGUAGE is a list parted by colons, in order of preference. Its entries come first because
    // OVResourceLanguageFor takes the first tag it can map.
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // Values of all three variables are added, not just the first one set, so duplicates can
    // occur; they do no harm to a search that stops at the first match.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name))
            add(value);
    return tags;
}

std::string OVResourceLanguageFor(const std::optional<std::string>& chosen, const std::vector<std::string>& preferred)
{
    if (chosen && KnownLanguage(*chosen))
        return *chosen;
    // Tags that map to nothing are passed over: "sv-SE" followed by "de-AT" gives "de".
    for (const std::string& tag : preferred) {
        // The simplified tags have to be tested before the plain "zh" below, which would otherwise
        // claim them. What is left, such as "zh-TW" or a bare "zh", becomes zh-Hant.
        for (std::string_view p : {"zh-Hans", "zh-CN", "zh-SG"})
            if (StartsWith(tag, p))
                return "zh-Hans";
        if (StartsWith(tag, "zh"))
            return "zh-Hant";
        // Tested before the plain "en" for the same reason: "en-AU" gives en-GB, "en-CA" falls
        // through to en-US.
        for (std::string_view p : {"en-GB", "en-AU", "en-NZ", "en-IE"})
            if (StartsWith(tag, p))
                return "en-GB";
        for (const char* code : {"cs", "de", "es", "fr", "it", "nl", "ja", "ko"})
            if (StartsWith(tag, code))
                return code;
        if (StartsWith(tag, "en"))
            return "en-US";
    }
    return BaseLanguage;
}

std::string OVResourceLanguage()
{
    return OVResourceLanguageFor(OVChosenLanguage(), OVPreferredLanguages());
}

// ---- resources ------------------------------------------------------------------------------

std::vector<std::string> OVResourceFolders()
{
    CStringsState& state = State();
    {
        // The list is copied under the lock, so the caller can walk it while another thread
        // replaces the folders.
        std::lock_guard guard(state.foldersLock);
        if (!state.resourceFolders.empty())
            return state.resourceFolders;
    }
    std::vector<std::string> folders;
    char exe[4096];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        // Keeps the folder with its slash: "/opt/x/bin/app" becomes "/opt/x/bin/". Were there no
        // slash, npos + 1 would be 0 and the string empty.
        dir.resize(dir.rfind('/') + 1);
        folders.push_back(dir + "share/orvane/");
        folders.push_back(dir + "../share/orvane/");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An XDG_DATA_DIRS that is set but empty counts as unset and gets the standard folders.
    std::string_view rest = dataDirs && *dataDirs ? dataDirs : "/usr/local/share/:/usr/share/";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // Relative entries are skipped, since they would depend on the current directory.
        if (!dir.empty() && dir[0] == '/') {
            if (dir.back() != '/')
                dir += '/';
            folders.push_back(dir + "orvane/");
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

void OVSetResourceFolders(std::vector<std::string> folders)
{
    // An empty list brings back the default search. The strings file's path is remembered once
    // found, so folders set after that do not change which strings file is used.
    CStringsState& state = State();
    std::lock_guard guard(state.foldersLock);
    for (std::string& folder : folders)
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
    state.resourceFolders = std::move(folders);
}

std::string OVResourcePath(std::string_view name)
{
    for (const std::string& folder : OVResourceFolders()) {
        std::string path = folder;
        path += name;
        struct stat info {};
        // Folder order is priority: the first regular file wins. stat follows symbolic links, so a
        // link to a regular file counts too.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path;
    }
    return {};
}

namespace {

// The strings file, found once: "strings-<language>.json", else "strings.json".
const std::string& StringsFilePath(CStringsState& state)
{
    // The first call comes from OVLoadStringTable under loadLock. OVCommandToolTip runs that load
    // before it gets here, so it finds the path already settled.
    if (!state.pathFound) {
        state.stringsPath = OVResourcePath("strings-" + OVResourceLanguage() + ".json");
        if (state.stringsPath.empty())
            state.stringsPath = OVResourcePath("strings.json");
        state.pathFound = true;
    }
    return state.stringsPath;
}

const ov::CStringTable& LookupTable(CStringsState& state)
{
    return state.privateTable ? *state.privateTable : ov::GetStringTable();
}

std::optional<std::string> NamedString(CStringsState& state, const std::string& name)
{
    const auto& named = LookupTable(state).m_mapNamed;
    auto it = named.find(name);
    // An empty string in the table counts as missing, so callers take their fallback instead of
    // showing nothing.
    if (it == named.end() || it->second.empty())
        return std::nullopt;
    return U16ToUtf8(it->second);
}

void LoadAppTexts(CStringsState& state)
{
    if (state.appTextsLoaded)
        return;
    // Set before the file is read: a missing or malformed file leaves the map empty and is not
    // tried again at the next lookup.
    state.appTextsLoaded = true;
    const std::string path = OVResourcePath("app-strings.json");
    const OVJson json = path.empty() ? nullptr : OVReadJSONFile(path);
    if (!json || !json->IsObject())
        return;
    for (const auto& member : json->GetObject()) {
        if (!member.value.IsObject())
            continue;
        CAppText entry;
        // "menu" is preferred over "popup" when an entry has both.
        const auto menu = member.value.FindMember("menu");
        const auto popup = member.value.FindMember("popup");
        if (menu != member.value.MemberEnd() && menu->value.IsString())
            entry.tableName = std::string("menu.") + menu->value.GetString();
        else if (popup != member.value.MemberEnd() && popup->value.IsString())
            entry.tableName = std::string("popup.") + popup->value.GetString();
        for (const auto& translation : member.value.GetObject())
            if (translation.value.IsString())
                entry.translations.emplace_back(translation.name.GetString(), translation.value.GetString());
        // emplace keeps the first of two entries with the same English text.
        state.appTexts.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), std::move(entry));
    }
}

bool IsTrimmed(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    // The result is a view into the argument, which has to outlive it.
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// The length of the white-space or line-break character that ends text[0, end), 0 if none.
size_t SpaceBefore(const std::string& text, size_t end)
{
    if (end >= 1 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        return 1;
    // U+3000, the ideographic space, takes three bytes in UTF-8, hence the length returned.
    if (end >= 3 && text.compare(end - 3, 3, "\u3000") == 0)
        return 3;
    return 0;
}

}  // namespace

// ---- the table ------------------------------------------------------------------------------

void OVLoadStringTable()
{
    CStringsState& state = State();
    // The load may be asked for repeatedly and from several threads. This test avoids the lock
    // once the table is there; the one below catches a thread that waited for the lock while
    // another did the load.
    if (state.tableLoaded.load(std::memory_order_acquire))
        return;
    std::lock_guard guard(state.loadLock);
    if (state.tableLoaded.load(std::memory_order_relaxed))
        return;
    const std::string& path = StringsFilePath(state);
    if (!path.empty()) {
        // Swaps the temporary string for the interned pointer, because tableLanguage keeps it
        // after the string is gone.
        const char* language = KnownLanguage(OVResourceLanguage());
        if (!language)
            language = BaseLanguage;
        state.tableLanguage.store(language, std::memory_order_release);
        ov::GetStringTable().Load(ov::posix::PathFromUtf8(path).c_str(), language);
    }
    // Set even without a strings file, so the search is not repeated.
    state.tableLoaded.store(true, std::memory_order_release);
}

void OVSetStringLanguage(const char* code, const std::string* path)
{
    CStringsState& state = State();
    // A null code ends the override, and lookups return to the global table and its language.
    if (!code) {
        state.hasExplicit = false;
        state.explicitLanguage.clear();
        state.explicitPath.clear();
        state.privateTable.reset();
        return;
    }
    state.hasExplicit = true;
    state.explicitLanguage = code;
    state.explicitPath = path ? *path : std::string();
    state.privateTable.reset();
    if (path) {
        // The given file goes into a table of its own, so the global table is left as it was and
        // comes back when the override ends. OVResourceString goes on reading the global one.
        state.privateTable = std::make_unique<ov::CStringTable>();
        state.privateTable->Load(ov::posix::PathFromUtf8(*path).c_str(), code);
    }
}

std::string OVLocalized(std::string_view english)
{
    const char* language = OVStringLanguage();
    // The key is itself the English text, so en-US and en-GB return it without reading
    // app-strings.json.
    if (language[0] == 'e' && language[1] == 'n')
        return std::string(english);
    CStringsState& state = State();
    LoadAppTexts(state);
    auto it = state.appTexts.find(english);
    if (it == state.appTexts.end())
        return std::string(english);
    const CAppText& entry = it->second;
    if (!entry.tableName.empty()) {
        std::optional<std::string> title = NamedString(state, entry.tableName);
        // The English text is also the reference for the ellipsis: a title ends in one exactly
        // when the English does, whatever the table has.
        return title ? OVCleanMenuTitle(*title, english) : std::string(english);
    }
    for (const auto& [code, text] : entry.translations)
        if (code == language && !text.empty())
            return text;
    return std::string(english);
}

namespace {

// The first printf-style placeholder of text ('%', flags and width, length letters, a conversion
// letter), or empty; "%%" is not one.
std::string_view FirstPlaceholder(std::string_view text)
{
    // In "100%% of %-5lld" the first '%' is followed by another and both are skipped; the search
    // goes on to "%-5lld", where "-5" are flags and width, "ll" the length and "d" the conversion.
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && std::string_view("-+ #0123456789").find(text[end]) != std::string_view::npos)
            ++end;
        while (end < text.size() && std::string_view("hlLqjzt").find(text[end]) != std::string_view::npos)
            ++end;
        // A precision is not understood: '.' is neither a flag nor a conversion letter, so "%.2f"
        // is not taken for a placeholder.
        if (end < text.size() && std::string_view("sdiuxXc").find(text[end]) != std::string_view::npos)
            return text.substr(at, end + 1 - at);
        if (end < text.size() && text[end] == '%')
            at = end;
    }
    return {};
}

// text with value in place of the first occurrence of placeholder, or nullopt without one.
std::optional<std::string> Filled(std::string_view text, std::string_view placeholder, std::string_view value)
{
    // The inserted value is not searched again, so a '%' in a file name stays as it is.
    const size_t at = text.find(placeholder);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string filled;
    filled.reserve(text.size() - placeholder.size() + value.size());
    filled.append(text.substr(0, at)).append(value).append(text.substr(at + placeholder.size()));
    return filled;
}

}  // namespace

std::string OVLocalizedWith(std::string_view english, std::string_view value)
{
    std::string translated = OVLocalized(english);
    // The placeholder is looked for in the English, and the translation must contain exactly the
    // same characters.
    const std::string_view placeholder = FirstPlaceholder(english);
    if (placeholder.empty())
        return translated;
    // A translation without the placeholder would drop the value, so the English sentence is
    // filled instead. That cannot fail, because the placeholder was cut from it.
    if (std::optional<std::string> filled = Filled(translated, placeholder, value))
        return *filled;
    return *Filled(english, placeholder, value);
}

std::string OVLocalizedWith(std::string_view english, int64_t value)
{
    // The grouped digits replace the whole placeholder whatever its conversion letter: "%d files"
    // with 1234567 gives "1,234,567 files".
    return OVLocalizedWith(english, OVGroupedNumber(value));
}

std::string OVGroupedNumber(int64_t value)
{
    const bool negative = value < 0;
    // Adding 1 before negating keeps the lowest int64_t from overflowing: it becomes
    // 9223372036854775807, and the unsigned 1 added afterwards gives its true magnitude.
    std::string digits = std::to_string(negative ? -(value + 1) + 1ull : uint64_t(value));
    // Works from the right so that positions further left stay valid: "1234567" becomes "1234,567"
    // at 4, then "1,234,567" at 1. The sign is added afterwards and so does not count as a digit.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return negative ? "-" + digits : digits;
}

std::optional<std::string> OVCommandOfTitle(std::string_view title)
{
    CStringsState& state = State();
    LoadAppTexts(state);
    auto it = state.appTexts.find(title);
    // Entries that point at a popup or hold their own translations have no command.
    if (it == state.appTexts.end() || !StartsWith(it->second.tableName, "menu."))
        return std::nullopt;
    return it->second.tableName.substr(5);
}

std::optional<std::string> OVCommandTitle(std::string_view commandId)
{
    OVLoadStringTable();
    CStringsState& state = State();
    std::optional<std::string> title = NamedString(state, "menu." + std::string(commandId));
    if (!title)
        return std::nullopt;
    // With an empty reference the title loses its ellipsis: "Open..." gives "Open".
    return OVCleanMenuTitle(*title, {});
}

std::optional<std::string> OVCommandToolTip(std::string_view commandId)
{
    OVLoadStringTable();
    CStringsState& state = State();
    // Must name the file the lookup table came from, since the numbers read from it are looked up
    // in that table below.
    const std::string path = state.privateTable ? state.explicitPath : StringsFilePath(state);
    if (path.empty())
        return std::nullopt;
    auto found = state.toolTipMaps.find(path);
    if (found == state.toolTipMaps.end()) {
        std::unordered_map<std::string, uint32_t> map;
        if (const OVJson json = OVReadJSONFile(path); json && json->IsObject()) {
            for (const auto& member : json->GetObject()) {
                std::string_view name(member.name.GetString(), member.name.GetStringLength());
                // The members wanted look like "name.123" with a command ID as the value; the
                // digits after the five characters of "name." are the string's number. If an ID
                // occurs twice, the later member wins.
                if (!StartsWith(name, "name.") || !member.value.IsString() || !StartsWith(member.value.GetString(), "ID_"))
                    continue;
                map[member.value.GetString()] = uint32_t(std::strtoul(std::string(name.substr(5)).c_str(), nullptr, 10));
            }
        }
        // Stored even when empty, so a file that cannot be read is not parsed again for each
        // command.
        found = state.toolTipMaps.emplace(path, std::move(map)).first;
    }
    std::u16string text;
    if (auto id = found->second.find(std::string(commandId)); id != found->second.end()) {
        const auto& numbered = LookupTable(state).m_mapNumbered;
        if (auto s = numbered.find(id->second); s != numbered.end())
            text = s->second;
    }
    // The tool tip is what follows the last line break: "Opens a file\nOpen" gives "Open". A
    // string without a break, or with nothing after it, has no tool tip.
    const size_t lineBreak = text.find_last_of(u"\n\r");
    if (lineBreak == std::u16string::npos || lineBreak + 1 == text.size())
        return std::nullopt;
    return U16ToUtf8(std::u16string_view(text).substr(lineBreak + 1));
}

std::string OVResourceString(uint32_t id)
{
    // Reads the global table as it stands, without loading it; an unknown number gives an empty
    // string.
    const auto& numbered = ov::GetStringTable().m_mapNumbered;
    auto it = numbered.find(id);
    return it == numbered.end() ? std::string() : U16ToUtf8(it->second);
}

// ---- menu titles ----------------------------------------------------------------------------

std::string OVRemoveAccessKeyInParentheses(std::string_view title)
{
    std::string text(title);
    size_t from = 0;
    for (;;) {
        const size_t open = text.find("(&", from);
        if (open == std::string::npos)
            break;
        char32_t key = 0;
        // The key may be any one UTF-8 character, so its byte length has to be known to find the
        // closing parenthesis.
        const size_t keyLength = open + 2 < text.size() ? Utf8SequenceLength(text, open + 2, key) : 0;
        const size_t close = open + 2 + std::max<size_t>(keyLength, 1);
        if (keyLength == 0 || close >= text.size() || text[close] != ')' || key == '\n' || key == '\r') {
            // Not an access key: the text stays, and the search moves past this "(&" so that the
            // loop ends.
            from = open + 2;
            continue;
        }
        // The space before the parenthesis goes too: in "File (&F)..." open is 5 and close 8,
        // start moves back to 4, and five bytes are erased, leaving "File...".
        size_t start = open;
        while (size_t space = SpaceBefore(text, start))
            start -= space;
        text.erase(start, close + 1 - start);
        from = start;
    }
    return text;
}

std::string OVCleanMenuTitle(std::string_view title, std::string_view reference)
{
    // Cuts off the shortcut after the tab. With the reference "Open…", the title
    // "&Öffnen...\tCtrl+O" becomes "&Öffnen...", then "Öffnen...", then "Öffnen", and ends as
    // "Öffnen…".
    title = title.substr(0, title.find('\t'));
    std::string text(title);
    if (text.find('&') != std::string::npos) {
        // Has to come before the single '&' are dropped: afterwards "(&O)" would read "(O)" and no
        // longer be recognized.
        text = OVRemoveAccessKeyInParentheses(text);
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            // A lone '&' is dropped and "&&" gives one '&'; the extra step of i passes over the
            // second.
            if (text[i] != '&')
                plain += text[i];
            else if (i + 1 < text.size() && text[i + 1] == '&')
                plain += text[i++];
        }
        text = std::move(plain);
    }
    std::string_view trimmed = Trim(text);
    if (EndsWith(trimmed, "..."))
        trimmed = Trim(trimmed.substr(0, trimmed.size() - 3));
    else if (EndsWith(trimmed, Ellipsis))
        trimmed = Trim(trimmed.substr(0, trimmed.size() - Ellipsis.size()));
    std::string result(trimmed);
    if (EndsWith(reference, Ellipsis))
        result += Ellipsis;
    return result;
}

// ---- JSON resources -------------------------------------------------------------------------

namespace {

OVJson ParseJsonFile(const std::string& path)
{
    const int fd = ov::OpenWithoutBlocking(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return nullptr;
    std::string bytes;
    struct stat info {};
    // Checked on the open descriptor, so the type and size belong to the very file that is read.
    // Folders, devices and files over the limit give null.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= ov::MaxSettingsFileBytes;
    if (ok) {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // An interrupted read is repeated. An error or an early end stops the loop, and the
            // parser then judges the bytes that did arrive.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (!ok)
        return nullptr;
    std::string_view text = bytes;
    if (StartsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Parse copies the strings into the document, so the result does not depend on bytes, which
    // ends with this function.
    auto document = std::make_shared<rapidjson::Document>();
    // Iterative: a resource the user can edit may nest arrays without end, and the
    // recursive parser would spend the stack on them.
    document->Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document->HasParseError())
        return nullptr;
    return document;
}

void RunJsonRead(void* arg)
{
    // Taking self breaks the cycle of the record holding itself, and the local reference keeps the
    // record alive until after the notification, even if the reader has already let go.
    const std::shared_ptr<CJsonRead> read = std::move(static_cast<CJsonRead*>(arg)->self);
    // Parsed without the lock held; the lock covers just the handover of the result.
    OVJson json = ParseJsonFile(read->path);
    {
        std::lock_guard guard(read->lock);
        read->json = std::move(json);
        read->done = true;
    }
    read->doneSignal.notify_all();
}

}  // namespace

void OVPreloadJSONFile(const std::string& path)
{
    CStringsState& state = State();
    auto read = std::make_shared<CJsonRead>();
    read->path = path;
    {
        std::lock_guard guard(state.pendingLock);
        // A read of this path is already pending, so the new record is dropped before self is set
        // and frees itself.
        if (!state.pendingReads.emplace(path, read).second)
            return;
    }
    read->self = read;
    // If the pool does not take the item, the file is read here on the calling thread, so a
    // pending entry still gets its result.
    if (!ov::SubmitWork(RunJsonRead, read.get()))
        RunJsonRead(read.get());
}

OVJson OVReadJSONFile(const std::string& path)
{
    CStringsState& state = State();
    std::shared_ptr<CJsonRead> pending;
    {
        std::lock_guard guard(state.pendingLock);
        if (auto it = state.pendingReads.find(path); it != state.pendingReads.end()) {
            // A preload serves one reader. Later calls for the same path parse the file again and
            // see its contents at that time.
            pending = std::move(it->second);
            state.pendingReads.erase(it);
        }
    }
    if (!pending)
        return ParseJsonFile(path);
    // A read no worker has taken yet runs here (it takes only its own lock), so the reader
    // never waits for a worker that was not woken or that the system has not run yet. The
    // record lives while it is held here, so the item taken back can only be this read's.
    ov::RunQueuedWorkHere(RunJsonRead, pending.get());
    std::unique_lock wait(pending->lock);
    pending->doneSignal.wait(wait, [&] { return pending->done; });
    return pending->json;
}

void OVPreloadResources()
{
    const std::string language = OVResourceLanguage();
    // The same choice of names as in StringsFilePath; if the two differed, the preloaded file
    // would not be the one the load asks for.
    std::string strings = OVResourcePath("strings-" + language + ".json");
    if (strings.empty())
        strings = OVResourcePath("strings.json");
    for (const std::string& path : {OVResourcePath("app-strings.json"), strings, OVResourcePath("dialogs-" + language + ".json")})
        if (!path.empty())
            OVPreloadJSONFile(path);
}

// ---- small files ----------------------------------------------------------------------------

namespace {

// The largest int, because DecodeCodePage hands the converter its length as an int.
constexpr size_t MaxSmallFileBytes = 2'147'483'647;

std::optional<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    // An odd last byte is dropped, as it makes no whole unit.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
        // The bytes 20 AC give U+20AC when big-endian; little-endian text holds the same character
        // as AC 20.
        units[i] = char16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return U16ToUtf8(units);
}

// Converts through the core's code-page converter: a result with no units, or with fewer
// than the measure promised, is a failure.
std::optional<std::string> DecodeCodePage(std::string_view bytes, uint32_t codePage, uint32_t flags)
{
    const int length = int(bytes.size());
    // A first call without a buffer measures the units needed; the second one fills them.
    const int need = ov::MultiByteToUtf16(codePage, flags, bytes.data(), length, nullptr, 0);
    if (need <= 0)
        return std::nullopt;
    std::u16string units(size_t(need), u'\0');
    const int got = ov::MultiByteToUtf16(codePage, flags, bytes.data(), length, units.data(), need);
    if (got <= 0 || got < need)
        return std::nullopt;
    units.resize(size_t(got));
    return U16ToUtf8(units);
}

}  // namespace

std::optional<std::string> OVTextOfSmallFile(std::string_view bytes, uint32_t codePage)
{
    if (bytes.empty())
        return std::string();
    // The byte order mark decides before anything else, so codePage is not looked at for marked
    // text.
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        if (bytes.size() > MaxSmallFileBytes)
            return std::nullopt;
        return DecodeUtf16(bytes.substr(2), bytes[0] == '\xFE');
    }
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        if (bytes.empty())
            return std::string();
        if (bytes.size() > MaxSmallFileBytes)
            return std::nullopt;
        // After a UTF-8 mark, invalid bytes do not lead to codePage: the conversion is repeated
        // without the strict flag.
        if (auto strict = DecodeCodePage(bytes, 65001, ov::MbErrInvalidChars))
            return strict;
        return DecodeCodePage(bytes, 65001, 0);
    }
    if (bytes.size() > MaxSmallFileBytes)
        return std::nullopt;
    // Unmarked text is tried as strict UTF-8 even when a code page was given, since text in
    // another encoding seldom happens to be valid UTF-8.
    if (auto strict = DecodeCodePage(bytes, 65001, ov::MbErrInvalidChars))
        return strict;
    // Code page 0 means there is no fallback, so text that is not UTF-8 gives no result.
    if (codePage == 0)
        return std::nullopt;
    return DecodeCodePage(bytes, codePage, 0);
}

void OVForgetStringsForTest()
{
    CStringsState& state = State();
    // Holds off a load running on another thread. The resource folders and the pending reads are
    // kept, so a preload made before this call can still be picked up afterwards.
    std::lock_guard guard(state.loadLock);
    state.tableLoaded.store(false);
    state.tableLanguage.store(nullptr);
    state.pathFound = false;
    state.stringsPath.clear();
    state.hasExplicit = false;
    state.privateTable.reset();
    state.appTextsLoaded = false;
    state.appTexts.clear();
    state.toolTipMaps.clear();
    ov::GetStringTable() = ov::CStringTable();
}
