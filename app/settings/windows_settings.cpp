// Reading the Windows edition's settings: the source's files, registry export text, INI text
// and the two value conversions. The plan and apply, the configurations and the lists are in
// windows_settings_plan.cpp and windows_settings_lists.cpp.

#include "app/settings/windows_settings.h"

#include "app/settings/detail/windows_text.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/host/hex_digit.h"
#include "core/settings/import/win_blobs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>

namespace {

using ov::app::windows::EqualsNoCase;
using ov::app::windows::LessNoCase;

// One wording shared by ReadBoundedFile, for a path that is no regular file, and by
// SettingsWithPath, when no reader accepts the source.
std::string NotSettingsText()
{
    return OVLocalized("The file is not a file of Orvane's settings.");
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An empty folder gives the bare name, and a folder that already ends in a slash gets no second
// one.
std::string Joined(const std::string& folder, std::string_view name)
{
    return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + std::string(name);
}

// "a.reg" gives ".", "/a.reg" gives "/" and "/x/a.reg" gives "/x", so the result can always be
// joined with the name of a neighbouring file.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The position of the first match, npos without one. Folding replaces one code unit by one, so the
// position also holds in the text as written.
size_t FindNoCase(std::u16string_view text, std::u16string_view part)
{
    if (part.size() > text.size())
        return std::u16string_view::npos;
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (EqualsNoCase(text.substr(at, part.size()), part))
            return at;
    return std::u16string_view::npos;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Returns a view into the caller's text, which must outlive it. Blanks are spaces and tabs only;
// other white space stays.
std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The leading hexadecimal digits of text as an unsigned number; all bits set when it would
// not fit 64 bits (so no conversion takes it as a 32-bit value); 0 without digits.
uint64_t LeadingHex(std::u16string_view text)
{
    uint64_t number = 0;
    for (char16_t c : text) {
        const int digit = ov::HexDigitValue(c);
        if (digit < 0)
            break;
        // A set bit among the top four would be shifted out by the next digit. Sixteen digits
        // therefore still fit, and a seventeenth after a non-zero first digit ends here.
        if (number >> 60)
            return UINT64_MAX;
        number = number << 4 | uint64_t(digit);
    }
    return number;
}

// The next line of registry text (ended by CR LF, CR or LF), taken off text.
std::u16string_view NextLine(std::u16string_view& text)
{
    // A last line without a line end gives npos, which the minimum turns into the rest of the
    // text.
    const size_t end = std::min(text.find_first_of(u"\r\n"), text.size());
    const std::u16string_view line = text.substr(0, end);
    size_t next = end;
    // CR LF is taken as one end: for "a\r\nb" the line is "a" and the text left is "b". Each call
    // on non-empty text takes at least one character, so the callers' loops end.
    if (next < text.size())
        next += text.compare(next, 2, u"\r\n") == 0 ? 2 : 1;
    text.remove_prefix(next);
    return line;
}

// The value of a registry value line's data, or none when the line is dropped.
std::optional<COVWindowsValue> RegValueOf(std::u16string_view data)
{
    if (data.starts_with(u'"')) {
        size_t at = 1;
        std::optional<std::u16string> text = OVRegQuotedString(data, at);
        if (!text)
            return std::nullopt;
        return COVWindowsValue(std::move(*text));
    }
    // The digits are hexadecimal: "dword:0000000a" is 10.
    if (data.starts_with(u"dword:"))
        return COVWindowsValue(LeadingHex(data.substr(6)));
    if (!data.starts_with(u"hex"))
        return std::nullopt;
    const size_t colon = data.find(u':');
    if (colon == std::u16string_view::npos)
        return std::nullopt;
    // What stands between "hex" and the colon names the type: empty for "hex:", "(b)" for
    // "hex(b):". It decides below whether the bytes become a number, text or stay bytes.
    const std::u16string_view type = data.substr(3, colon - 3);
    std::vector<uint8_t> bytes;
    std::u16string_view rest = data.substr(colon + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        const std::u16string_view part = Trimmed(rest.substr(0, comma));
        // Blanks around a part come from the indentation of continued lines, and empty parts from
        // a comma at the end; neither makes a byte.
        if (!part.empty())
            bytes.push_back(uint8_t(LeadingHex(part) & 0xFF));
        if (comma == std::u16string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Eight bytes, lowest first, are a 64-bit number: 0a,00,00,00,00,00,00,00 is 10. The loop
    // starts at the last byte, as that is the highest. With any other count the value stays bytes.
    if (type == u"(b)" && bytes.size() == 8) {
        uint64_t number = 0;
        for (size_t i = 8; i-- > 0;)
            number = number << 8 | bytes[i];
        return COVWindowsValue(number);
    }
    // These types hold text as UTF-16 code units, low byte first: 41,00,42,00,00,00 is "AB" once
    // the ending null is dropped. An odd number of bytes gives an empty string.
    if (type == u"(1)" || type == u"(2)") {
        std::u16string text;
        if (bytes.size() % 2 == 0) {
            text.reserve(bytes.size() / 2);
            for (size_t i = 0; i < bytes.size(); i += 2)
                text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
        }
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        return COVWindowsValue(std::move(text));
    }
    // Plain "hex:" and all types not handled above stay raw bytes, which OVWindowsBlobOfValue can
    // hand out as they are.
    return COVWindowsValue(std::move(bytes));
}

// The range from LF to CR also takes in vertical tab and form feed. CR LF counts as two ends here;
// the empty line between them has no "=", so ReadIni passes over it.
bool IsIniLineEnd(char16_t c)
{
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

}  // namespace

namespace ov::app::windows {

// Only A to Z are folded, whatever the locale; accented and other letters must match exactly.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Names that differ only in case are ordered by their code units, "Ab" before "ab". Without this
// second step they would be equivalent, and a sort could leave them in either order.
bool LessNoCase(std::u16string_view a, std::u16string_view b)
{
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return FoldAscii(x) < FoldAscii(y);
    });
    return less || (EqualsNoCase(a, b) && a < b);
}

bool IsOneOfNoCase(std::u16string_view name, std::initializer_list<std::u16string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::u16string_view n) { return EqualsNoCase(name, n); });
}

// The result has three outcomes: bytes when the file was read, a failure text when it was not, and
// neither when the file does not exist. limit must be at least 1, as one is subtracted from it.
CFileRead ReadBoundedFile(const std::string& path, uint64_t limit)
{
    using EFailure = OVFolderAccess::EReadFailure;
    // Read up to one byte below the bound: a file of exactly the bound is refused too.
    OVFolderAccess::CLocalRead read = OVFolderAccess::ReadLocalFile(path.c_str(), size_t(limit - 1), true);
    CFileRead result;
    switch (read.failure) {
    case EFailure::None:
        result.bytes = std::move(read.bytes);
        break;
    case EFailure::CannotOpen:
        // A missing file, or a path whose folder part is no folder, is no failure:
        // SettingsWithPath tries files that need not be there.
        if (read.errorNumber != ENOENT && read.errorNumber != ENOTDIR)
            result.failure = OVLocalized("The file cannot be read.") + " " + std::strerror(read.errorNumber) + ".";
        break;
    case EFailure::CannotRead:
        result.failure = OVLocalized("The file cannot be read.") + " " + std::strerror(read.errorNumber) + ".";
        break;
    case EFailure::NotRegular:
        result.failure = NotSettingsText();
        break;
    case EFailure::TooLarge:
        result.failure = OVLocalized("The file is larger than a file of Orvane's settings can be.");
        break;
    case EFailure::OutOfMemory:
        result.failure = OVLocalized("There is not enough memory to read the file.");
        break;
    }
    return result;
}

std::optional<std::u16string> TextOfBytes(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    std::optional<std::string> text = OVTextOfSmallFile(bytes, 1252);
    if (!text)
        return std::nullopt;
    return Utf8ToU16(*text);
}

}  // namespace ov::app::windows

// at must point just behind the opening quote. On success it ends up just behind the closing one,
// where ReadReg expects the "="; without a closing quote it is left unchanged.
std::optional<std::u16string> OVRegQuotedString(std::u16string_view line, size_t& at)
{
    std::u16string text;
    for (size_t i = at; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            at = i + 1;
            return text;
        }
        // A backslash makes the next character literal, so an escaped quote does not end the
        // string and a doubled backslash gives one.
        if (c == u'\\' && i + 1 < line.size())
            ++i;
        text.push_back(line[i]);
    }
    return std::nullopt;
}

