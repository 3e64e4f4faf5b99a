/*
 * Turns run-time facts about a line into compile-time choices: the cell kind, a one-unit or other
 * separator, and the presence of cells under edit select an instantiation of the scanning
 * templates from scan_impl.h, which do the scanning. The range and vector entry points go through
 * Entry and the separator count through Before; CsvColumnRangeOf, CsvColumnRangeCount and
 * CsvCountSeparatorsBefore also read the kind from the mode. The named variants fix their choices
 * in the call, so their callers must have made the matching tests. No state is kept here between
 * calls.
 */
#include "core/csv/scan.h"

#include "core/csv/detail/scan_impl.h"

using ov::csv_detail::CountForm;
using ov::csv_detail::RangeForm;
using ov::csv_detail::SeparatorsBefore;
using ov::csv_detail::VectorForm;

namespace {

// Template arguments must be constants, so a kind read from a mode at run time cannot be passed on
// directly; the switches below map each kind to one of these.
constexpr ECsvKind Esc = ECsvKind::Escape;
constexpr ECsvKind Quo = ECsvKind::Quote;
constexpr ECsvKind Pln = ECsvKind::Plain;

// A mode without a separator (length 0) answers false and takes the whole-separator forms,
// together with lengths of 2 and more.
bool OneUnit(const CSV* mode)
{
    return mode->m_nDelimiterLen == 1;
}

// A null editBegin, an empty range and a reversed one all count as no cell under edit.
bool HasEdits(const CCellPos* editBegin, const CCellPos* editEnd)
{
    return editBegin && editBegin < editEnd;
}

// One entry point: the form by the arguments, then the edits and the separator length.
template <ECsvKind TKind>
int32_t Entry(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last, int32_t* rangeLen,
              bool includeSep, std::vector<CBeginEnd>* cells, const CCellPos* editBegin, const CCellPos* editEnd)
{
    // Both tests run once per call and become template arguments, so each kind has four
    // instantiations of the vector form and four of the range form.
    const bool one = OneUnit(mode);
    const bool edits = HasEdits(editBegin, editEnd);
    // A vector, when given, decides the form: first, last and rangeLen are ignored, *rangeLen
    // stays unwritten, and the result is a cell count instead of a start. For the plain line
    // "a,bb,c" the vector gains three entries and the result is 3.
    if (cells) {
        if (edits)
            return one ? VectorForm<TKind, true, true>(*mode, text, len, includeSep, *cells, editBegin, editEnd)
                       : VectorForm<TKind, false, true>(*mode, text, len, includeSep, *cells, editBegin, editEnd);
        // Nulls replace the caller's pointers, so a range that HasEdits turned down never reaches
        // a form.
        return one ? VectorForm<TKind, true, false>(*mode, text, len, includeSep, *cells, nullptr, nullptr)
                   : VectorForm<TKind, false, false>(*mode, text, len, includeSep, *cells, nullptr, nullptr);
    }
    // For the plain line "a,bb,c" with first = last = 1 the result is 2 and *rangeLen is 2, or 3
    // with includeSep. With last = 5 the line ends first, so *rangeLen is 4, the rest of the line.
    if (edits)
        return one ? RangeForm<TKind, true, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin,
                                                  editEnd)
                   : RangeForm<TKind, false, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin,
                                                   editEnd);
    return one ? RangeForm<TKind, true, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr)
               : RangeForm<TKind, false, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr,
                                                nullptr);
}

// Makes the same choice as Entry for the separator count, which is also the column index of bound.
// In the plain line "a,b,c" with bound 2, the separator at 1 ends at 2 and counts, while the one
// at 3 ends at 4 and does not, so the answer is 1.
template <ECsvKind TKind>
int32_t Before(const CSV* mode, const char16_t* text, int32_t len, int32_t bound, const CCellPos* editBegin,
               const CCellPos* editEnd)
{
    const bool one = OneUnit(mode);
    if (HasEdits(editBegin, editEnd))
        return one ? SeparatorsBefore<TKind, true, true>(*mode, text, len, bound, editBegin, editEnd)
                   : SeparatorsBefore<TKind, false, true>(*mode, text, len, bound, editBegin, editEnd);
    return one ? SeparatorsBefore<TKind, true, false>(*mode, text, len, bound, nullptr, nullptr)
               : SeparatorsBefore<TKind, false, false>(*mode, text, len, bound, nullptr, nullptr);
}

}  // namespace

