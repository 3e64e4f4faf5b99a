// Parsing date notations and lists of notations.
#include "core/runtime/config/date_format.h"

#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"

#include <algorithm>

namespace {

// Serves as buffer size and as exclusive limit: a notation of 259 units is accepted, one of 260 is
// refused.
constexpr size_t MaxNotation = 260;

bool IsFieldLetter(char16_t c)
{
    // Case matters: M belongs to the date and m to the time. The time letters count as well, so
    // they end a separator and are refused inside free text.
    return c == u'H' || c == u'M' || c == u'd' || c == u'm' || c == u's' || c == u'y';
}

struct CField {
    char16_t letter;
    size_t count;
};

// The run of one letter at `pos`.
CField ReadField(std::u16string_view s, size_t& pos)
{
    // Needs pos to be inside s, which the caller checks first. From "yyyy-MM" at 0 it returns y
    // with count 4 and leaves pos at 4.
    CField f{s[pos], 0};
    while (pos < s.size() && s[pos] == f.letter) {
        ++pos;
        ++f.count;
    }
    return f;
}

std::u16string_view ReadSeparator(std::u16string_view s, size_t& pos)
{
    // The result may be empty, as between the fields of "yyyyMMdd". Reaching the end of s shows
    // that no further field follows.
    size_t start = pos;
    while (pos < s.size() && !IsFieldLetter(s[pos]))
        ++pos;
    return s.substr(start, pos - start);
}

bool HasFieldLetter(std::u16string_view s)
{
    return std::any_of(s.begin(), s.end(), IsFieldLetter);
}

bool EndsWith(std::u16string_view s, std::u16string_view tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a tail longer than
    // s.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

CDateFormat::CDateFormat()
{
    SetFallback();
}

// The state of a new object and of one whose Init failed: year, month, day with "-" between them,
// no time and no month names.
void CDateFormat::SetFallback()
{
    for (int m = 0; m < 12; ++m) {
        m_asMonthLower[m].clear();
        m_asMonthUpper[m].clear();
    }
    m_sDateTimeSep.clear();
    m_sSep1 = m_sSep2 = u"-";
    m_nOrder = 0;
    m_nTime = 0;
    m_nMaxMonthLen = m_nMinMonthLen = 0;
    m_nMonth = 1;
    m_bYear4 = m_bDay2 = false;
    m_bAsciiMonths = true;
}

int CDateFormat::GetDefString(char16_t* output, int capacity)
{
    char16_t localeName[96];
    GetCurrentLocaleName(localeName, 96);
    int n = ov::GetLocaleString(localeName, ov::LocaleShortDate, output, capacity);
    // On failure the buffer becomes an empty string, provided it has room for the terminator.
    if (n == 0 && capacity > 0)
        output[0] = 0;
    return n;
}

// An empty notation stands for the short date format of the current locale. After a false return
// the object holds the fallback values, not those of an earlier successful call.
bool CDateFormat::Init(std::u16string_view notation)
{
    SetFallback();
    char16_t def[MaxNotation];
    if (notation.empty()) {
        if (GetDefString(def, int(MaxNotation)) == 0)
            return false;
        notation = def;
    }
    if (notation.size() >= MaxNotation)
        return false;
    // The pure time notations are matched here because ParseDate refuses H, m and s as fields.
    // Kinds 3 and 4 mean a time alone; ParseAfterDate uses 1 and 2 for the same two forms behind a
    // date.
    if (notation == u"HH:mm:ss" || notation == u"HH:mm") {
        m_nTime = notation.size() == 8 ? 3 : 4;
        return true;
    }
    // ParseDate must run first, since it sets m_nMonth, from which FetchMonthNames picks long or
    // short names. Either step can fail with members half written, hence the reset.
    if (!ParseDate(notation) || (UsesMonthNames() && !FetchMonthNames())) {
        SetFallback();
        return false;
    }
    return true;
}

// Two or three fields in one of the allowed orders, then what may follow.
bool CDateFormat::ParseDate(std::u16string_view s)
{
    std::vector<CField> fields;
    std::u16string_view seps[2];
    size_t pos = 0;
    // For "dd.MM.yyyy HH:mm" this collects dd, MM and yyyy with "." twice, and leaves pos at the
    // space before HH.
    while (fields.size() < 3 && pos < s.size() && IsFieldLetter(s[pos])) {
        CField f = ReadField(s, pos);
        fields.push_back(f);
        if (fields.size() == 3)
            break;
        // After a one-letter field a field letter that follows at once ends
        // the date there.
        if (f.count == 1 && pos < s.size() && IsFieldLetter(s[pos]))
            break;
        size_t sepStart = pos;
        std::u16string_view sep = ReadSeparator(s, pos);
        if (pos == s.size()) {
            // Going back hands the text to the checks below as the rest, so it is not taken for a
            // separator.
            pos = sepStart;  // trailing text after the last field
            break;
        }
        seps[fields.size() - 1] = sep;
    }
    std::u16string letters;
    for (const CField& f : fields) {
        bool ok = (f.letter == u'y' && (f.count == 2 || f.count == 4)) || (f.letter == u'M' && f.count <= 4) ||
                  (f.letter == u'd' && f.count <= 2);
        if (!ok)
            return false;
        letters.push_back(f.letter);
        if (f.letter == u'y')
            m_bYear4 = f.count == 4;
        if (f.letter == u'M')
            m_nMonth = uint8_t(f.count);
        if (f.letter == u'd')
            m_bDay2 = f.count == 2;
    }
    // The position in this table is the value of m_nOrder, so "dd.MM.yyyy" gives 1. Repeated
    // fields such as "dd-dd-yyyy" fail here, as "ddy" is not listed.
    static const std::u16string_view Orders[] = {u"yMd", u"dMy", u"Mdy", u"yM", u"My"};
    auto found = std::find(std::begin(Orders), std::end(Orders), letters);
    if (found == std::end(Orders))
        return false;
    m_nOrder = int(found - std::begin(Orders));
    m_sSep1 = seps[0];
    m_sSep2 = fields.size() == 3 ? std::u16string(seps[1]) : std::u16string();
    std::u16string_view rest = s.substr(pos);
    // A date of two fields may carry neither a time nor trailing text: "yyyy-MM" passes,
    // "yyyy-MM." does not.
    if (fields.size() == 2)
        return rest.empty();
    return ParseAfterDate(rest);
}

// After a three-field date: nothing, a text and "HH:mm:ss" or "HH:mm", or a
// trailing text without field letters.
bool CDateFormat::ParseAfterDate(std::u16string_view rest)
{
    if (rest.empty())
        return true;
    for (auto [time, kind] : {std::pair<std::u16string_view, int>{u"HH:mm:ss", 1}, {u"HH:mm", 2}}) {
        if (!EndsWith(rest, time))
            continue;
        // What stands before the time is kept literally and may be empty: "THH:mm" gives the
        // separator "T" and kind 2.
        std::u16string_view text = rest.substr(0, rest.size() - time.size());
        if (HasFieldLetter(text))
            continue;
        m_sDateTimeSep = text;
        m_nTime = kind;
        return true;
    }
    if (HasFieldLetter(rest))
        return false;
    // Here the member holds the text after the date, and m_nTime stays 0 to tell the two uses
    // apart.
    m_sDateTimeSep = rest;
    return true;
}

bool CDateFormat::FetchMonthNames()
{
    char16_t localeName[96];
    GetCurrentLocaleName(localeName, 96);
    m_nMaxMonthLen = 0;
    m_nMinMonthLen = 0x7FFFFFFF;
    m_bAsciiMonths = true;
    for (int m = 0; m < 12; ++m) {
        char16_t name[128];
        int n = ov::GetMonthName(localeName, m + 1, m_nMonth == 4, name, 128);
        // The returned count includes the terminator, so 1 means an empty name. One unusable month
        // fails the whole notation.
        if (n <= 1)
            return false;
        const int length = n - 1;
        std::u16string lower(size_t(length), u'\0'), upper(size_t(length), u'\0');
        ov::MapCase(localeName, ov::MapCaseLower, name, length, lower.data(), length);
        ov::MapCase(localeName, ov::MapCaseUpper, name, length, upper.data(), length);
        m_asMonthLower[m] = lower;
        m_asMonthUpper[m] = upper;
        m_nMaxMonthLen = std::max(m_nMaxMonthLen, length);
        m_nMinMonthLen = std::min(m_nMinMonthLen, length);
        m_bAsciiMonths = m_bAsciiMonths && std::all_of(name, name + length, [](char16_t c) { return c < 0x80; });
    }
    return true;
}

bool CDateFormats::Init(std::u16string_view list)
{
    std::vector<std::u16string> notations;
    size_t start = 0;
    // The condition lets an empty list pass once and yield no item.
    // "dd.MM.yyyy||MM/dd/yyyy|dd.MM.yyyy" gives two notations, because empty and repeated items
    // are dropped.
    while (start <= list.size()) {
        size_t bar = std::min(list.find(u'|', start), list.size());
        std::u16string item(list.substr(start, bar - start));
        if (!item.empty() && std::find(notations.begin(), notations.end(), item) == notations.end())
            notations.push_back(item);
        // After the last item this lies one past the size, which ends the loop.
        start = bar + 1;
    }
    return Init(notations);
}

bool CDateFormats::Init(const std::vector<std::u16string>& notations)
{
    m_formats.clear();
    m_nOrder = 0;
    m_bMonthNames = false;
    m_bDate = true;
    CDateFormat format;
    if (notations.empty()) {
        // The result needs no test: if the locale gives no usable notation, the fallback format is
        // added, so the list still has one entry.
        format.Init(u"");
        m_nOrder = format.m_nOrder;
        m_bMonthNames = format.UsesMonthNames();
        m_bDate = !format.IsTimeOnly();
        m_formats.push_back(format);
        return true;
    }
    for (size_t i = 0; i < notations.size(); ++i) {
        // One object serves all notations, as Init resets it on every call. A false return leaves
        // the notations accepted before this one in m_formats.
        if (!format.Init(notations[i]))
            return false;
        // The first notation sets the order and decides between dates and times; a later one of
        // the other sort is refused.
        if (i == 0) {
            m_nOrder = format.m_nOrder;
            m_bDate = !format.IsTimeOnly();
        } else if (format.IsTimeOnly() == m_bDate) {
            return false;
        }
        m_bMonthNames = m_bMonthNames || format.UsesMonthNames();
        // Numeric dates with equal separators but different orders cannot be told apart:
        // 01/02/2024 fits both "dd/MM/yyyy" and "MM/dd/yyyy", so such a pair is refused. Notations
        // with month names are exempt.
        if (!format.UsesMonthNames()) {
            for (const CDateFormat& earlier : m_formats)
                if (!earlier.UsesMonthNames() && earlier.m_nOrder != format.m_nOrder &&
                    earlier.m_sSep1 == format.m_sSep1 && earlier.m_sSep2 == format.m_sSep2)
                    return false;
        }
        m_formats.push_back(format);
    }
    return true;
}