// The answer always lies in the signed 32-bit range. Byte values, text that is not wholly a number
// and numbers beyond 32 bits give nullopt.
std::optional<int64_t> OVWindowsNumberOfValue(const COVWindowsValue* value)
{
    if (!value)
        return std::nullopt;
    if (const uint64_t* number = std::get_if<uint64_t>(value)) {
        if (*number > UINT32_MAX)
            return std::nullopt;
        // The 32 bits are read as signed: 4294967295 becomes -1, while 2147483647 stays as it is.
        return int64_t(int32_t(uint32_t(*number)));
    }
    const std::u16string* string = std::get_if<std::u16string>(value);
    if (!string)
        return std::nullopt;
    std::u16string_view text = Trimmed(*string);
    const bool negative = text.starts_with(u'-');
    if (negative)
        text.remove_prefix(1);
    // The sign comes before the prefix, so "-0x10" is -16; "0x-10" is refused at its "-".
    const bool hex = text.starts_with(u"0x") || text.starts_with(u"0X");
    if (hex)
        text.remove_prefix(2);
    // The length limit is what keeps the sum below from overflowing. Leading zeros count towards
    // it.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    uint64_t number = 0;
    for (char16_t c : text) {
        const int digit = ov::HexDigitValue(c);
        if (digit < 0 || (!hex && digit > 9))
            return std::nullopt;
        // 16 hexadecimal digits fill 64 bits; 16 decimal ones stay below 10^16.
        number = number * (hex ? 16 : 10) + uint64_t(digit);
    }
    if (negative) {
        // The magnitude may reach 2147483648, as -2147483648 is still a 32-bit number; one more is
        // refused.
        if (number > uint64_t(1) << 31)
            return std::nullopt;
        return -int64_t(number);
    }
    if (number > UINT32_MAX)
        return std::nullopt;
    return int64_t(int32_t(uint32_t(number)));
}