// The kind is the caller's decision: this function does not ask CsvKindOf, so the mode passed
// should be one for which that gives Quote.
int32_t GetColumnRangeQuoted(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                             int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                             const CCellPos* editBegin, const CCellPos* editEnd)
{
    return Entry<Quo>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
}

// Matches CsvKindOf only for a mode with m_bEscape, m_bAllowDelimiter and m_bAllowNL all clear.
int32_t GetColumnRangePlain(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                            int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                            const CCellPos* editBegin, const CCellPos* editEnd)
{
    return Entry<Pln>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
}

int32_t CsvColumnRangeEsc(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                          int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                          const CCellPos* editBegin, const CCellPos* editEnd)
{
    return Entry<Esc>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
}

int32_t CsvColumnRangeOf(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                         int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                         const CCellPos* editBegin, const CCellPos* editEnd)
{
    // Escape is tested before the quote flags, so a mode with both set is scanned by the escape
    // rules.
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return Entry<Esc>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
    case ECsvKind::Quote:
        return Entry<Quo>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
    // Plain leaves the switch for the final return, so every path returns a value. With no default
    // label, a compiler can warn when a new enumerator is not handled here.
    case ECsvKind::Plain:
        break;
    }
    return Entry<Pln>(mode, text, len, first, last, rangeLen, includeSep, cells, editBegin, editEnd);
}

// There are no edit parameters, so on a line with a cell under edit the answer may differ from a
// range form that was given the records. For the plain line "a,b", first = last = 2 gives start
// -1, length 0, last cell 1 and not found; first 0 with last 5 gives start 0, length 3 and still
// not found.
CCellCount CsvColumnRangeCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                               bool includeSep)
{
    const bool one = OneUnit(mode);
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return one ? CountForm<Esc, true>(*mode, text, len, first, last, includeSep)
                   : CountForm<Esc, false>(*mode, text, len, first, last, includeSep);
    // The named variants hold the same CountForm calls, so this branch differs from the other two
    // only in form.
    case ECsvKind::Quote:
        return one ? GetColumnRangeQuotedCharCount(mode, text, len, first, last, includeSep)
                   : GetColumnRangeQuotedStrCount(mode, text, len, first, last, includeSep);
    case ECsvKind::Plain:
        break;
    }
    return one ? CountForm<Pln, true>(*mode, text, len, first, last, includeSep)
               : CountForm<Pln, false>(*mode, text, len, first, last, includeSep);
}

// Pass the same edit records as to the range or vector form for this line; otherwise the column
// counted here can disagree with the cell indexes found there.
int32_t CsvCountSeparatorsBefore(const CSV* mode, const char16_t* text, int32_t len, int32_t bound,
                                 const CCellPos* editBegin, const CCellPos* editEnd)
{
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return Before<Esc>(mode, text, len, bound, editBegin, editEnd);
    case ECsvKind::Quote:
        return Before<Quo>(mode, text, len, bound, editBegin, editEnd);
    case ECsvKind::Plain:
        break;
    }
    return Before<Pln>(mode, text, len, bound, editBegin, editEnd);
}

// Quoted variants.

int32_t GetColumnRangeQuotedChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                 int32_t* rangeLen, bool includeSep)
{
    // The separator length is not checked. With the separator "||" only its first unit would be
    // used, splitting "a||b" into three cells where the Str variant finds two.
    return RangeForm<Quo, true, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr);
}

int32_t GetColumnRangeQuotedStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                int32_t* rangeLen, bool includeSep)
{
    // Compares the whole separator, so it also suits a length of 1.
    return RangeForm<Quo, false, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr);
}

// HasEdits is not run here and the pointers go on as they came; Entry picks this form only for a
// non-empty record range.
int32_t GetColumnRangeQuotedEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                     int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                     const CCellPos* editEnd)
{
    return RangeForm<Quo, true, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

int32_t GetColumnRangeQuotedEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                    int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                    const CCellPos* editEnd)
{
    return RangeForm<Quo, false, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

// Start and length come back together in CCellCount, so there is no rangeLen to pass.
CCellCount GetColumnRangeQuotedCharCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                         int32_t last, bool includeSep)
{
    return CountForm<Quo, true>(*mode, text, len, first, last, includeSep);
}

CCellCount GetColumnRangeQuotedStrCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                        int32_t last, bool includeSep)
{
    return CountForm<Quo, false>(*mode, text, len, first, last, includeSep);
}

// Entries are appended, so a caller reusing the vector for another line must clear it first, or
// entry i is no longer cell i.
int32_t GetColumnRangeQuotedVecChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                    std::vector<CBeginEnd>& cells)
{
    return VectorForm<Quo, true, false>(*mode, text, len, includeSep, cells, nullptr, nullptr);
}

int32_t GetColumnRangeQuotedVecStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                   std::vector<CBeginEnd>& cells)
{
    return VectorForm<Quo, false, false>(*mode, text, len, includeSep, cells, nullptr, nullptr);
}

int32_t GetColumnRangeQuotedVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                        std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                        const CCellPos* editEnd)
{
    return VectorForm<Quo, true, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}

int32_t GetColumnRangeQuotedVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                       std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                       const CCellPos* editEnd)
{
    return VectorForm<Quo, false, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}

// Plain variants.

int32_t CsvColumnRange(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                       int32_t* rangeLen, bool includeSep)
{
    // Tests the separator length itself, unlike the Char and Str variants, but takes no edit
    // records: a line with a cell under edit needs an Edit variant.
    return OneUnit(mode)
               ? RangeForm<Pln, true, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr)
               : RangeForm<Pln, false, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr);
}

int32_t GetColumnRangePlainEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                    int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                    const CCellPos* editEnd)
{
    return RangeForm<Pln, true, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

int32_t GetColumnRangePlainEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                   int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                   const CCellPos* editEnd)
{
    return RangeForm<Pln, false, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

// The plain kind has named vector variants for edits only; without edits, GetColumnRangePlain with
// a vector and null edit pointers reaches the vector form.
int32_t GetColumnRangePlainVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                       std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                       const CCellPos* editEnd)
{
    return VectorForm<Pln, true, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}

int32_t GetColumnRangePlainVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                      std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                      const CCellPos* editEnd)
{
    return VectorForm<Pln, false, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}

// Escape variants.

int32_t CsvColumnRangeEscaped(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                              int32_t* rangeLen, bool includeSep)
{
    // Test the result against -1, not 0, for a missing cell: 0 is the real start of cell 0. An
    // empty line with first = last = 0 gives 0 with *rangeLen 0.
    return OneUnit(mode)
               ? RangeForm<Esc, true, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr)
               : RangeForm<Esc, false, false>(*mode, text, len, first, last, rangeLen, includeSep, nullptr, nullptr);
}

// Gives what CsvColumnRangeEsc gives with a null vector, a one-unit separator and a non-empty edit
// range, without making those tests.
int32_t CsvColumnRangeEscEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                  int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                  const CCellPos* editEnd)
{
    return RangeForm<Esc, true, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

int32_t CsvColumnRangeEscEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                 int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                 const CCellPos* editEnd)
{
    return RangeForm<Esc, false, true>(*mode, text, len, first, last, rangeLen, includeSep, editBegin, editEnd);
}

// The entries are positions in text, not copies, so they lose their meaning once the line changes.
// The units they cover still hold their backslashes.
int32_t CsvColumnRangeEscVecChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                 std::vector<CBeginEnd>& cells)
{
    return VectorForm<Esc, true, false>(*mode, text, len, includeSep, cells, nullptr, nullptr);
}

int32_t CsvColumnRangeEscVecStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                std::vector<CBeginEnd>& cells)
{
    return VectorForm<Esc, false, false>(*mode, text, len, includeSep, cells, nullptr, nullptr);
}

int32_t CsvColumnRangeEscVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                     std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                     const CCellPos* editEnd)
{
    return VectorForm<Esc, true, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}

// The two bool arguments are one-unit separator first, edits second. Swapped, they would still
// compile but use only the separator's first unit and ignore the edits.
int32_t CsvColumnRangeEscVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                    std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                    const CCellPos* editEnd)
{
    return VectorForm<Esc, false, true>(*mode, text, len, includeSep, cells, editBegin, editEnd);
}
