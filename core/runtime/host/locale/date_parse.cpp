// ParseDate: the quick year/month/day form and the lenient general parser
// (numbers, month names, AM/PM, East Asian markers, Japanese eras).
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/date_names.h"
#include "core/runtime/host/locale/detail/icu_locale.h"
#include "core/runtime/host/locale/detail/locale_data.h"
#include "core/runtime/host/locale/detail/ole_date.h"

#include <string>
#include <vector>

namespace ov {

using namespace locale_detail;

namespace {

// Turns date text into an OLE date, a day number with the time of day as its fraction. ParseDate
// first tries a strict year-first form and, when that fails, starts again with CGeneralDateParser.
// That parser reads the text once from left to right, collecting numbers, a month name, an AM/PM
// word and markers, while the kind of the last token decides what may follow. Only after the last
// token does it settle which numbers are the time and which the year, month and day, trying
// several orders with the locale's own first. The caller's date is written only on success.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ---- Quick form: yyyy/m[/d] or yyyy-m[-d], optionally " h:mm[:ss]" ----------

// Reads 1 to `maxDigits` digits (exactly `maxDigits` when `exact`).
bool ReadDigits(const char16_t*& p, int minDigits, int maxDigits, int& value)
{
    int n = 0;
    value = 0;
    while (n < maxDigits && IsDigit(p[n])) {
        value = value * 10 + (p[n] - u'0');
        ++n;
    }
    // One digit too many fails instead of being left over, so "20245/1" is not read as the year
    // 2024. The pointer moves only on success.
    if (n < minDigits || IsDigit(p[n]))
        return false;
    p += n;
    return true;
}

// Minutes and seconds need two digits: "9:05" passes, while "9:5" fails the quick form and goes to
// the general parser.
bool ReadQuickTime(const char16_t* p, int& hour, int& minute, int& second)
{
    second = 0;
    if (!ReadDigits(p, 1, 2, hour) || *p++ != u':' || !ReadDigits(p, 2, 2, minute))
        return false;
    if (*p == u':') {
        ++p;
        if (!ReadDigits(p, 2, 2, second))
            return false;
    }
    while (*p == u' ')
        ++p;
    return *p == 0 && hour <= 23 && minute <= 59 && second <= 59;
}

// Works on its own copy of the pointer, so after a failure the general parser still starts at the
// beginning. A missing day counts as 1: "2024/3" is 1 March 2024.
bool ParseQuickForm(const char16_t* p, double& date)
{
    int year = 0, month = 0, day = 1, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(p, 4, 4, year) || (*p != u'/' && *p != u'-'))
        return false;
    const char16_t sep = *p++;
    if (!ReadDigits(p, 1, 2, month))
        return false;
    // The second separator must equal the first; "2024/3-5" ends up at the final else and is
    // refused here.
    if (*p == sep) {
        ++p;
        if (!ReadDigits(p, 1, 2, day))
            return false;
    }
    // The month is checked before DaysInMonth is asked about it.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    if (*p == u' ') {
        if (!ReadQuickTime(p + 1, hour, minute, second))
            return false;
    } else if (*p != 0) {
        return false;
    }
    date = MakeOleDate(year, month, day, hour, minute, second);
    return true;
}

// baseYear is the year before the era's first, so the sum with the era year is the calendar year:
// 2018 + 6 = 2024.
struct CEra {
    const char16_t* name;
    char16_t initial;
    int baseYear;
};
const CEra Eras[] = {
    {u"\u4ee4\u548c", u'r', 2018}, {u"\u5e73\u6210", u'h', 1988}, {u"\u662d\u548c", u's', 1925},
    {u"\u5927\u6b63", u't', 1911}, {u"\u660e\u6cbb", u'm', 1867},
};


// What the last token was. Blanks and commas leave it alone, and a date separator is kept apart in
// m_pendingSep, so "5 /3" still sees the number before the slash.
enum class EKind { None, DateNumber, TimeNumber, Name, Colon, Marker };

struct CNumber {
    int value;
    int digits;
    // Not final when read: an hour marker or, for a lone number before AM/PM, ResolveTime can
    // still set it.
    bool time;
    bool marked;  // taken by a year, month or day marker
    int seq;  // reading order among the date and time items
};

