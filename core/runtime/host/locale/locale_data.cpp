// Locale data from ICU: month names, AM/PM symbols, date patterns and
// number separators.
#include "core/runtime/host/locale/detail/locale_data.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

namespace ov::locale_detail {

namespace {

// Reads one ICU string into a growing buffer.
template <class TRead>
std::u16string ReadString(TRead read)
{
    // A first buffer of 32 units spares most texts a second call. `read` is called again with the
    // same arguments if it overflows, so it must be repeatable.
    std::u16string s(32, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = read(s.data(), int32_t(s.size()), &err);
    // On overflow ICU still returns the full length, so the second call can be sized exactly. A
    // 40-unit text returns 40, the buffer grows to 41 for the terminator, and the error is cleared
    // because ICU functions do nothing when entered with a failure code.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        s.resize(size_t(n) + 1);
        err = U_ZERO_ERROR;
        n = read(s.data(), int32_t(s.size()), &err);
    }
    // Warnings are not failures: a text of exactly 32 units fills the buffer without a terminator
    // and is still whole, since its length comes from n.
    if (U_FAILURE(err))
        return {};
    s.resize(size_t(n));
    return s;
}

// The caller owns the formatter and closes it with `udat_close`; null means ICU could not open the
// locale. Only the date part has a style, the time part is off.
UDateFormat* OpenShortDateFormat(const std::string& localeId)
{
    UErrorCode err = U_ZERO_ERROR;
    UDateFormat* fmt = udat_open(UDAT_NONE, UDAT_SHORT, localeId.c_str(), nullptr, -1, nullptr, 0, &err);
    return U_SUCCESS(err) ? fmt : nullptr;
}

// An empty list means the formatter did not open. The two public readers of symbols check the
// count themselves.
std::vector<std::u16string> Symbols(const std::string& localeId, UDateFormatSymbolType type)
{
    std::vector<std::u16string> out;
    UDateFormat* fmt = OpenShortDateFormat(localeId);
    if (!fmt)
        return out;
    int32_t count = udat_countSymbols(fmt, type);
    for (int32_t i = 0; i < count; ++i)
        out.push_back(ReadString([&](char16_t* buf, int32_t cap, UErrorCode* err) {
            return udat_getSymbols(fmt, type, i, buf, cap, err);
        }));
    udat_close(fmt);
    return out;
}

}  // namespace

std::vector<std::u16string> MonthNames(const std::string& localeId, EMonthNames kind)
{
    // The enumerator's number is the index into this table, so the order here must follow that of
    // `EMonthNames`.
    static const UDateFormatSymbolType Types[] = {UDAT_MONTHS, UDAT_SHORT_MONTHS, UDAT_STANDALONE_MONTHS,
                                                  UDAT_STANDALONE_SHORT_MONTHS};
    std::vector<std::u16string> names = Symbols(localeId, Types[int(kind)]);
    // Calendars with a thirteenth month report it; only twelve are months here.
    if (names.size() == 13 && names[12].empty())
        names.pop_back();
    // The result is twelve names or none, and `GetMonthName` relies on it when it indexes without
    // a further check. A thirteenth name that is not empty therefore empties the list.
    if (names.size() != 12)
        names.clear();
    return names;
}

std::vector<std::u16string> AmPmSymbols(const std::string& localeId)
{
    std::vector<std::u16string> s = Symbols(localeId, UDAT_AM_PMS);
    if (s.size() != 2)
        s.clear();
    return s;
}

std::u16string ShortDatePattern(const std::string& localeId)
{
    UDateFormat* fmt = OpenShortDateFormat(localeId);
    if (!fmt)
        return {};
    std::u16string pattern = ReadString([&](char16_t* buf, int32_t cap, UErrorCode* err) {
        // The false asks for the pattern in the standard letters (y, M, d) and not in the locale's
        // own pattern characters.
        return udat_toPattern(fmt, false, buf, cap, err);
    });
    udat_close(fmt);
    return pattern;
}

std::u16string YearMonthDayPattern(const std::string& localeId)
{
    UErrorCode err = U_ZERO_ERROR;
    UDateTimePatternGenerator* gen = udatpg_open(localeId.c_str(), &err);
    if (U_FAILURE(err))
        return {};
    std::u16string pattern = ReadString([&](char16_t* buf, int32_t cap, UErrorCode* e) {
        // The skeleton only names the wanted fields; the locale decides their order, widths and
        // separators. For en_US this gives month, day, year with slashes.
        return udatpg_getBestPattern(gen, u"yMd", 3, buf, cap, e);
    });
    udatpg_close(gen);
    return pattern;
}

std::u16string NumberSeparator(const std::string& localeId, bool grouping)
{
    UErrorCode err = U_ZERO_ERROR;
    UNumberFormat* fmt = unum_open(UNUM_DECIMAL, nullptr, 0, localeId.c_str(), nullptr, &err);
    if (U_FAILURE(err))
        return {};
    std::u16string s = ReadString([&](char16_t* buf, int32_t cap, UErrorCode* e) {
        return unum_getSymbol(fmt, grouping ? UNUM_GROUPING_SEPARATOR_SYMBOL : UNUM_DECIMAL_SEPARATOR_SYMBOL, buf,
                              cap, e);
    });
    unum_close(fmt);
    return s;
}

// The locale matters for letters such as the Turkish capital I, which becomes a dotless i there.
// Lowercasing can also lengthen a text, which the retry in `ReadString` covers.
std::u16string ToLower(const std::u16string& text, const std::string& localeId)
{
    return ReadString([&](char16_t* buf, int32_t cap, UErrorCode* err) {
        return u_strToLower(buf, cap, text.data(), int32_t(text.size()), localeId.c_str(), err);
    });
}

}  // namespace ov::locale_detail
