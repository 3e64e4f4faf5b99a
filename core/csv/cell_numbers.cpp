// The number scan of cell text and the cell walk of one line that feeds it: one left-to-right
// pass, no allocation; only real tokens are copied, into a fixed buffer.

#include "core/csv/cell_numbers.h"

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/locale.h"

#include <algorithm>
#include <type_traits>

namespace {

constexpr int64_t TokenLimit = 80;
constexpr int64_t WholeDigitsMost = 18;

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

/// One token: [start, end), whether it is real, and for a whole token the value of its
/// digits (meaningful up to 18 digits) and whether it has any.
struct CToken {
    const char16_t* start;
    const char16_t* end;
    bool real;
    uint64_t digitsValue = 0;
    bool digits = false;
};

// Steps 3 and 4 of the scan: digits with well-spaced separators, then a real tail. The
// digits' value is gathered on the way (also as it stood at the last separator, where a
// badly spaced separator ends the token).
CToken ReadToken(const char16_t* s, const char16_t* end, char16_t dec, char16_t group)
{
    const char16_t* q = *s == u'-' ? s + 1 : s;
    const char16_t* lastSep = nullptr;
    bool digits = false, digitsAtSep = false;
    uint64_t value = 0, valueAtSep = 0;
    for (; q < end; ++q) {
        const unsigned d = unsigned(*q) - u'0';
        if (d <= 9) {
            value = value * 10 + d;
            digits = true;
            continue;
        }
        if (group == 0 || *q != group)
            break;
        if (lastSep && q - lastSep != 4)
            return {s, lastSep, false, valueAtSep, digitsAtSep};  // a badly spaced separator ends a whole token
        lastSep = q;
        valueAtSep = value;
        digitsAtSep = digits;
    }
    const bool wellFormed = !lastSep || q - lastSep == 4;
    if (!wellFormed)
        return {s, lastSep, false, valueAtSep, digitsAtSep};
    // An exponent needs digits before it: a minus sign before a word starts no number.
    if (q < end && *q == u'e' && digits) {
        const char16_t* v = q + 1;
        if (v < end && (*v == u'+' || *v == u'-'))
            ++v;
        while (v < end && IsDigit(*v))
            ++v;
        return {s, v, true};
    }
    if (q < end && *q == dec) {
        const char16_t* v = q + 1;
        while (v < end && (IsDigit(*v) || *v == dec))
            ++v;
        return {s, v, true};
    }
    return {s, q, false, value, digits};
}

// The value of a whole token of at most 18 units; false for a token without digits.
bool WholeValue(const CToken& t, int64_t& value)
{
    value = int64_t(t.digitsValue);
    if (*t.start == u'-')
        value = -value;
    return t.digits;
}

// A real token read by the locale's conversion, without its thousands separators; false
// when the conversion stops short of the token's end. The token's decimal character is
// written as the conversion's own, so that the two agree even when the conversion's locale
// could not be made for the document's separators.
bool RealValue(const CToken& t, char16_t group, const CNumberLocale& locale, double& value)
{
    char16_t copy[TokenLimit];
    const char16_t dec = locale.m_wchDec;
    const char16_t convDec = ov::NumberLocaleDecimal(locale.m_locale);
    int n = 0;
    for (const char16_t* p = t.start; p < t.end; ++p)
        if (group == 0 || *p != group)
            copy[n++] = *p == dec ? convDec : *p;
    copy[n] = 0;
    const char16_t* stop = copy;
    value = ov::StrToDouble(copy, &stop, locale.m_locale);
    return stop == copy + n && n > 0;
}

/// The scan over [p, end) with TAdd(value) for whole tokens and TReal(token) for real ones
/// (each answering a status: 0 added, a negative status ends the scan).
template <class TWhole, class TReal>
ov::HRESULT ScanNumbers(const char16_t* p, const char16_t* end, const CNumberLocale& locale, TWhole whole,
                        TReal real)
{
    const char16_t dec = locale.m_wchDec;
    const char16_t group = locale.m_wchThousand != dec ? locale.m_wchThousand : 0;
    ov::HRESULT status = 1;
    while (p < end) {
        const char16_t* s = std::find_if(p, end, [dec](char16_t ch) { return IsDigit(ch) || ch == dec || ch == u'-'; });
        if (s == end)
            break;
        const CToken t = ReadToken(s, end, dec, group);
        const int64_t len = t.end - t.start;
        ov::HRESULT r = 1;
        if (len >= TokenLimit) {
            // Too long to be a number: ignored, also when it looks real.
        } else if (t.real) {
            r = real(t);
        } else if (len >= 1 && len <= WholeDigitsMost) {
            int64_t value = 0;
            if (WholeValue(t, value))
                r = whole(value);
        }
        if (r < 0)
            return r;
        if (r == 0)
            status = 0;
        p = t.end + 1;  // the unit that ended a token never starts the next
    }
    return status;
}

// The walk over the separators of one line by cell kind; Next gives the next separator at
// or after p (or -1) and keeps the kind's state.
struct CPlainSeps {
    const CSV& mode;
    const char16_t* text;
    int32_t len;
    int32_t Next(int32_t p) const
    {
        const int32_t k = mode.m_nDelimiterLen;
        if (k == 1) {
            const char16_t* hit = std::find(text + p, text + len, mode.m_szDelimiter[0]);
            return hit == text + len ? -1 : int32_t(hit - text);
        }
        for (; len - p >= k; ++p)
            if (At(p))
                return p;
        return -1;
    }
    bool At(int32_t p) const
    {
        const int32_t k = mode.m_nDelimiterLen;
        return text[p] == mode.m_szDelimiter[0] && len - p >= k &&
               std::equal(mode.m_szDelimiter + 1, mode.m_szDelimiter + k, text + p + 1);
    }
};

struct CEscapedSeps {
    CPlainSeps plain;
    int32_t Next(int32_t p)
    {
        for (int32_t hit; (hit = plain.Next(p)) >= 0; p = hit + 1)
            if (hit == 0 || plain.text[hit - 1] != u'\\')
                return hit;
        return -1;
    }
};

template <class T>
ov::HRESULT ScanCell(const char16_t* first, const char16_t* end, T* total, int64_t* count, const CNumberLocale& locale)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return ParseCellInteger(first, end, total, count, locale);
    else
        return ParseCellReal(first, end, total, count, locale);
}

