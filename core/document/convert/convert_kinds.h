#pragma once
// The Kinds of the selection conversions: for each conversion, the least room its output
// needs and its per-text routine, which converts one span of a line and tells whether the
// span changed. The workers of every storage and scope and the one-line conversion
// `CStrLine::DoSelChange` call the same routines, found through the conversion table.

#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class CDocCore;
class CFullHalfCore;
class CNumRange;

namespace ov::conv1 {

/// The scratch buffer the routines write into.
using CSpanBuf = CBuf<char16_t, int64_t>;

/// A line a conversion would make longer than the longest line a document holds is refused
/// with this status ("A line or the document would become too long."), the line untouched.
inline constexpr ov::HRESULT E_CONVERT_LINE_TOO_LONG = ov::E_TOO_LONG;
inline constexpr int64_t LongestConvertedLine = 0x7FFFFFFF - 64;

/// Test seam: a lower longest line for every conversion that starts after it is set (0:
/// LongestConvertedLine). Read once per run by the workers and by the one-line step.
void SetLongestConvertedLineForTest(int64_t units);
int64_t LongestConvertedLineNow();

/// The scratch of the routines that need more than the output buffer, made by the first
/// span that needs it and kept for the worker's (or the one-line step's) other spans.
struct CConvertScratch;

/// What a routine may need besides the text: the flags (the id is flags & 0xF000F), the
/// conversion code page, the locale name, the width table, the parameter string, the option
/// word and the document (for its indentation settings).
struct CConvertParams {
    uint32_t m_nFlags = 0;
    uint32_t m_nCodePage = 0;
    const char16_t* m_pszLocale = nullptr;
    const CFullHalfCore* m_pWidths = nullptr;
    const char16_t* m_pszParam = nullptr;
    /// The parameter string's length up to its NUL (set with `SetParam`).
    int32_t m_nParamLength = 0;
    uint32_t m_nOptions = 0;
    /// The sort date format of the item sort, or null; dates are then read with the
    /// locale name.
    const CNumRange* m_pDateFormat = nullptr;
    CDocCore* m_pDoc = nullptr;
    /// The tab width (1 to 255) and whether a tab inserts spaces, read once per run from
    /// the document's settings (`ReadIndentSettings`).
    int32_t m_nTabWidth = 0;
    bool m_bTabSpaces = false;
    /// The spans are selections: an indentation with spaces reaches the next tab stop.
    bool m_bSelScope = false;
    /// The longest line the conversion may make (E_CONVERT_LINE_TOO_LONG beyond it).
    int64_t m_nLineMost = LongestConvertedLineNow();
    /// The full-width forms of U+0020 to U+007E under the width table, made at the first
    /// full-width span of the run (the table does not change while a conversion runs).
    mutable char16_t m_aFullAscii[95] = {};
    mutable bool m_bFullAscii = false;
    /// The half-width forms of U+FF01 to U+FF5E by their rows, made at the first half-width
    /// span of the run.
    mutable char16_t m_aHalfOfFullAscii[94] = {};
    mutable bool m_bHalfOfFullAscii = false;
    /// The scratch, made on first use; it belongs to these parameters.
    mutable std::shared_ptr<CConvertScratch> m_pScratch;
    CConvertScratch& Scratch() const;
    /// Sets the parameter string and its length.
    void SetParam(const char16_t* param);
    /// Whether a line of n units whose span of k units becomes u units stays within it.
    bool Fits(int32_t n, int32_t k, int64_t u) const { return int64_t(n) - k + u <= m_nLineMost; }
    uint32_t Id() const { return m_nFlags & 0xF000Fu; }
    /// Reads the tab width and the tab-inserts-spaces choice of the document.
    void ReadIndentSettings();
};

/// A per-text routine: converts the span [s, s + k) of a line of n units (0 <= s,
/// 0 < k, s + k <= n) into out at offset s. The buffer holds at least the Kind's bound on
/// entry; a routine that needs more replaces it (nothing of the line is in it yet) and
/// keeps room for the units after the span. Answers 1 with u the span's new length when the
/// span changed, 0 when it needs no change (u untouched), or a negative status.
using PFN_CONVERT_SPAN = ov::HRESULT (*)(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s,
                                         int32_t k, CSpanBuf& out, int32_t& u);

/// The Kinds that have workers. Every Kind has one worker per storage and scope.
enum class EConvertKind : uint8_t {
    None,
    Lower,
    Upper,
    Capitalize,
    Normalize,
    TrimTrailing,
    TrimLeading,
    Indent,
    Unindent,
    /// Lower case (id 9), upper case (10) and capitalization (11) by the rules of the
    /// locale.
    LowerLocale,
    UpperLocale,
    CapitalizeLocale,
    /// Full width (id 2) and half width (id 3) through the width table.
    FullWidth,
    HalfWidth,
    /// HTML references and Unicode escapes (ids 0x10000 to 0x10004), through the routines
    /// of text_escapes.h.
    EncodeNumericRefs,
    EncodeEntityRefs,
    DecodeRefs,
    DecodeUcn,
    EncodeUcn,
    /// Percent-decoding (ids 0x10005, 0x10006) and -encoding through the code page
    /// (0x10007) or UTF-8 (0x10008).
    DecodePercent,
    EncodePercent,
    EncodePercentUtf8,
    /// Base64 decoding (0x10009, 0x1000A) and encoding (0x1000B, 0x1000C): only the
    /// selections of a multi-selection and cell ranges, each cell by itself.
    FromBase64,
    ToBase64,
    /// Sorting the items of a span split at a separator (0x1000D).
    SortSplit,
    /// The two cell Kinds, one worker per storage whatever the scope (ids 0x1000E, 0x1000F).
    DeleteColumnRange,
    ClearColumnRange
};
inline constexpr int ConvertKindCount = 27;
static_assert(ConvertKindCount == int(EConvertKind::ClearColumnRange) + 1, "one count per Kind");

/// A Kind whose single worker locates the cells of each line itself.
constexpr bool IsCellKind(EConvertKind kind)
{
    return kind == EConvertKind::DeleteColumnRange || kind == EConvertKind::ClearColumnRange;
}

/// The Base64 Kinds, which have no whole-line workers (a plain range goes to the whole-text
/// conversion) and whose failing text stays as it was without stopping the run.
constexpr bool IsBase64Kind(EConvertKind kind)
{
    return kind == EConvertKind::FromBase64 || kind == EConvertKind::ToBase64;
}

/// The least units of the output buffer for a line of n units: 2n + 64 for normalization
/// and the width conversions (a half-width span may grow to twice its length); n + 288 for
/// indenting, the reference and escape conversions, percent-encoding, Base64 and the item
/// sort (their routines grow the buffer by the length the span's result needs, never by a
/// worst case of the whole line), n + 64 for the others.
inline int64_t KindBound(EConvertKind kind, int64_t n)
{
    switch (kind) {
    case EConvertKind::Normalize:
    case EConvertKind::FullWidth:
    case EConvertKind::HalfWidth:
        return 2 * n + 64;
    case EConvertKind::DecodePercent:
    case EConvertKind::EncodePercent:
    case EConvertKind::EncodePercentUtf8:
    case EConvertKind::FromBase64:
    case EConvertKind::ToBase64:
    case EConvertKind::SortSplit:
    case EConvertKind::Indent:
    case EConvertKind::EncodeNumericRefs:
    case EConvertKind::EncodeEntityRefs:
    case EConvertKind::DecodeRefs:
    case EConvertKind::DecodeUcn:
    case EConvertKind::EncodeUcn:
        return n + 288;
    default:
        return n + 64;
    }
}

/// Makes sure the buffer holds at least units (its contents are dropped when it grows).
inline void EnsureSpanBuf(CSpanBuf& out, int64_t units)
{
    if (out.m_n < units)
        out.GetBuf(units);
}

/// The room for a span's result at offset s that leaves the units after the span a place.
inline int SpanRoom(const CSpanBuf& out, int32_t n, int32_t s, int32_t k)
{
    return int(std::min<int64_t>(out.m_n - s - (n - s - k), 0x7FFFFFFF));
}

/// The case routines: the kernel writes the k units at out + s; changed when any unit
/// differs. The length never changes.
ov::HRESULT LowerSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                      int32_t& u);
ov::HRESULT UpperSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                      int32_t& u);
ov::HRESULT CapitalizeSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u);
/// Normalization to the form of ids 5 to 8 (C, D, KC, KD). The span alone is normalized
/// (nothing around it composes with it); a span already in the form is unchanged. A result
/// that does not fit the room is measured and the buffer grown, so valid text always
/// converts; another failure gives the error number's status.
ov::HRESULT NormalizeSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u);
/// The locale case mappings of ids 9 and 10 and the locale capitalization of id 11. The
/// rules of the locale apply only to the names of Turkish, Azerbaijani and Lithuanian (tr,
/// az, lt, alone or before '-' or '_', in either case); every other name maps as ids 0, 1
/// and 4 do. A mapping that changes the length gives the span its own length.
ov::HRESULT LocaleCaseSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u);
ov::HRESULT LocaleCapitalizeSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                 CSpanBuf& out, int32_t& u);
/// Full width (id 2, `ConvertHalfFullWidthKana`) and half width (id 3,
/// `CFullHalfCore::ConvertWidth`) with the width table, the host's or the core's default
/// one when none is given: changed when a unit was replaced; the span shrinks where marks
/// join and grows where voiced letters split. A buffer below the Kind's bound is refused
/// with 0x80070057, nothing written.
ov::HRESULT FullWidthSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u);
ov::HRESULT HalfWidthSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u);
/// The reference and escape conversions: numeric references (id 0x10000), named
/// references (0x10001), decoding references (0x10002), decoding "\u", "\U" and "%u"
/// escapes (0x10003) and writing them (0x10004). Changed when the routine replaced
/// something; the span takes the routine's length. A result longer than the room grows the
/// buffer by exactly what it needs; one that would make the line too long is refused with
/// E_CONVERT_LINE_TOO_LONG before anything is allocated.
ov::HRESULT EncodeNumericRefsSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                  CSpanBuf& out, int32_t& u);
ov::HRESULT EncodeEntityRefsSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                 CSpanBuf& out, int32_t& u);
ov::HRESULT DecodeRefsSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u);
ov::HRESULT DecodeUcnSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                          int32_t& u);
ov::HRESULT EncodeUcnSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                          int32_t& u);
/// Remove the blanks at the end (id 12) or the start (id 13) of the span through the
/// kernels `TrimRightBlanks` and `TrimLeftBlanks`: changed when there was one.
ov::HRESULT TrimTrailingSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                             CSpanBuf& out, int32_t& u);
ov::HRESULT TrimLeadingSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                            CSpanBuf& out, int32_t& u);
/// Unindent (id 15) through the kernel `UnindentBlanks`: removes blanks from the span's
/// start up to one tab width (a space counts 1, an ideographic space 2, a tab reaches the
/// tab width); changed when one went.
ov::HRESULT UnindentSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u);
/// What the indent (id 14) puts in front of a whole line of the document now: a tab, or
/// the tab width in spaces when a tab inserts spaces.
std::u16string LineIndentText(CDocCore& doc);
/// Indent (id 14): a tab, or spaces (the tab width; in selections up to the next tab stop
/// of the line), before the span, which may be empty; always a change.
ov::HRESULT IndentSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                       int32_t& u);
/// Percent-decoding (ids 0x10005, 0x10006) through `UrlPercentDecode` in the conversion
/// code page: changed when an escape was decoded; an undecodable run keeps its escapes.
ov::HRESULT DecodePercentSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                              CSpanBuf& out, int32_t& u);
/// Percent-encoding through the conversion code page (id 0x10007) or UTF-8 (0x10008): the
/// buffer grows to the code page's bound first (three units per byte of its longest
/// character); changed when a unit needed an escape.
ov::HRESULT EncodePercentSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                              CSpanBuf& out, int32_t& u);
ov::HRESULT EncodePercentUtf8Span(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                  CSpanBuf& out, int32_t& u);
/// Base64 decoding of the span (MIME encoded words first) in the conversion code page:
/// changed when it decoded; nothing to decode is no change; Base64 of a length no padding
/// completes (0xA000000B), bytes with a zero byte (0xA000000C) or bytes the code page
/// cannot convert answer the decoder's failure, the span untouched.
ov::HRESULT FromBase64Span(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u);
/// Base64 encoding of the span's bytes in the conversion code page: always a change; the
/// buffer grows to 4 * ceil(bytes / 3) and the rest of the line first.
ov::HRESULT ToBase64Span(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u);
/// Sorting the items of the span (id 0x1000D) split at the parameter string by the option
/// word, through `SortString`, over the span's whole length (a NUL is a unit of an item):
/// always a change, never longer than the span. 0x80070057 without a separator.
ov::HRESULT SortItemsSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u);

}  // namespace ov::conv1
