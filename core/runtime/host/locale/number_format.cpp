// Number locales, number parsing, locale strings and month names.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/icu_locale.h"
#include "core/runtime/host/locale/detail/locale_data.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ov {

using namespace locale_detail;

// The two fields play different parts: wchDec is the decimal sign expected in the text, while
// cLocale has the "C" numeric rules, whose sign is '.'. `StrToDouble` translates from one to the
// other.
struct ov_number_locale {
    char16_t wchDec;
    locale_t cLocale;
};

namespace {

locale_t CNumericLocale()
{
    // Made once and kept for the life of the process, for parsing without a number locale. It may
    // be null, which `StrToDouble` checks.
    static const locale_t Locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return Locale;
}

// Copies `text` out with its terminator; length plus 1, or the errors of the
// locale-string calls.
int CopyOut(const std::u16string& text, char16_t* output, int capacity)
{
    const int length = int(text.size());
    if (capacity == 0 || !output)
        return length + 1;
    if (capacity <= length) {
        errno = ERANGE;
        return 0;
    }
    std::char_traits<char16_t>::copy(output, text.data(), text.size());
    output[length] = 0;
    return length + 1;
}

// ICU date pattern to the Windows picture: L is the month, any run of y, Y
// and u the four-digit year.
std::u16string PatternToPicture(const std::u16string& pattern)
{
    std::u16string out;
    for (size_t i = 0; i < pattern.size();) {
        char16_t c = pattern[i];
        // A whole run of year letters is consumed at once, so "M/d/y" becomes "M/d/yyyy" and
        // "dd.MM.yy" becomes "dd.MM.yyyy".
        if (c == u'y' || c == u'Y' || c == u'u') {
            while (i < pattern.size() && (pattern[i] == u'y' || pattern[i] == u'Y' || pattern[i] == u'u'))
                ++i;
            out += u"yyyy";
            continue;
        }
        out.push_back(c == u'L' ? u'M' : c);
        ++i;
    }
    return out;
}

}  // namespace

// The caller owns the result and releases it with `FreeNumberLocale`. Null comes back only when
// the platform locale cannot be made; a missing decimal sign is no failure.
ov_number_locale* CreateNumberLocale(const char16_t* localeName)
{
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    if (!c)
        return nullptr;
    auto* locale = new ov_number_locale{u'.', c};
    char16_t dec[8];
    // 2 means one unit and its terminator. A failed lookup (0) or a longer sign leaves the '.' set
    // above.
    if (GetLocaleString(localeName, LocaleDecimalSeparator, dec, 8) == 2)
        locale->wchDec = dec[0];
    return locale;
}

ov_number_locale* FreeNumberLocale(ov_number_locale* locale)
{
    if (locale) {
        freelocale(locale->cLocale);
        delete locale;
    }
    // Returning null lets a caller release and clear its pointer in one assignment.
    return nullptr;
}

char16_t NumberLocaleDecimal(const ov_number_locale* locale)
{
    return locale ? locale->wchDec : u'.';
}

// Each unit becomes one char, so an offset in the buffer is the same offset in the text. With ','
// as the decimal sign, "3,5kg" is copied as "3.5kg", parsing stops after three chars, and the
// result is 3.5 with end at the "k".
double StrToDouble(const char16_t* text, const char16_t** end, const ov_number_locale* locale)
{
    const char16_t dec = NumberLocaleDecimal(locale);
    char buffer[128];
    int n = 0;
    for (; n < 127 && text[n]; ++n) {
        char16_t c = text[n];
        // The locale's sign is tested first, so one outside ASCII is still accepted. A '.' that is
        // not the sign ends the number: "1.5" with ',' as the sign gives 1, with end at the '.'.
        if (c == dec)
            c = u'.';
        else if (c == u'.' || c >= 0x80)
            break;
        buffer[n] = char(c);
    }
    buffer[n] = 0;
    char* stop = buffer;
    // Parsing by an explicit locale keeps the result independent of what `setlocale` chose for the
    // process.
    locale_t c = locale ? locale->cLocale : CNumericLocale();
    double value = c ? strtod_l(buffer, &stop, c) : std::strtod(buffer, &stop);
    // When no number is found, stop stays at the start of the buffer and end equals text, which
    // tells a failed parse from a real 0.
    if (end)
        *end = text + (stop - buffer);
    return value;
}

int GetLocaleString(const char16_t* localeName, unsigned item, char16_t* output, int capacity)
{
    const std::string id = IcuLocaleId(localeName);
    std::u16string value;
    switch (item) {
    case LocaleDecimalSeparator: value = NumberSeparator(id, false); break;
    case LocaleGroupingSeparator: value = NumberSeparator(id, true); break;
    case LocaleShortDate: value = PatternToPicture(YearMonthDayPattern(id)); break;
    default: break;
    }
    // An unknown item and a lookup ICU could not answer both arrive here empty, giving EINVAL; a
    // buffer that is too small gives ERANGE from `CopyOut`.
    if (value.empty()) {
        errno = EINVAL;
        return 0;
    }
    return CopyOut(value, output, capacity);
}

int GetMonthName(const char16_t* localeName, int month, bool full, char16_t* output, int capacity)
{
    if (month < 1 || month > 12) {
        errno = EINVAL;
        return 0;
    }
    std::vector<std::u16string> names =
        MonthNames(IcuLocaleId(localeName), full ? EMonthNames::StandAlone : EMonthNames::StandAloneShort);
    if (names.empty())
        return 0;
    return CopyOut(names[size_t(month - 1)], output, capacity);
}

}  // namespace ov