// A field set by an East Asian marker (year, month or day).
struct CMarked {
    bool set = false;
    int value = 0;
};

// One object parses one text, as nothing resets the fields. The names are held by reference, so
// the table must not be rebuilt while parsing.
class CGeneralDateParser {
public:
    CGeneralDateParser(const CDateNames& names, int currentYear) : m_names(names), m_nCurrentYear(currentYear) {}

    bool Parse(const char16_t* p, double& date)
    {
        // An era initial counts only as the very first unit with a digit right after it: in
        // "R6/5/1" the R is skipped and 6 becomes the era year.
        if (m_names.ja && IsEraInitialStart(p))
            p += 1;
        while (*p) {
            if (*p == u'\t' || *p == u' ' || *p == u',') {
                ++p;
                continue;
            }
            // Every successful token moves p forward, which is what ends this loop.
            if (!ReadToken(p))
                return false;
        }
        // Text may not stop in the middle of an item: "5/" and "10:" are refused.
        if (m_pendingSep || m_kind == EKind::Colon)
            return false;
        int hour = 0, minute = 0, second = 0;
        double day = 0;
        // The time goes first because ResolveTime may claim a number that ResolveDate would
        // otherwise take as part of the date, as the 5 in "5 PM".
        if (!ResolveTime(hour, minute, second) || !ResolveDate(day))
            return false;
        const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
        // In an OLE date the fraction counts away from zero even for negative days: day -2 at 6:00
        // is -2.25, not -1.75.
        date = day >= 0 ? day + fraction : day - fraction;
        return true;
    }

private:
    const CDateNames& m_names;
    int m_nCurrentYear;
    std::vector<CNumber> m_numbers;
    EKind m_kind = EKind::None;
    // A separator still waiting for the number or word after it; 0 for none.
    char16_t m_pendingSep = 0;
    bool m_bNextIsTime = false;
    int m_nSeq = 0;
    // The month name shares the sequence of the numbers, so its place relative to the time can be
    // checked.
    int m_nMonthName = 0, m_nMonthSeq = -1;
    int m_nAmPm = 0;
    // Less one, this is the index of the number nearest before the AM/PM word.
    size_t m_nNumbersBeforeAmPm = 0;
    CMarked m_year, m_month, m_day;
    // Index into Eras, set by an initial or by a full name; m_bEraInitial tells which, as
    // ResolveDate treats an initial by stricter rules.
    int m_nEra = -1;
    bool m_bEraInitial = false;

    static bool IsDelimiter(char16_t c)
    {
        return c == 0 || c == u'\t' || c == u' ' || c == u',' || c == u'-' || c == u'.' || c == u'/' || c == u':' ||
               IsDigit(c);
    }

    bool IsEraInitialStart(const char16_t* p)
    {
        for (int e = 0; e < 5; ++e) {
            // The end of the text matches no initial, so p[1] is never read beyond it.
            if ((p[0] | 0x20) == Eras[e].initial && IsDigit(p[1])) {
                m_nEra = e;
                m_bEraInitial = true;
                return true;
            }
        }
        return false;
    }

    // The next unit other than space and tab.
    static char16_t NextSignificant(const char16_t* p)
    {
        while (*p == u' ' || *p == u'\t')
            ++p;
        return *p;
    }

    // Markers are tried before words because a word runs on to the next delimiter and would
    // swallow them. In "5月3日" each marker is thus a token of its own.
    bool ReadToken(const char16_t*& p)
    {
        if (IsDigit(*p))
            return ReadNumber(p);
        if (*p == u':')
            return ReadColon(p);
        if (*p == u'.')
            return ReadDot(p);
        if (*p == u'-' || *p == u'/')
            return ReadSeparator(p);
        bool handled = false;
        if (!ReadMarker(p, handled))
            return false;
        if (handled)
            return true;
        if (m_names.ja && m_nEra < 0 && !m_pendingSep && ReadEra(p))
            return true;
        return ReadWord(p);
    }