// Adds a cell's total to the line's, with the integer overflow as the real pass's signal.
template <class T>
bool AddTotal(T& into, T value)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return !__builtin_add_overflow(into, value, &into);
    into += value;
    return true;
}

template <class T, class TSeps>
ov::HRESULT WalkCells(TSeps seps, const char16_t* text, int32_t len, int32_t firstColumn, int32_t lastColumn,
                      T* sum, int64_t* count, const CNumberLocale& locale)
{
    const int32_t k = seps.plain.mode.m_nDelimiterLen;
    ov::HRESULT last = 0;
    int32_t start = firstColumn == 0 ? 0 : -1;
    const auto scan = [&](int32_t from, int32_t to) {
        T cell = 0;
        const ov::HRESULT r = ScanCell<T>(text + from, text + to, &cell, count, locale);
        if (r >= 0 && !AddTotal(*sum, cell))
            return S_SUM_NOT_INTEGER;
        return r;
    };
    int32_t i = 0;
    for (int32_t q = seps.Next(0); q >= 0; q = seps.Next(q + k), ++i) {
        if (i + 1 == firstColumn) {
            start = q + k;
            continue;
        }
        if (i > lastColumn)
            continue;
        if (start >= 0) {
            last = scan(start, q);
            if (last < 0)
                return last;
        }
        if (i == lastColumn)
            return last;
        // Only the chosen cells are scanned: a cell before the first one never is.
        start = i + 1 >= firstColumn ? q + k : -1;
    }
    if (start >= 0)
        return scan(start, len);
    return last;
}

}  // namespace

ov::HRESULT ParseCellInteger(const char16_t* first, const char16_t* end, int64_t* total, int64_t* count,
                             const CNumberLocale& locale)
{
    return ScanNumbers(
        first, end, locale,
        [&](int64_t value) {
            if (__builtin_add_overflow(*total, value, total))
                return S_SUM_NOT_INTEGER;
            ++*count;
            return ov::HRESULT(0);
        },
        [](const CToken&) { return S_SUM_NOT_INTEGER; });
}

