#pragma once
// A plain reference of number-range matching in one line, written from the rules
// without the matcher's scanning: the candidates of a stretch are listed first (by a
// left-to-right tokeniser forward, by maximal runs backward), their values come from
// std::from_chars, and the first (or last) one that passes the bounds, the step and
// the affixes is the answer. Integers, reals, IPv4 and IPv6 addresses, and dates read by
// a plain notation reader.

#include "core/search/num_range.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace num_range_model {

struct CSpan {
    size_t first, last;  // offsets in the line
    bool operator==(const CSpan& o) const { return first == o.first && last == o.last; }
};

inline bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
inline bool Hex(char16_t c)
{
    return Digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// ASCII copy of [a, b) without the group separator, the decimal separator as '.'.
inline std::string Ascii(const std::u16string& s, size_t a, size_t b, char16_t group, char16_t decimal)
{
    std::string out;
    for (size_t i = a; i < b; ++i) {
        if (group != 0 && s[i] == group)
            continue;
        out.push_back(s[i] == decimal ? '.' : char(s[i]));
    }
    return out;
}

inline bool Affixes(const std::u16string& s, const CNumRange& r, CSpan& span, size_t lowest, size_t limit)
{
    auto same = [&](size_t at, const std::u16string& t) {
        for (size_t i = 0; i < t.size(); ++i) {
            char16_t a = s[at + i], b = t[i];
            if (!r.m_bMatchCase) {
                if (a >= u'a' && a <= u'z')
                    a = char16_t(a - 32);
                if (b >= u'a' && b <= u'z')
                    b = char16_t(b - 32);
            }
            if (a != b)
                return false;
        }
        return true;
    };
    const size_t pre = r.m_sPrefix.size(), suf = r.m_sSuffix.size();
    if (pre && (span.first < lowest + pre || !same(span.first - pre, r.m_sPrefix)))
        return false;
    if (suf && (span.last + suf > limit || !same(span.last, r.m_sSuffix)))
        return false;
    span.first -= pre;
    span.last += suf;
    return true;
}

inline bool IntegerFits(const std::string& text, const CNumRange& r)
{
    int64_t v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    if (v < r.m_nMin || v > r.m_nMax)
        return false;
    return r.m_nStep <= 1 || (__int128(v) - __int128(r.m_nStepBase)) % r.m_nStep == 0;
}

inline bool RealFits(const std::string& text, const CNumRange& r)
{
    if (text.size() > 79)
        return false;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ptr != text.data() + text.size())
        return false;
    // Out of the double range: the nearest double (0 or an infinity), as strtod gives it.
    if (res.ec == std::errc::result_out_of_range)
        v = std::strtod(text.c_str(), nullptr);
    else if (res.ec != std::errc())
        return false;
    return (v > r.m_dMin || (r.m_bMinIncluded && v == r.m_dMin)) &&
           (v < r.m_dMax || (r.m_bMaxIncluded && v == r.m_dMax));
}

struct CCandidate {
    CSpan span;
    bool real;  // has a fraction or exponent: tested as a double
};

/// The end of digits at i, with group separators each before exactly three digits when
/// the first group has at most three.
inline size_t IntegerEnd(const std::u16string& s, size_t i, size_t limit, char16_t group)
{
    size_t e = i;
    while (e < limit && Digit(s[e]))
        ++e;
    if (!group || e - i > 3)
        return e;
    while (e + 3 < limit && s[e] == group && Digit(s[e + 1]) && Digit(s[e + 2]) && Digit(s[e + 3]) &&
           !(e + 4 < limit && Digit(s[e + 4])))
        e += 4;
    return e;
}