    bool ReadNumber(const char16_t*& p)
    {
        int value = 0, digits = 0;
        for (; IsDigit(*p); ++p, ++digits) {
            // Nine digits at most keep the value within an int; a tenth refuses the text.
            if (digits == 9)
                return false;
            value = value * 10 + (*p - u'0');
        }
        // Six is a full date and time: year, month, day, hour, minute, second.
        if (m_numbers.size() == 6)
            return false;
        char16_t next = NextSignificant(p);
        // A number is a time when a colon stands on either side: in "10:30" the 10 sees the colon
        // ahead and the 30 follows one. A dot ahead counts the same where dots do not separate
        // dates.
        bool time = m_bNextIsTime || next == u':' || (next == u'.' && !m_names.dotSeparates);
        m_numbers.push_back(CNumber{value, digits, time, false, m_nSeq++});
        m_kind = time ? EKind::TimeNumber : EKind::DateNumber;
        m_pendingSep = 0;
        m_bNextIsTime = false;
        return true;
    }

    bool ReadColon(const char16_t*& p)
    {
        ++p;
        if (m_kind != EKind::TimeNumber || m_pendingSep)
            return false;
        m_kind = EKind::Colon;
        m_bNextIsTime = true;
        return true;
    }

    bool ReadDot(const char16_t*& p)
    {
        ++p;
        if (m_kind == EKind::Name && !m_pendingSep)
            return true;  // a month abbreviation may end with a full stop
        if (m_names.dotSeparates)
            return AcceptSeparator(u'.');
        // Here the dot plays the part of a colon, so "10.30" reads as "10:30".
        if (m_kind == EKind::TimeNumber && !m_pendingSep) {
            m_kind = EKind::Colon;
            m_bNextIsTime = true;
            return true;
        }
        return false;
    }

    bool ReadSeparator(const char16_t*& p) { return AcceptSeparator(*p++); }

    bool AcceptSeparator(char16_t sep)
    {
        // A separator needs a date number or a name before it and cannot follow another one, so
        // "5//3" and "10:30/5" are refused.
        if ((m_kind != EKind::DateNumber && m_kind != EKind::Name) || m_pendingSep)
            return false;
        m_pendingSep = sep;
        return true;
    }

    // 年 月 日 (and the Korean ones) mark the previous number as a field;
    // 時 and 시 mark it as the hour; 分 秒 분 초 need a time number before them.
    bool ReadMarker(const char16_t*& p, bool& handled)
    {
        const char16_t c = *p;
        const bool afterNumber =
            (m_kind == EKind::DateNumber || m_kind == EKind::TimeNumber) && !m_pendingSep && !m_numbers.empty();
        int field = -1;
        if (m_names.eastAsian && (c == u'\u5e74' || c == u'\u6708' || c == u'\u65e5'))
            field = c == u'\u5e74' ? 0 : c == u'\u6708' ? 1 : 2;
        if (m_names.ko && (c == u'\ub144' || c == u'\uc6d4' || c == u'\uc77c'))
            field = c == u'\ub144' ? 0 : c == u'\uc6d4' ? 1 : 2;
        // A marker in the wrong place fails the whole text; it is not tried again as a word.
        if (field >= 0) {
            handled = true;
            ++p;
            return afterNumber && MarkField(field);
        }
        const bool hour = (m_names.jaOrKo && c == u'\u6642') || (m_names.ko && c == u'\uc2dc');
        const bool minute = (m_names.jaOrKo && c == u'\u5206') || (m_names.ko && c == u'\ubd84');
        const bool second = (m_names.jaOrKo && c == u'\u79d2') || (m_names.ko && c == u'\ucd08');
        if (!hour && !minute && !second)
            return true;
        handled = true;
        ++p;
        if (!afterNumber)
            return false;
        CNumber& last = m_numbers.back();
        // The hour marker needs a number not yet taken as a time, the other two need one that is.
        // In "10時30分" the 時 makes 10 a time and, through m_bNextIsTime, 30 as well, so 分 is
        // accepted.
        if (hour == last.time)
            return false;
        last.time = true;
        m_kind = EKind::Marker;
        m_bNextIsTime = hour || minute;
        return true;
    }

