/*
 * Counts the separators of one line directly on its bytes, by giving byte separators to the scan
 * templates that the UTF-16 scanners use too. Escape and plain counts go straight to the scan,
 * while the quoted ones pass through QuotedA, which counts a line without the quote as plain text
 * and otherwise picks the scan by its rule. No widths are measured, and results go only to the
 * return value and the caller's count and problem.
 */
#include "core/csv/sep_count_bytes.h"

#include "core/csv/detail/sep_count_impl.h"

using ov::sep_detail::CMeasureNone;
using ov::sep_detail::CRecorder;
using ov::sep_detail::CSepStringA;
using ov::sep_detail::CSepUnitA;
using ov::sep_detail::ScanQuotedLenient;
using ov::sep_detail::ScanQuotedStrict;
using ov::sep_detail::ScanSimple;

namespace {

// One constant recorder serves all calls: it has no widths to write to, so sharing it between
// threads does no harm.
constexpr CRecorder<CMeasureNone> NoWidths{nullptr, -1};

bool HasQuoteA(const char* first, const char* last, char quote)
{
    return first < last && memchr_fast(first, quote, static_cast<unsigned long>(last - first));
}

// The rule is a template argument, so it costs no test at run time. Validate is the lenient scan
// with one extra switch, not a scan of its own.
enum class EQuoted : uint8_t { Strict, Lenient, Validate };

template <EQuoted TRule, class TSep>
uint32_t QuotedA(const TSep& sep, const char* first, const char* last, int* count, char quote, int* problem)
{
    // *problem stays untouched on this path; a,b,c with comma as separator simply counts 2.
    if (!HasQuoteA(first, last, quote)) {
        *count = sep.Count(first, last);
        return 0;
    }
    if constexpr (TRule == EQuoted::Strict)
        return ScanQuotedStrict(sep, first, last, quote, NoWidths, count, problem);
    else
        return ScanQuotedLenient<TSep, CMeasureNone, TRule == EQuoted::Validate>(sep, first, last, quote, NoWidths,
                                                                              count, problem);
}

template <EQuoted TRule>
uint32_t QuotedStrA(const char* first, const char* last, int* count, const char* sep, int sepLen, char quote,
                    int* problem)
{
    // This has to come before CSepStringA is built, so that QuotedA can rely on a separator of at
    // least one byte.
    if (sepLen < 1 || !sep) {
        *count = 0;
        return 0;
    }
    return QuotedA<TRule>(CSepStringA{sep, sepLen}, first, last, count, quote, problem);
}

}  // namespace

int CountSepEscA(char sep, const char* first, const char* last)
{
    return ScanSimple<true>(CSepUnitA{sep}, first, last, NoWidths, false);
}

int CountSepEscStrA(const char* sep, int sepLen, const char* first, const char* last)
{
    if (sepLen < 1 || !sep)
        return 0;
    return ScanSimple<true>(CSepStringA{sep, sepLen}, first, last, NoWidths, false);
}

// The first delimiter byte is read whether or not markdown is set, so delimiterBytes must point to
// at least one byte.
uint32_t CountSepEscMdA(bool markdown, const char* first, const char* last, int* count, const char* delimiterBytes)
{
    *count = PadMarkdownRow(markdown, first, last, delimiterBytes[0],
                            [](const char* b, const char* e, char d) { return CountSepEscA(d, b, e); });
    return 0;
}

int CountSepStrA(const char* sep, int sepLen, const char* first, const char* last)
{
    if (sepLen < 1 || !sep)
        return 0;
    return CSepStringA{sep, sepLen}.Count(first, last);
}

uint32_t CountSepQuotedA(const char* first, const char* last, int* count, const char* delimiterBytes, char quote,
                         int* problem)
{
    // Only the first byte of the delimiter is used; a longer one needs the string form, or its
    // other bytes would count as cell text.
    return QuotedA<EQuoted::Strict>(CSepUnitA{delimiterBytes[0]}, first, last, count, quote, problem);
}

uint32_t CountSepQuotedLenientA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                char quote, int* problem)
{
    return QuotedA<EQuoted::Lenient>(CSepUnitA{delimiterBytes[0]}, first, last, count, quote, problem);
}

uint32_t CountSepQuotedStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                            int sepLen, char quote, int* problem)
{
    return QuotedStrA<EQuoted::Strict>(first, last, count, delimiterBytes, sepLen, quote, problem);
}

uint32_t CountSepQuotedLenientStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                   int sepLen, char quote, int* problem)
{
    return QuotedStrA<EQuoted::Lenient>(first, last, count, delimiterBytes, sepLen, quote, problem);
}

uint32_t ValidateQuotedLineA(const char* first, const char* last, int* count, const char* delimiterBytes,
                             int* problem, char quote)
{
    // For "a,b with its quoted cell left open, the result is SepOpenQuotedCell with a count of 0,
    // since the comma lies inside the cell. Here problem comes before quote in the parameters, the
    // reverse of the counting functions above.
    return QuotedA<EQuoted::Validate>(CSepUnitA{delimiterBytes[0]}, first, last, count, quote, problem);
}

uint32_t ValidateQuotedLineStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                int sepLen, int* problem, char quote)
{
    return QuotedStrA<EQuoted::Validate>(first, last, count, delimiterBytes, sepLen, quote, problem);
}