// Bytes from registry text are copied as they are, even when there are none. Text, the form in
// which ReadIni stores everything, must decode to at least one byte; numbers give nullopt.
std::optional<std::vector<uint8_t>> OVWindowsBlobOfValue(const COVWindowsValue* value)
{
    if (!value)
        return std::nullopt;
    if (const std::vector<uint8_t>* bytes = std::get_if<std::vector<uint8_t>>(value))
        return *bytes;
    const std::u16string* text = std::get_if<std::u16string>(value);
    std::vector<uint8_t> bytes;
    if (!text || !ov::DecodeIniStruct(text->data(), text->size(), bytes) || bytes.empty())
        return std::nullopt;
    return bytes;
}

// Both readers store through here, so the limits hold for registry and INI text alike. A section
// is made only when its first value arrives, so a heading without values leaves no trace.
void COVWindowsSettings::SetValue(COVWindowsValue value, std::u16string_view name, std::u16string_view section)
{
    auto found = m_values.find(section);
    if (found == m_values.end()) {
        if (m_values.size() >= OVWindowsMaxSections) {
            // The flag lets the note be added once, however many values are turned away
            // afterwards.
            if (!std::exchange(m_toldSections, true))
                m_notes.push_back(OVLocalizedWith(
                    "The settings hold more than %s configurations and other parts; the rest were not read.",
                    int64_t(OVWindowsMaxSections)));
            return;
        }
        found = m_values.emplace(std::u16string(section), COVWindowsSection()).first;
    }
    COVWindowsSection& values = found->second;
    // The last value of a repeated name wins. This comes before the limit check, so a full section
    // still takes a new value for a name it holds.
    if (const auto same = values.find(name); same != values.end()) {
        same->second = std::move(value);
        return;
    }
    if (values.size() >= OVWindowsMaxSectionValues) {
        if (!std::exchange(m_toldValues, true))
            m_notes.push_back(OVLocalizedWith("A part of the settings holds more than %s values; the rest were not read.",
                                              int64_t(OVWindowsMaxSectionValues)));
        return;
    }
    values.emplace(std::u16string(name), std::move(value));
}