    bool MarkField(int field)
    {
        CNumber& last = m_numbers.back();
        CMarked& target = field == 0 ? m_year : field == 1 ? m_month : m_day;
        if (last.time || target.set)
            return false;
        int value = last.value;
        // With an era, 令和6年 gives 2018 + 6 = 2024. Era year 0 becomes 0, which ResolveMarkedDate
        // refuses as below 100.
        if (field == 0)
            value = m_nEra >= 0 ? (value >= 1 ? Eras[m_nEra].baseYear + value : 0) : ExpandYear(value, last.digits);
        target = CMarked{true, value};
        last.marked = true;
        // No longer a number kind, so a second marker right after this one is refused.
        m_kind = EKind::Marker;
        return true;
    }

    bool ReadEra(const char16_t*& p)
    {
        for (int e = 0; e < 5; ++e) {
            if (p[0] != Eras[e].name[0] || p[1] != Eras[e].name[1])
                continue;
            m_nEra = e;
            p += 2;
            m_kind = EKind::Name;
            if (*p == u'\u5143' && m_numbers.size() <= 5) {  // 元: the first year
                ++p;
                // Stored as if the digit 1 had been read, so the year marker that follows finds a
                // number: 令和元年 is 2018 + 1 = 2019. The size test above keeps the limit of six
                // numbers.
                m_numbers.push_back(CNumber{1, 1, false, false, m_nSeq++});
                m_kind = EKind::DateNumber;
            }
            return true;
        }
        return false;
    }

    bool ReadWord(const char16_t*& p)
    {
        if (m_kind == EKind::Colon)
            return false;
        const char16_t* end = p;
        bool ascii = true;
        while (!IsDelimiter(*end)) {
            ascii = ascii && *end < 0x80;
            ++end;
        }
        std::u16string word(p, end);
        p = end;
        if (ascii) {
            for (char16_t& c : word)
                if (c >= u'A' && c <= u'Z')
                    c = char16_t(c + 32);
        } else {
            word = LowerWithLocale(word);
        }
        int value = LookUp(word);
        if (value == 0)
            return false;
        // Positive values are months and negative ones AM/PM; a second of either kind refuses the
        // text.
        if (value > 0) {
            if (m_nMonthName)
                return false;
            m_nMonthName = value;
            m_nMonthSeq = m_nSeq++;
        } else {
            if (m_nAmPm)
                return false;
            m_nAmPm = value;
            m_nNumbersBeforeAmPm = m_numbers.size();
        }
        m_kind = EKind::Name;
        // The word uses up the separator before it, as "mar" does in "5-mar-2024".
        m_pendingSep = 0;
        return true;
    }

    std::u16string LowerWithLocale(const std::u16string& word) const
    {
        // Must fold and trim the same way as NameKey, which made the keys in the table.
        std::u16string s = ToLower(word, IcuLocaleId(m_names.localeName.c_str()));
        while (!s.empty() && (s.back() == u' ' || s.back() == u'.'))
            s.pop_back();
        return s;
    }

    int LookUp(const std::u16string& word) const
    {
        for (const auto& [name, value] : m_names.names)
            if (name == word)
                return value;
        // From three letters on, the start of a month name is enough: "sept" finds "september".
        // AM/PM words must match whole, and an exact match anywhere in the table wins over a
        // prefix.
        if (word.size() >= 3)
            for (const auto& [name, value] : m_names.names)
                if (value > 0 && name.size() > word.size() && name.compare(0, word.size(), word) == 0)
                    return value;
        return 0;
    }

    static int ExpandYear(int value, int digits)
    {
        if (digits > 2)
            return value;
        // "49" is 2049 and "50" is 1950. Three or more digits stand as written, so "050" stays 50
        // and is refused later.
        return value < 50 ? 2000 + value : 1900 + value;
    }

    bool ResolveTime(int& hour, int& minute, int& second);
    bool ResolveDate(double& day);
    bool DateItemsOnBothSides(int firstTimeSeq, int lastTimeSeq) const;
    bool TryDate(int year, int yearDigits, int month, int monthDigits, int day, int dayDigits, double& result) const;
    bool ResolveMarkedDate(double& result) const;
    bool ResolveNumbers(const std::vector<const CNumber*>& dates, double& result) const;
};