inline size_t RealRest(const std::u16string& s, size_t i, size_t limit, char16_t decimal)
{
    while (i < limit && (Digit(s[i]) || s[i] == decimal))
        ++i;
    if (i < limit && s[i] == u'e') {
        size_t j = i + 1;
        if (j < limit && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (j < limit && Digit(s[j])) {
            while (j < limit && Digit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

/// Forward candidates of [from, limit) of an integer range.
inline std::vector<CCandidate> IntegerTokens(const std::u16string& s, size_t from, size_t limit, const CNumRange& r)
{
    std::vector<CCandidate> out;
    size_t i = from;
    while (i < limit) {
        const bool neg = s[i] == u'-' && i + 1 < limit && Digit(s[i + 1]);
        if (!Digit(s[i]) && !neg) {
            ++i;
            continue;
        }
        const size_t d = neg ? i + 1 : i;
        if (i > from && s[i - 1] == r.m_chDecimal) {
            i = RealRest(s, d, limit, r.m_chDecimal);
            continue;
        }
        const size_t e = IntegerEnd(s, d, limit, r.m_chGroup);
        if (e < limit && s[e] == r.m_chDecimal) {
            i = RealRest(s, e + 1, limit, r.m_chDecimal);
            continue;
        }
        if (e - i <= 18)
            out.push_back({{i, e}, false});
        i = e;
    }
    return out;
}

/// Forward candidates of [from, limit) of a real range.
inline std::vector<CCandidate> RealTokens(const std::u16string& s, size_t from, size_t limit, const CNumRange& r)
{
    const char16_t dec = r.m_chDecimal;
    std::vector<CCandidate> out;
    size_t i = from;
    while (i < limit) {
        if (!Digit(s[i]) && s[i] != dec && s[i] != u'-') {
            ++i;
            continue;
        }
        const size_t a = s[i] == u'-' ? i + 1 : i;
        const size_t b = a < limit && Digit(s[a]) ? IntegerEnd(s, a, limit, r.m_chGroup) : a;
        size_t e = b;
        bool real = false;
        if (e + 1 < limit && s[e] == dec && Digit(s[e + 1])) {
            e = e + 1;
            while (e < limit && (Digit(s[e]) || s[e] == dec))
                ++e;
            real = true;
        } else if (b > a && e < limit && s[e] == u'e') {
            size_t j = e + 1;
            if (j < limit && (s[j] == u'+' || s[j] == u'-'))
                ++j;
            if (j < limit && Digit(s[j])) {
                while (j < limit && Digit(s[j]))
                    ++j;
                e = j;
                real = true;
            }
        }
        if (b == a && !real) {
            ++i;
            continue;
        }
        if (real || e - i <= 18)
            out.push_back({{i, e}, real});
        i = e;
    }
    return out;
}

/// Maximal runs of units that pass `is` inside [a, b).
template <class TIs>
std::vector<CSpan> Runs(const std::u16string& s, size_t a, size_t b, TIs is)
{
    std::vector<CSpan> out;
    for (size_t i = a; i < b;) {
        if (!is(s[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < b && is(s[e]))
            ++e;
        out.push_back({i, e});
        i = e;
    }
    return out;
}

/// An IPv4 text: four dot-separated parts of 1 to 3 digits, no leading zero, at most 255.
inline std::optional<uint32_t> IPv4Of(const std::u16string& t)
{
    std::vector<std::u16string> parts(1);
    for (char16_t c : t) {
        if (c == u'.')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    if (parts.size() != 4)
        return std::nullopt;
    uint32_t v = 0;
    for (const auto& p : parts) {
        if (p.empty() || p.size() > 3 || (p.size() > 1 && p[0] == u'0'))
            return std::nullopt;
        const std::string a(p.begin(), p.end());
        unsigned part = 0;
        std::from_chars(a.data(), a.data() + a.size(), part);
        if (part > 255)
            return std::nullopt;
        v = v << 8 | part;
    }
    return v;
}

/// An IPv6 text in the accepted form: its value as (high, low).
inline std::optional<std::pair<uint64_t, uint64_t>> IPv6Of(const std::u16string& t)
{
    if (t.size() < 3 || t.size() > 39)
        return std::nullopt;
    const size_t colons = size_t(std::count(t.begin(), t.end(), u':'));
    const size_t pair = t.find(u"::");
    if (colons < 2 || colons > 7 || t.find(u":::") != std::u16string::npos ||
        (pair != std::u16string::npos && t.find(u"::", pair + 1) != std::u16string::npos) ||
        (pair == std::u16string::npos && colons != 7))
        return std::nullopt;
    auto groups = [](const std::u16string& part, std::vector<uint16_t>& out) {
        if (part.empty())
            return true;
        std::vector<std::u16string> items(1);
        for (char16_t c : part) {
            if (c == u':')
                items.emplace_back();
            else
                items.back().push_back(c);
        }
        for (const auto& g : items) {
            if (g.empty() || g.size() > 4 || (g.size() > 1 && g[0] == u'0'))
                return false;
            const std::string a(g.begin(), g.end());
            unsigned v = 0;
            std::from_chars(a.data(), a.data() + a.size(), v, 16);
            out.push_back(uint16_t(v));
        }
        return true;
    };
    std::vector<uint16_t> head, tail;
    if (pair == std::u16string::npos) {
        if (!groups(t, head) || head.size() != 8)
            return std::nullopt;
    } else if (!groups(t.substr(0, pair), head) || !groups(t.substr(pair + 2), tail) ||
               head.size() + tail.size() > 7) {
        return std::nullopt;
    }
    uint16_t all[8] = {};
    for (size_t i = 0; i < head.size(); ++i)
        all[i] = head[i];
    for (size_t i = 0; i < tail.size(); ++i)
        all[8 - tail.size() + i] = tail[i];
    uint64_t hi = 0, lo = 0;
    for (int i = 0; i < 4; ++i) {
        hi = hi << 16 | all[i];
        lo = lo << 16 | all[4 + i];
    }
    return std::make_pair(hi, lo);
}

inline bool IPv4Fits(uint32_t v, const CNumRange& r)
{
    return v >= r.m_nIPv4Min && v <= r.m_nIPv4Max &&
           (r.m_nStep <= 1 || (int64_t(v) - int64_t(r.m_nIPv4Base)) % r.m_nStep == 0);
}

inline bool IPv6Fits(std::pair<uint64_t, uint64_t> v, const CNumRange& r)
{
    using U = unsigned __int128;
    const U x = U(v.first) << 64 | v.second;
    const U lo = U(r.m_nIPv6MinHi) << 64 | r.m_nIPv6MinLo;
    const U hi = U(r.m_nIPv6MaxHi) << 64 | r.m_nIPv6MaxLo;
    const U base = U(r.m_nIPv6BaseHi) << 64 | r.m_nIPv6BaseLo;
    if (x < lo || x > hi)
        return false;
    return r.m_nStep <= 1 || (x >= base ? x - base : base - x) % U(r.m_nStep) == 0;
}

/// Forward: the first fitting candidate of [from, limit).
inline std::optional<CSpan> First(const std::u16string& s, size_t from, size_t limit, const CNumRange& r)
{
    auto pass = [&](CSpan span, bool ok) -> std::optional<CSpan> {
        if (ok && Affixes(s, r, span, from, limit))
            return span;
        return std::nullopt;
    };
    if (r.m_bIPv4) {
        for (const CSpan& run : Runs(s, from, limit, [](char16_t c) { return Digit(c) || c == u'.'; })) {
            const auto v = IPv4Of(s.substr(run.first, run.last - run.first));
            if (auto m = pass(run, v && IPv4Fits(*v, r)))
                return m;
        }
        return std::nullopt;
    }
    if (r.m_bIPv6) {
        for (const CSpan& run : Runs(s, from, limit, [](char16_t c) { return Hex(c) || c == u':'; })) {
            const auto v = IPv6Of(s.substr(run.first, run.last - run.first));
            if (auto m = pass(run, v && IPv6Fits(*v, r)))
                return m;
        }
        return std::nullopt;
    }
    const auto tokens = r.m_bInteger ? IntegerTokens(s, from, limit, r) : RealTokens(s, from, limit, r);
    for (const CCandidate& c : tokens) {
        const std::string text = Ascii(s, c.span.first, c.span.last, r.m_chGroup, r.m_chDecimal);
        if (auto m = pass(c.span, c.real ? RealFits(text, r) : IntegerFits(text, r)))
            return m;
    }
    return std::nullopt;
}

/// Backward: the last fitting candidate of [lineStart, from), the suffix up to limit.
inline std::optional<CSpan> Last(const std::u16string& s, size_t lineStart, size_t from, size_t limit,
                                 const CNumRange& r)
{
    std::optional<CSpan> best;
    auto offer = [&](CSpan span, bool ok) {
        if (ok && Affixes(s, r, span, lineStart, limit))
            best = span;
    };
    const char16_t dec = r.m_chDecimal, group = r.m_chGroup;
    if (r.m_bIPv4) {
        for (const CSpan& run : Runs(s, lineStart, from, [](char16_t c) { return Digit(c) || c == u'.'; })) {
            const auto v = IPv4Of(s.substr(run.first, run.last - run.first));
            offer(run, v && IPv4Fits(*v, r));
        }
    } else if (r.m_bIPv6) {
        for (const CSpan& run : Runs(s, lineStart, from, [](char16_t c) { return Hex(c) || c == u':'; })) {
            const auto v = IPv6Of(s.substr(run.first, run.last - run.first));
            offer(run, v && IPv6Fits(*v, r));
        }
    } else if (r.m_bInteger) {
        for (CSpan run : Runs(s, lineStart, from, Digit)) {
            if (run.first > lineStart && s[run.first - 1] == u'-')
                --run.first;
            const size_t a = run.first;
            const bool realPart = (run.last < limit && s[run.last] == dec) || (a > lineStart && s[a - 1] == dec) ||
                                  (a >= lineStart + 2 && (s[a - 1] == u'+' || s[a - 1] == u'-') && s[a - 2] == u'e');
            if (realPart || run.last - a > 18)
                continue;
            offer(run, IntegerFits(Ascii(s, a, run.last, 0, 0), r));
        }
    } else {
        auto unit = [&](char16_t c) { return Digit(c) || c == dec || (group != 0 && c == group); };
        for (CSpan run : Runs(s, lineStart, from, unit)) {
            // A run ends at its last digit or decimal separator.
            while (run.last > run.first && !Digit(s[run.last - 1]) && s[run.last - 1] != dec)
                --run.last;
            bool digit = false, hasDec = false;
            for (size_t i = run.first; i < run.last; ++i) {
                digit = digit || Digit(s[i]);
                hasDec = hasDec || s[i] == dec;
            }
            if (!digit)
                continue;
            if (run.first > lineStart && s[run.first - 1] == u'-')
                --run.first;
            const std::string text = Ascii(s, run.first, run.last, group, dec);
            offer(run, hasDec ? RealFits(text, r) : (run.last - run.first <= 18 && IntegerFits(text, r)));
        }
    }
    return best;
}

// ---- dates ---------------------------------------------------------------------------

/// A date read by a numeric notation of three date fields (yyyy, yy, MM, M, dd, d)
/// joined by one-unit separators, optionally followed by " HH:mm:ss", the way a date
/// reader must read it: each field takes every digit that follows (failing when a digit
/// arrives after the field passed its limit), a separator must follow each of the first
/// two fields, and the widths are checked at the end; inside the minutes any unit but a
/// digit or ":" is passed over. Two-digit years are 20yy; milliseconds are never read.
/// Returns the end, or npos.
inline size_t ReadDate(const std::u16string& s, size_t at, size_t limit, const std::string& notation,
                       ov_date_time& d)
{
    struct CField { char letter; int count; };
    std::vector<CField> fields;
    std::string seps;
    size_t k = 0;
    while (fields.size() < 3 && k < notation.size()) {
        size_t n = 1;
        while (k + n < notation.size() && notation[k + n] == notation[k])
            ++n;
        fields.push_back({notation[k], int(n)});
        k += n;
        if (fields.size() < 3)
            seps.push_back(notation[k++]);
    }
    const bool withTime = k < notation.size();
    auto limitOf = [](char c) { return c == 'y' ? 9999 : c == 'M' ? 12 : c == 'd' ? 31 : c == 'H' ? 24 : 60; };
    // Reads digits into v; false when a digit arrives after v passed the limit.
    auto digits = [&](size_t& i, char letter, int& v, int& n) {
        for (v = 0, n = 0; i < limit && Digit(s[i]); ++i, ++n) {
            if (v > limitOf(letter))
                return false;
            v = v * 10 + (s[i] - u'0');
        }
        return true;
    };
    int value[3] = {}, count[3] = {};
    size_t i = at;
    for (int f = 0; f < 3; ++f) {
        if (!digits(i, fields[size_t(f)].letter, value[f], count[f]))
            return std::u16string::npos;
        if (f < 2) {
            if (i >= limit || s[i] != char16_t(seps[size_t(f)]))
                return std::u16string::npos;
            ++i;
        }
    }
    int year = 0, month = 0, day = 0;
    for (int f = 0; f < 3; ++f) {
        const CField& field = fields[size_t(f)];
        const bool wide = field.count == 2 && field.letter != 'y';
        bool ok = field.letter == 'y' ? count[f] == field.count
                                      : wide ? count[f] == 2 : count[f] == 1 || (count[f] == 2 && value[f] >= 10);
        if (!ok)
            return std::u16string::npos;
        (field.letter == 'y' ? year : field.letter == 'M' ? month : day) = value[f];
        if (field.letter == 'y' && field.count == 2)
            year += 2000;
    }
    int hour = 0, minute = 0, second = 0;
    if (withTime) {
        if (i >= limit || s[i] != u' ')
            return std::u16string::npos;
        ++i;
        int hn = 0, mn = 0, sn = 0;
        if (!digits(i, 'H', hour, hn) || i >= limit || s[i] != u':')
            return std::u16string::npos;
        ++i;
        for (minute = 0; i < limit && s[i] != u':'; ++i) {
            if (!Digit(s[i]))
                continue;
            if (minute > 60)
                return std::u16string::npos;
            minute = minute * 10 + (s[i] - u'0');
            ++mn;
        }
        if (i >= limit)
            return std::u16string::npos;
        ++i;
        if (!digits(i, 's', second, sn) || hn != 2 || mn != 2 || sn != 2)
            return std::u16string::npos;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                          std::chrono::day(unsigned(day))};
    if (year > 9999 || !ymd.ok() || hour > 23 || minute > 59 || second > 60)
        return std::u16string::npos;
    d = ov_date_time{uint16_t(year), uint16_t(month), 0, uint16_t(day), uint16_t(hour), uint16_t(minute),
                     uint16_t(second), 0};
    return i;
}

/// The date test: six fields in order, then milliseconds (1000: none given).
inline bool DateFits(const ov_date_time& v, const CNumRange& r)
{
    auto key = [](const ov_date_time& d) {
        return std::make_tuple(d.m_wYear, d.m_wMonth, d.m_wDay, d.m_wHour, d.m_wMinute, d.m_wSecond);
    };
    const auto lo = r.m_dateMin, hi = r.m_dateMax;
    bool above = key(v) > key(lo);
    if (key(v) == key(lo))
        above = v.m_wMilliseconds == lo.m_wMilliseconds ||
                (v.m_wMilliseconds != 1000 && (lo.m_wMilliseconds == 1000 || v.m_wMilliseconds > lo.m_wMilliseconds));
    bool below = key(v) < key(hi);
    if (key(v) == key(hi))
        below = v.m_wMilliseconds == 1000 || v.m_wMilliseconds == hi.m_wMilliseconds ||
                (hi.m_wMilliseconds != 1000 && hi.m_wMilliseconds >= v.m_wMilliseconds);
    return above && below;
}

/// The first notation that reads a date at `at`: its end, or npos.
inline size_t DateAt(const std::u16string& s, size_t at, size_t limit, const std::vector<std::string>& notations,
                     ov_date_time& d)
{
    for (const std::string& n : notations) {
        const size_t end = ReadDate(s, at, limit, n, d);
        if (end != std::u16string::npos)
            return end;
    }
    return std::u16string::npos;
}

/// Forward: dates start at units that are no blanks and not inside a digit run (a start
/// right at `from` after a digit is inside one); a date read moves past itself.
inline std::optional<CSpan> FirstDate(const std::u16string& s, size_t from, size_t limit, const CNumRange& r,
                                      const std::vector<std::string>& notations)
{
    for (size_t p = from; p < limit;) {
        ov_date_time d{};
        const bool start = s[p] != u' ' && s[p] != u'\t' && !(p > 0 && Digit(s[p]) && Digit(s[p - 1]));
        const size_t end = start ? DateAt(s, p, limit, notations, d) : std::u16string::npos;
        if (end == std::u16string::npos) {
            ++p;
            continue;
        }
        CSpan span{p, end};
        if (DateFits(d, r) && Affixes(s, r, span, from, limit))
            return span;
        p = end;
    }
    return std::nullopt;
}

/// Backward: the last start before `from` whose date ends by `from` and fits.
inline std::optional<CSpan> LastDate(const std::u16string& s, size_t from, size_t limit, const CNumRange& r,
                                     const std::vector<std::string>& notations)
{
    std::optional<CSpan> best;
    for (size_t p = 0; p < from; ++p) {
        ov_date_time d{};
        if (s[p] == u' ' || s[p] == u'\t' || (p > 0 && Digit(s[p]) && Digit(s[p - 1])))
            continue;
        const size_t end = DateAt(s, p, limit, notations, d);
        CSpan span{p, end};
        if (end != std::u16string::npos && end <= from && DateFits(d, r) && Affixes(s, r, span, 0, limit))
            best = span;
    }
    return best;
}

}  // namespace num_range_model
