// The date-name tables of the date parser, built from ICU locale data.
#include "core/runtime/host/locale/detail/date_names.h"
#include "core/runtime/host/locale/detail/icu_locale.h"
#include "core/runtime/host/locale/detail/locale_data.h"

#include <algorithm>

namespace ov::locale_detail {

namespace {

// Maps lower-case words to numbers for the date parser: months are positive (1 to 12), AM and PM
// words negative (-1 and -2). The same table carries the order of year, month and day and whether
// a dot separates them, both taken from the locale's short date pattern. DateNamesFor keeps one
// table per thread and has it rebuilt when another locale name is asked for. Entries are appended
// and the parser takes the first match, so the locale's own words go in before the common ones.
void AddEnglishNames(CDateNames& t)
{
    static const char16_t* Full[] = {u"january", u"february", u"march",     u"april",   u"may",      u"june",
                                     u"july",    u"august",   u"september", u"october", u"november", u"december"};
    static const char16_t* Short[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                      u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    for (int m = 0; m < 12; ++m) {
        t.names.emplace_back(Full[m], m + 1);
        t.names.emplace_back(Short[m], m + 1);
    }
}

// Lower case by the locale, without trailing spaces and dots.
std::u16string NameKey(const std::u16string& name, const std::string& localeId)
{
    std::u16string s = ToLower(name, localeId);
    // The parser ends a word at a dot, so a name such as "jan." has to be stored as "jan" to be
    // found.
    while (!s.empty() && (s.back() == u' ' || s.back() == u'.'))
        s.pop_back();
    return s;
}

// Order and dot flag from the short date pattern, quoted text skipped.
void ReadPatternOrder(const std::u16string& pattern, bool isKorean, CDateNames& t)
{
    size_t year = std::u16string::npos, month = year, day = year;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted)
            continue;
        if ((c == u'y' || c == u'u') && year == std::u16string::npos)
            year = i;
        if ((c == u'M' || c == u'L') && month == std::u16string::npos)
            month = i;
        if (c == u'd' && day == std::u16string::npos)
            day = i;
    }
    // Without all three fields the order and the dot flag keep their defaults.
    if (year == std::u16string::npos || month == std::u16string::npos || day == std::u16string::npos)
        return;
    // 2 is year first, 1 day before month, 0 month before day: "dd.MM.yyyy" has day 0, month 3,
    // year 6 and gives 1.
    t.order = year < month ? 2 : day < month ? 1 : 0;
    size_t first = std::min(year, std::min(month, day));
    for (size_t i = first; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            continue;
        // The first non-letter after the leading field decides: "dd.MM.yyyy" sets the flag,
        // "d/M/yyyy" does not.
        t.dotSeparates = c == u'.' && !isKorean;
        break;
    }
}

void BuildDateNames(const char16_t* localeName, CDateNames& t)
{
    // The thread's table is reused and all names below are appended, so the last locale's entries
    // must go first.
    t = CDateNames{};
    t.valid = true;
    t.localeName = localeName ? localeName : u"";
    // The system locale supplies the data for an empty name, but localeName stays empty so that
    // DateNamesFor recognizes the table next time.
    std::string tag = t.localeName.empty() ? SystemLocaleTag() : std::string();
    std::u16string effective = t.localeName.empty() ? std::u16string(tag.begin(), tag.end()) : t.localeName;
    auto langFollowedByNonLetter = [&](char a, char b) {
        if (effective.size() < 2 || (effective[0] | 0x20) != a || (effective[1] | 0x20) != b)
            return false;
        // A letter in third place means another language: "ja-JP" passes, "jav" does not.
        char16_t c = effective.size() > 2 ? effective[2] : 0;
        return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
    };
    t.ja = langFollowedByNonLetter('j', 'a');
    t.ko = langFollowedByNonLetter('k', 'o');
    t.jaOrKo = t.ja || t.ko;
    t.eastAsian = t.jaOrKo || langFollowedByNonLetter('z', 'h');
    // Whole-name tests: "ko-KR" sets t.ko above but not exactlyKo.
    const bool exactlyKo = effective == u"ko", exactlyEn = effective == u"en";
    const std::string id = IcuLocaleId(effective.c_str());
    std::u16string pattern = ShortDatePattern(id);
    if (pattern.empty()) {
        AddEnglishNames(t);
    } else {
        ReadPatternOrder(pattern, exactlyKo, t);
        bool anyMonth = false;
        for (EMonthNames kind : {EMonthNames::Format, EMonthNames::FormatShort, EMonthNames::StandAlone,
                                 EMonthNames::StandAloneShort}) {
            std::vector<std::u16string> months = MonthNames(id, kind);
            for (size_t m = 0; m < months.size(); ++m) {
                std::u16string key = NameKey(months[m], id);
                if (!key.empty()) {
                    t.names.emplace_back(key, int(m) + 1);
                    anyMonth = true;
                }
            }
        }
        if (effective == u"de")
            t.names.emplace_back(u"mrz", 3);
        std::vector<std::u16string> ampm = AmPmSymbols(id);
        for (size_t i = 0; i < ampm.size(); ++i)
            if (std::u16string key = NameKey(ampm[i], id); !key.empty())
                t.names.emplace_back(key, -1 - int(i));
        if (!anyMonth || t.eastAsian || exactlyEn)
            AddEnglishNames(t);
    }
    for (auto [word, value] : {std::pair<const char16_t*, int>{u"am", -1}, {u"a", -1}, {u"pm", -2}, {u"p", -2}})
        t.names.emplace_back(word, value);
}

}  // namespace

// The reference stays valid, but a call on the same thread with another name rebuilds the table
// behind it. Null and the empty name share one table.
const CDateNames& DateNamesFor(const char16_t* localeName)
{
    thread_local CDateNames table;
    std::u16string_view name = localeName ? std::u16string_view(localeName) : std::u16string_view();
    if (!table.valid || table.localeName != name)
        BuildDateNames(localeName, table);
    return table;
}


}  // namespace ov::locale_detail