// True when the time stands in the middle of the date, as in "5 10:30 mar", where 5 comes before
// it and the month after it.
bool CGeneralDateParser::DateItemsOnBothSides(int firstTimeSeq, int lastTimeSeq) const
{
    bool before = false, after = false;
    auto note = [&](int seq) {
        before = before || seq < firstTimeSeq;
        after = after || seq > lastTimeSeq;
    };
    for (const CNumber& n : m_numbers)
        if (!n.time)
            note(n.seq);
    if (m_nMonthName)
        note(m_nMonthSeq);
    return before && after;
}

bool CGeneralDateParser::ResolveTime(int& hour, int& minute, int& second)
{
    bool anyTime = false;
    for (const CNumber& n : m_numbers)
        anyTime = anyTime || n.time;
    // With no other time, the number just before AM/PM is the hour: in "mar 5 3 pm" two numbers
    // come before it, so the second one, 3, is taken.
    if (!anyTime && m_nAmPm && m_nNumbersBeforeAmPm > 0)
        m_numbers[m_nNumbersBeforeAmPm - 1].time = true;
    std::vector<size_t> times;
    for (size_t i = 0; i < m_numbers.size(); ++i)
        if (m_numbers[i].time)
            times.push_back(i);
    // A single time number needs AM/PM, and AM/PM needs a time number.
    if (times.size() > 3 || (m_nAmPm && times.empty()) || (!m_nAmPm && times.size() == 1))
        return false;
    int values[3] = {0, 0, 0};
    for (size_t k = 0; k < times.size(); ++k) {
        const CNumber& n = m_numbers[times[k]];
        // The time numbers must be neighbours in the list, with no date number between them.
        if ((k > 0 && times[k] != times[k - 1] + 1) || n.digits > 2)
            return false;
        values[k] = n.value;
    }
    if (!times.empty() && DateItemsOnBothSides(m_numbers[times.front()].seq, m_numbers[times.back()].seq))
        return false;
    hour = values[0];
    minute = values[1];
    second = values[2];
    // 3 PM becomes 15 and 12 AM becomes 0; 12 PM stays 12.
    if (m_nAmPm == -2 && hour <= 11)
        hour += 12;
    else if (m_nAmPm == -1 && hour == 12)
        hour = 0;
    return hour <= 23 && minute <= 59 && second <= 59;
}