ov::HRESULT ParseCellReal(const char16_t* first, const char16_t* end, double* total, int64_t* count,
                          const CNumberLocale& locale)
{
    const char16_t group = locale.m_wchThousand != locale.m_wchDec ? locale.m_wchThousand : 0;
    return ScanNumbers(
        first, end, locale,
        [&](int64_t value) {
            *total += double(value);
            ++*count;
            return ov::HRESULT(0);
        },
        [&](const CToken& t) {
            double value = 0;
            if (!RealValue(t, group, locale, value))
                return ov::HRESULT(1);
            *total += value;
            ++*count;
            return ov::HRESULT(0);
        });
}

template <class T, ECsvKind TKind>
ov::HRESULT SumLineCellsOfKind(const CSV& mode, const char16_t* text, int32_t len, int32_t firstColumn,
                               int32_t lastColumn, T* sum, int64_t* count, const CNumberLocale& locale)
{
    *sum = 0;
    *count = 0;
    if (mode.m_nDelimiterLen < 1 || len < 1 || firstColumn < 0 || lastColumn < firstColumn)
        return 1;
    const CPlainSeps plain{mode, text, len};
    if constexpr (TKind == ECsvKind::Escape) {
        return WalkCells<T>(CEscapedSeps{plain}, text, len, firstColumn, lastColumn, sum, count, locale);
    } else if constexpr (TKind == ECsvKind::Quote) {
        // The cells the layout shows: each of the columns as the range form finds it.
        ov::HRESULT last = 1;
        for (int32_t j = firstColumn; j <= lastColumn; ++j) {
            int32_t n = 0;
            const int32_t start = mode.m_nDelimiterLen == 1
                                      ? GetColumnRangeQuotedChar(&mode, text, len, j, j, &n, false)
                                      : GetColumnRangeQuotedStr(&mode, text, len, j, j, &n, false);
            if (start < 0)
                break;
            T cell = 0;
            ov::HRESULT r = ScanCell<T>(text + start, text + start + n, &cell, count, locale);
            if (r >= 0 && !AddTotal(*sum, cell))
                r = S_SUM_NOT_INTEGER;
            if (r < 0)
                return r;
            if (r == 0 || last != 0)
                last = r;
        }
        return last;
    } else {
        struct CPlainWalk {
            CPlainSeps plain;
            int32_t Next(int32_t p) { return plain.Next(p); }
        };
        return WalkCells<T>(CPlainWalk{plain}, text, len, firstColumn, lastColumn, sum, count, locale);
    }
}

template <class T>
ov::HRESULT SumLineCells(const CSV& mode, const char16_t* text, int32_t len, int32_t firstColumn, int32_t lastColumn,
                         T* sum, int64_t* count, const CNumberLocale& locale)
{
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        return SumLineCellsOfKind<T, ECsvKind::Escape>(mode, text, len, firstColumn, lastColumn, sum, count, locale);
    case ECsvKind::Quote:
        return SumLineCellsOfKind<T, ECsvKind::Quote>(mode, text, len, firstColumn, lastColumn, sum, count, locale);
    case ECsvKind::Plain:
        break;
    }
    return SumLineCellsOfKind<T, ECsvKind::Plain>(mode, text, len, firstColumn, lastColumn, sum, count, locale);
}

#define OV_SUM_LINE_CELLS(T, K)                                                                                 \
    template ov::HRESULT SumLineCellsOfKind<T, K>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, T*, \
                                                  int64_t*, const CNumberLocale&);
OV_SUM_LINE_CELLS(int64_t, ECsvKind::Escape)
OV_SUM_LINE_CELLS(int64_t, ECsvKind::Quote)
OV_SUM_LINE_CELLS(int64_t, ECsvKind::Plain)
OV_SUM_LINE_CELLS(double, ECsvKind::Escape)
OV_SUM_LINE_CELLS(double, ECsvKind::Quote)
OV_SUM_LINE_CELLS(double, ECsvKind::Plain)
#undef OV_SUM_LINE_CELLS

template ov::HRESULT SumLineCells<int64_t>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, int64_t*, int64_t*,
                                           const CNumberLocale&);
template ov::HRESULT SumLineCells<double>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, double*, int64_t*,
                                          const CNumberLocale&);