// False means only that the heading of a registry export is absent. Text with the heading but no
// usable key gives true, and Plan then decides whether the settings will do.
bool COVWindowsSettings::ReadReg(std::u16string_view text)
{
    if (text.starts_with(u'\uFEFF'))
        text.remove_prefix(1);
    if (!text.starts_with(u"Windows Registry Editor") && !text.starts_with(u"REGEDIT"))
        return false;

    // Without a value, lines are skipped until the next usable key; an empty string is the product
    // key itself; other text is the path below it.
    std::optional<std::u16string> section;
    std::u16string joined;  // a value line continued by lines ending in ",\", joined
    while (!text.empty()) {
        std::u16string_view line = NextLine(text);
        if (line.ends_with(u",\\")) {
            // Only the backslash is dropped; the comma stays to part the bytes. "hex:01,\"
            // followed by "  02,03" becomes "hex:01,  02,03", and RegValueOf trims the blanks.
            joined.assign(line.substr(0, line.size() - 1));
            for (bool more = true; more && !text.empty();) {
                const std::u16string_view next = NextLine(text);
                more = next.ends_with(u",\\");
                joined.append(next.substr(0, next.size() - (more ? 1 : 0)));
            }
            // line now views joined, which is why joined is declared outside the loop: it must
            // stay unchanged while the line is in use.
            line = joined;
        }
        line = Trimmed(line);
        if (line.starts_with(u'[')) {
            section.reset();
            // A key in the form "[-...]" asks for deletion. With the section already reset, the
            // value lines under it are skipped as well.
            if (!line.ends_with(u']') || line.starts_with(u"[-") || line.size() < 2)
                continue;
            const std::u16string_view key = line.substr(1, line.size() - 2);
            // The product key may stand anywhere in the path, so the root key before it does not
            // matter.
            const size_t found = FindNoCase(key, OVWindowsProductKey);
            if (found == std::u16string_view::npos)
                continue;
            const std::u16string_view after = key.substr(found + OVWindowsProductKey.size());
            if (after.empty())
                section.emplace();
            else if (after.front() == u'\\')
                section.emplace(after.substr(1));
            continue;
        }
        // Value names are quoted, so comments and the default value's "@=" line drop out here.
        if (!line.starts_with(u'"') || !section)
            continue;
        size_t at = 1;
        const std::optional<std::u16string> name = OVRegQuotedString(line, at);
        if (!name || name->empty() || at >= line.size() || line[at] != u'=')
            continue;
        if (std::optional<COVWindowsValue> value = RegValueOf(line.substr(at + 1)))
            SetValue(std::move(*value), *name, *section);
    }
    return true;
}

// Values are kept as text exactly as written, blanks included; conversion is left to
// OVWindowsNumberOfValue and OVWindowsBlobOfValue. With config, section names get a prefix that
// sets them apart from the common file's and lets Configurations find them.
void COVWindowsSettings::ReadIni(std::u16string_view text, bool config)
{
    std::optional<std::u16string> section;
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && !IsIniLineEnd(text[end]))
            ++end;
        std::u16string_view line = text.substr(0, end);
        // Takes the line and its end; the minimum covers a last line without one.
        text.remove_prefix(std::min(text.size(), end + 1));
        if (line.starts_with(u'\uFEFF'))
            line.remove_prefix(1);
        if (line.starts_with(u'[')) {
            section.reset();
            // The last bracket closes the name, so "[a]b]" is the section "a]b" and anything
            // behind it is ignored. "[]" has no name, and its values are skipped.
            const size_t close = line.rfind(u']');
            if (close == std::u16string_view::npos || close < 2)
                continue;
            section = (config ? std::u16string(OVWindowsConfigPrefix) : std::u16string()) +
                      std::u16string(line.substr(1, close - 1));
            continue;
        }
        const size_t equals = line.find(u'=');
        if (!section || equals == std::u16string_view::npos || equals == 0 || line.starts_with(u';'))
            continue;
        // The first "=" parts name and value: "a=b=c" stores "b=c" under "a". Nothing after the
        // "=" stores an empty string.
        SetValue(COVWindowsValue(std::u16string(line.substr(equals + 1))), line.substr(0, equals), *section);
    }
}