bool CGeneralDateParser::TryDate(int year, int yearDigits, int month, int monthDigits, int day, int dayDigits,
                                 double& result) const
{
    // Callers chain attempts with ||, so a failed one leaves result untouched. They pass 4 as the
    // digit count for a year that must not be expanded.
    year = ExpandYear(year, yearDigits);
    if (year < 100 || year > 9999 || monthDigits > 2 || month < 1 || month > 12 || dayDigits > 2 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    result = MakeOleDate(year, month, day, 0, 0, 0);
    return true;
}

bool CGeneralDateParser::ResolveMarkedDate(double& result) const
{
    // Once one marker is used, every date number needs its own: "5月3" is refused.
    for (const CNumber& n : m_numbers)
        if (!n.time && !n.marked)
            return false;
    // The month must be marked, together with a year or a day: "5月3日" takes the current year,
    // "2024年5月" the first of the month.
    if (m_nMonthName || m_bEraInitial || !m_month.set || (!m_year.set && !m_day.set))
        return false;
    const int year = m_year.set ? m_year.value : m_nCurrentYear;
    const int day = m_day.set ? m_day.value : 1;
    if (year < 100 || year > 9999 || m_month.value < 1 || m_month.value > 12 || day < 1 ||
        day > DaysInMonth(year, m_month.value))
        return false;
    result = MakeOleDate(year, m_month.value, day, 0, 0, 0);
    return true;
}

bool CGeneralDateParser::ResolveNumbers(const std::vector<const CNumber*>& d, double& result) const
{
    const int cy = m_nCurrentYear;
    if (m_nMonthName) {
        const int m = m_nMonthName;
        // The year is tried last, then first. "5 mar 24" is 5 March 2024; in "2024 mar 5" the
        // first attempt fails on a four-digit day and the second fits.
        if (d.size() == 2)
            return TryDate(d[1]->value, d[1]->digits, m, 1, d[0]->value, d[0]->digits, result) ||
                   TryDate(d[0]->value, d[0]->digits, m, 1, d[1]->value, d[1]->digits, result);
        // A day of the current year if it can be one, else a year: "mar 5" against "mar 2024",
        // which is 1 March 2024.
        if (d.size() == 1)
            return TryDate(cy, 4, m, 1, d[0]->value, d[0]->digits, result) ||
                   TryDate(d[0]->value, d[0]->digits, m, 1, 1, 1, result);
        return false;
    }
    // (year, month, day) positions of the orders month-first, day-first, year-first.
    static const int Orders[3][3] = {{2, 0, 1}, {2, 1, 0}, {0, 1, 2}};
    if (d.size() == 3) {
        // The locale's order comes first, then month-first, year-first and day-first; repeating
        // one does no harm. Under order 0, "25/12/10" fails with month 25 and then fits year-first
        // as 10 December 2025.
        const int tries[4] = {m_names.order == 1 ? 1 : m_names.order == 2 ? 2 : 0, 0, 2, 1};
        for (int o : tries) {
            const CNumber *y = d[size_t(Orders[o][0])], *m = d[size_t(Orders[o][1])], *dd = d[size_t(Orders[o][2])];
            if (TryDate(y->value, y->digits, m->value, m->digits, dd->value, dd->digits, result))
                return true;
        }
        return false;
    }
    if (d.size() == 2) {
        const CNumber *a = d[0], *b = d[1];
        const bool dayFirst = m_names.order == 1;
        const CNumber* m1 = dayFirst ? b : a;
        const CNumber* d1 = dayFirst ? a : b;
        // Month and day of the current year win over year and month. "5/3" is 3 May, or 5 March
        // where the day comes first; "5/2024" fails until the last attempt, which gives 1 May
        // 2024.
        return TryDate(cy, 4, m1->value, m1->digits, d1->value, d1->digits, result) ||
               TryDate(cy, 4, d1->value, d1->digits, m1->value, m1->digits, result) ||
               TryDate(a->value, a->digits, b->value, b->digits, 1, 1, result) ||
               TryDate(b->value, b->digits, a->value, a->digits, 1, 1, result);
    }
    return false;
}

bool CGeneralDateParser::ResolveDate(double& result)
{
    // Day 0 is the result for a time without a date, so "6:00" gives 0.25.
    result = 0;
    // A single marker rules out guessing by position.
    if (m_year.set || m_month.set || m_day.set)
        return ResolveMarkedDate(result);
    std::vector<const CNumber*> dates;
    for (const CNumber& n : m_numbers)
        if (!n.time)
            dates.push_back(&n);
    // An era initial takes exactly three numbers of at most two digits, always year first:
    // "R6/5/1" is 1 May 2024.
    if (m_bEraInitial) {
        if (dates.size() != 3 || m_nMonthName || dates[0]->value < 1)
            return false;
        for (const CNumber* n : dates)
            if (n->digits > 2)
                return false;
        const int year = Eras[m_nEra].baseYear + dates[0]->value;
        return TryDate(year, 4, dates[1]->value, dates[1]->digits, dates[2]->value, dates[2]->digits, result);
    }
    // Nothing but a time is fine; text without any item, such as an empty one, is refused.
    if (dates.empty() && !m_nMonthName) {
        for (const CNumber& n : m_numbers)
            if (n.time)
                return true;
        return false;
    }
    return ResolveNumbers(dates, result);
}

}  // namespace

bool ParseDate(const char16_t* text, const char16_t* localeName, double& date)
{
    if (!text)
        return false;
    // Needed because both the quick form and the era initial look at the very first unit.
    while (*text == u' ')
        ++text;
    // Year-first text is thus read the same way in every locale, without building the name table.
    if (ParseQuickForm(text, date))
        return true;
    const CDateNames& names = DateNamesFor(localeName);
    // The local clock's year fills in for a year the text leaves out.
    CGeneralDateParser parser(names, GetLocalTimeNow().m_wYear);
    double value = 0;
    if (!parser.Parse(text, value))
        return false;
    date = value;
    return true;
}

}  // namespace ov
