#pragma once
// The width measures of line text as one template family over the width type (double or
// 64-bit device units) and the text kind (clusters, or one UTF-16 unit at a time for
// lines whose units are all below U+0300): the x of a position in a line, the width of a
// run, and the x where the text of an aligned cell begins.

#include <cstdint>

class CCharsetInfo;
class CDocCore;
struct CMarkdownRange;
struct CSV;

template <class TWidth, bool TCluster>
struct CTextMeasure {
    /// Adds the width of [p, to) to x: clusters that start before to count whole, a tab
    /// its table width. Units at or beyond limit are never read. Returns where the walk
    /// stopped (at or after to).
    static const char16_t* Run(const CCharsetInfo& info, const char16_t* p, const char16_t* to,
                               const char16_t* limit, TWidth& x);
    /// x of index target of a line's text (see CCharsetInfo::GetStringWidth).
    static TWidth StringWidth(const CCharsetInfo& info, const char16_t* text, int32_t len, int32_t target,
                              int32_t startCol, CDocCore* doc, int64_t line, const double* base);
    /// Plain-layout width of [text, text + n) with tab stops of tabWidth (u: the unit whose
    /// quarter a tab may overrun), text being len units of line `line` (-1: unknown); a far
    /// target resumes from the document's long-line checkpoints. No heading scale and no
    /// widest-line update.
    static TWidth PlainWidth(CDocCore* doc, const char16_t* text, int32_t len, int32_t n, int64_t line, TWidth u,
                             TWidth tabWidth);
    /// x where the text of cell b + 1 of a separated-values line begins: cellText is its
    /// first unit, lineStart and lineEnd bound the line. Recorded cell ends count from the
    /// line start.
    static TWidth CellTextOffset(CDocCore* doc, const CSV& mode, const char16_t* lineStart,
                                 const char16_t* cellText, const char16_t* lineEnd, int64_t line, int32_t b);
    /// The wrap point of [s0, E) laid out in cells (range: a Markdown table, else the
    /// document's separated-values columns): the first position where the width reaches w
    /// inside the current column's box. Text that runs past its column's right edge is
    /// passed over, so an x in the next column lands in that column's cell. When the text
    /// ends first, remain (may be null) receives w less the total and the result is E.
    /// widthAt (may be null) receives the width at the result.
    static const char16_t* CellRetPos(CDocCore* doc, const CSV& mode, const CMarkdownRange* range,
                                      const char16_t* s0, const char16_t* E, int64_t line, TWidth w, TWidth* remain,
                                      TWidth* widthAt);
};

extern template struct CTextMeasure<double, true>;
extern template struct CTextMeasure<double, false>;
extern template struct CTextMeasure<int64_t, true>;
extern template struct CTextMeasure<int64_t, false>;

inline double GetCellTextOffset(CDocCore* doc, const CSV& mode, const char16_t* lineStart, const char16_t* cellText,
                                const char16_t* lineEnd, int64_t line, int32_t b)
{
    return CTextMeasure<double, true>::CellTextOffset(doc, mode, lineStart, cellText, lineEnd, line, b);
}
inline double GetCellTextOffsetSimple(CDocCore* doc, const CSV& mode, const char16_t* lineStart,
                                      const char16_t* cellText, const char16_t* lineEnd, int64_t line, int32_t b)
{
    return CTextMeasure<double, false>::CellTextOffset(doc, mode, lineStart, cellText, lineEnd, line, b);
}
inline int64_t GetCellTextOffsetInt(CDocCore* doc, const CSV& mode, const char16_t* lineStart,
                                    const char16_t* cellText, const char16_t* lineEnd, int64_t line, int32_t b)
{
    return CTextMeasure<int64_t, true>::CellTextOffset(doc, mode, lineStart, cellText, lineEnd, line, b);
}
inline int64_t GetCellTextOffsetIntSimple(CDocCore* doc, const CSV& mode, const char16_t* lineStart,
                                          const char16_t* cellText, const char16_t* lineEnd, int64_t line, int32_t b)
{
    return CTextMeasure<int64_t, false>::CellTextOffset(doc, mode, lineStart, cellText, lineEnd, line, b);
}