// The names are returned without their prefix; a section that is nothing but the prefix is left
// out.
std::vector<std::u16string> COVWindowsSettings::Configurations() const
{
    std::vector<std::u16string> names;
    for (const auto& [section, values] : m_values)
        if (section.size() > OVWindowsConfigPrefix.size() && section.starts_with(OVWindowsConfigPrefix))
            names.push_back(section.substr(OVWindowsConfigPrefix.size()));
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

// Null when the text has no registry heading or Plan refuses what was read.
std::unique_ptr<COVWindowsSettings> COVWindowsSettings::SettingsWithRegText(std::u16string_view text)
{
    auto settings = std::make_unique<COVWindowsSettings>();
    if (!settings->ReadReg(text) || !settings->Plan())
        return nullptr;
    return settings;
}

// Either text may be absent; Plan judges what there is. Both share one limit on sections, and the
// common file, read first, uses it first.
std::unique_ptr<COVWindowsSettings> COVWindowsSettings::SettingsWithCommonIni(const std::optional<std::u16string>& common,
                                                                              const std::optional<std::u16string>& config)
{
    auto settings = std::make_unique<COVWindowsSettings>();
    if (common)
        settings->ReadIni(*common, false);
    if (config)
        settings->ReadIni(*config, true);
    if (!settings->Plan())
        return nullptr;
    return settings;
}

// A folder is searched for its known files; a file is read by its extension, together with its INI
// partner from the same folder. On null, error holds the text to show; otherwise it is empty.
std::unique_ptr<COVWindowsSettings> COVWindowsSettings::SettingsWithPath(const std::string& path, std::string& error)
{
    using namespace ov::app::windows;
    error.clear();
    try {
        std::optional<std::string> failure;
        // The text of a file of the source; a failure other than a missing file is kept.
        auto textOf = [&](const std::string& file) -> std::optional<std::u16string> {
            CFileRead read = ReadBoundedFile(file, OVWindowsMaxTextBytes);
            // Only the first failure is kept, and it is shown only if no settings result.
            if (read.failure && !failure)
                failure = read.failure;
            return read.bytes ? TextOfBytes(*read.bytes) : std::nullopt;
        };
        std::unique_ptr<COVWindowsSettings> settings;
        std::string folder;
        if (IsFolder(path)) {
            folder = path;
            if (std::optional<std::u16string> reg = textOf(Joined(folder, "exported.reg")))
                settings = SettingsWithRegText(*reg);
            // The INI files are tried when the registry export is missing, unreadable or refused.
            // Here ovCommon.ini must be readable, while ovConfig.ini may be absent.
            if (!settings) {
                if (std::optional<std::u16string> common = textOf(Joined(folder, "ovCommon.ini")))
                    settings = SettingsWithCommonIni(common, textOf(Joined(folder, "ovConfig.ini")));
            }
        } else {
            folder = FolderOf(path);
            std::optional<std::u16string> text = textOf(path);
            const std::u16string name = Utf8ToU16(NameOf(path));
            const size_t dot = name.rfind(u'.');
            // Any other extension, or none, is read as registry text.
            const bool ini = dot != std::u16string::npos && EqualsNoCase(std::u16string_view(name).substr(dot + 1), u"ini");
            if (text && !ini) {
                settings = SettingsWithRegText(*text);
            } else if (text && EqualsNoCase(name, u"ovConfig.ini")) {
                // Given the configuration file, its partner is the common one; any other INI name
                // is taken as the common file.
                settings = SettingsWithCommonIni(textOf(Joined(folder, "ovCommon.ini")), text);
            } else if (text) {
                settings = SettingsWithCommonIni(text, textOf(Joined(folder, "ovConfig.ini")));
            }
        }
        if (!settings) {
            error = failure.value_or(NotSettingsText());
            return nullptr;
        }
        // The folder is looked for beside the files that were read, and only once the plan has
        // succeeded.
        settings->ReadAppData(Joined(folder, "AppData"));
        return settings;
    } catch (const std::bad_alloc&) {
        error = OVLocalized("There is not enough memory to read the file.");
        return nullptr;
    }
}

std::unique_ptr<IOVWindowsSettings> OVWindowsSettingsWithPath(const std::string& path, std::string& error)
{
    return COVWindowsSettings::SettingsWithPath(path, error);
}
