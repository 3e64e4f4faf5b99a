// Locale names: ICU identifiers of BCP 47 names, the user's locale name and
// the Windows language identifiers.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/icu_locale.h"

#include <unicode/uloc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ov {
namespace locale_detail {

// A length of 0 or more is believed without reading the text; a negative one means the text ends
// at its zero unit. Null with a negative length counts as 0.
int TextLength(const char16_t* text, int length)
{
    if (length >= 0)
        return length;
    int n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// Only the name is folded to lower case, so a and b must be passed in lower case. For 'd' and 'e',
// "de", "DE-at" and "de_AT" match, while "deu" does not, since the third unit must end the
// language.
bool IsLanguage(const char16_t* localeName, char a, char b)
{
    if (!localeName)
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // The tests run left to right, and a zero first unit ends them before the second is read, so a
    // name shorter than two units is not read past its terminator.
    if (lower(localeName[0]) != a || localeName[0] == 0 || lower(localeName[1]) != b || localeName[1] == 0)
        return false;
    return localeName[2] == 0 || localeName[2] == u'-' || localeName[2] == u'_';
}

namespace {

// The POSIX locale name of the environment, cut at '.' or '@'; empty for C and
// POSIX, which have no language.
std::string EnvironmentLocale()
{
    // The first variable that is set and not empty decides alone. With LC_ALL=C and
    // LANG=de_DE.UTF-8 the answer is empty; LANG is not consulted.
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* variable : names) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        // The cut comes before the comparison, so "C.UTF-8" counts as "C", and "de_DE.UTF-8"
        // becomes "de_DE".
        const std::string_view locale(value, strcspn(value, ".@"));
        if (locale == "C" || locale == "POSIX")
            return {};
        return std::string(locale);
    }
    return {};
}

}  // namespace

// The result is never empty, and the environment is read again on each call. The name is not
// checked for being a well-formed tag; `IcuLocaleId` copes with that.
std::string SystemLocaleTag()
{
    std::string s = EnvironmentLocale();
    if (s.empty())
        return "en-US";
    for (char& c : s)
        if (c == '_')
            c = '-';
    return s;
}

std::string IcuLocaleId(const char16_t* localeName)
{
    std::string tag;
    if (!localeName || !localeName[0]) {
        tag = SystemLocaleTag();
    } else {
        // A unit outside ASCII becomes '?', which no language tag may contain, so ICU stops at
        // that subtag instead of reading a wrong letter.
        for (const char16_t* p = localeName; *p && tag.size() < 95; ++p)
            tag.push_back(*p < 0x80 ? char(*p) : '?');
    }
    for (char& c : tag)
        if (c == '_')
            c = '-';
    char id[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    int32_t parsed = 0;
    // ICU converts the leading well-formed subtags and ignores the rest, so "de-DE-?" still gives
    // "de_DE". The parsed length is required by the call but not used.
    int32_t n = uloc_forLanguageTag(tag.c_str(), id, sizeof id, &parsed, &err);
    // A length of 0 means that no usable language was found, and a length that fills the array
    // leaves no terminator; both fall back to US English.
    if (U_FAILURE(err) || n <= 0 || n >= int32_t(sizeof id))
        return "en_US";
    return std::string(id, size_t(n));
}

}  // namespace locale_detail

using namespace locale_detail;

// The name serves as its own identifier: the same pointer comes back, so it lives only as long as
// the argument does.
const char16_t* LocaleNameToId(const char16_t* localeName)
{
    return localeName;
}

int GetUserLocaleName(char16_t* output, int capacity)
{
    std::string tag = SystemLocaleTag();
    int length = int(tag.size());
    // A size query: the answer counts the terminator, so "en-US" needs 6 units. A capacity of 5
    // fails below with ERANGE and nothing written.
    if (capacity == 0 || !output)
        return length + 1;
    if (capacity <= length) {
        errno = ERANGE;
        return 0;
    }
    for (int i = 0; i < length; ++i)
        output[i] = char16_t(static_cast<unsigned char>(tag[size_t(i)]));
    output[length] = 0;
    return length + 1;
}

namespace {

// Whole subtags after the first hyphen are compared, never the language itself. In "zh-hant-tw"
// both "hant" and "tw" are found, but "han" is not, because a hyphen or the end must follow. Case
// is not folded here, so the tag must already be lower case.
bool HasSubtag(std::string_view tag, std::string_view subtag)
{
    for (size_t pos = tag.find('-'); pos != std::string_view::npos; pos = tag.find('-', pos + 1)) {
        std::string_view rest = tag.substr(pos + 1);
        if (rest.substr(0, subtag.size()) == subtag &&
            (rest.size() == subtag.size() || rest[subtag.size()] == '-'))
            return true;
    }
    return false;
}

uint16_t ChineseLanguageId(std::string_view tag)
{
    if (tag.size() == 2)
        return 2052;
    // The script is tested before the region because it is the more exact statement: "zh-hans-hk"
    // gives 2052 although "zh-hk" alone gives 1028.
    if (HasSubtag(tag, "hant"))
        return 1028;
    if (HasSubtag(tag, "hans"))
        return 2052;
    if (HasSubtag(tag, "tw") || HasSubtag(tag, "hk") || HasSubtag(tag, "mo"))
        return 1028;
    return 2052;
}

}  // namespace

// Accepts BCP 47 and POSIX spellings alike: "zh_TW.UTF-8" is folded to "zh-tw" and gives 1028.
// Null, empty and unlisted languages give 1033.
uint16_t LanguageIdOfTag(const char* tag)
{
    std::string s;
    for (const char* p = tag ? tag : ""; *p && *p != '.' && *p != '@'; ++p) {
        char c = *p == '_' ? '-' : *p;
        s.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    }
    std::string_view t(s);
    // The language must be exactly two letters long. A tag shorter than that fails the comparison
    // first, so t[2] is read only when it exists.
    auto isLang = [&](std::string_view lang) {
        return t.substr(0, 2) == lang && (t.size() == 2 || t[2] == '-');
    };
    if (isLang("zh"))
        return ChineseLanguageId(t);
    if (isLang("en"))
        return t.size() > 2 && HasSubtag(t, "gb") ? 2057 : 1033;
    // Regions are not looked at for these languages: "de-at" gives 1031 just as "de" does.
    static const struct { const char* lang; uint16_t id; } Ids[] = {
        {"cs", 1029}, {"de", 1031}, {"es", 3082}, {"fr", 1036},
        {"it", 1040}, {"nl", 1043}, {"ja", 1041}, {"ko", 1042},
    };
    for (const auto& entry : Ids)
        if (isLang(entry.lang))
            return entry.id;
    return 1033;
}

uint16_t GetUiLanguageId()
{
    // LANGUAGE is the user's preference list for messages, first entry first.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string first(list, strcspn(list, ":"));
        // Only the first entry counts: "de:en" gives 1031. When it is empty, "C" or "POSIX", the
        // later entries are skipped too and the system locale decides.
        if (!first.empty() && first != "C" && first != "POSIX")
            return LanguageIdOfTag(first.c_str());
    }
    return LanguageIdOfTag(SystemLocaleTag().c_str());
}

}  // namespace ov
