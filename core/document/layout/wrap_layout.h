#pragma once
// The row layout of one line: the row kernels in device units and the driver that breaks
// a line into rows (word wrap, line-start and line-end rules, faces, quote and indent
// margins) and stores its wrap positions. One template family: the width type (double or
// 64-bit) times the row kernel (device units by cluster or per unit, columns by cluster or
// per unit) gives the eight instances.

#include <cstdint>
#include <vector>

class CDocCore;
struct CStrLine;

/// Row kernels of the driver.
enum class ERowKernel { DevCluster, DevSimple, ColumnUnicode, ColumnFixed };

/// Switches of the row rules.
struct CWrapOptions {
    bool m_bWordWrap = false;
    bool m_bKinsoku = false;
    bool m_bFace = false;
};

/// The first position of [L, E) that does not fit width w (device units) from L, or E when
/// the rest fits. Per cluster (TCluster) or per unit; a row never ends inside a surrogate
/// pair. assumeFixed cuts rows longer than the colour limit by count. When the text ends
/// first, remain (may be null) receives w less the width of the text. A long row is first
/// measured in one jump of the document's m_dWrapFillRatio share, which is lowered when
/// the jump overshoots. widthAt (may be null) receives the width from L to the result.
template <class TWidth, bool TCluster>
const char16_t* NextRetPosDev(CDocCore* doc, const char16_t* L, const char16_t* E, int64_t line, bool assumeFixed,
                              TWidth w, TWidth* remain = nullptr, TWidth* widthAt = nullptr);

/// The row kernels under the names the per-line layout of whole ranges uses.
template <class TWidth>
const char16_t* NextRetPosDevUnicode(CDocCore* doc, const char16_t* L, const char16_t* E, TWidth w, bool assumeFixed)
{
    return NextRetPosDev<TWidth, true>(doc, L, E, -1, assumeFixed, w);
}
template <class TWidth>
const char16_t* NextRetPosDevFixed(CDocCore* doc, const char16_t* L, const char16_t* E, TWidth w, bool assumeFixed)
{
    return NextRetPosDev<TWidth, false>(doc, L, E, -1, assumeFixed, w);
}

/// Lays out rec (line index line, -1 when unknown) from nStart with first-row width width
/// (device units, or columns for the column kernels) and stores the wrap positions.
/// scratch is the caller's reusable vector.
template <class TWidth, ERowKernel TKernel>
void CalcRetPosT(CStrLine* rec, CDocCore* doc, int32_t nStart, int64_t line, std::vector<int32_t>& scratch,
                 bool quote, TWidth width, const CWrapOptions& options);

extern template const char16_t* NextRetPosDev<double, true>(CDocCore*, const char16_t*, const char16_t*, int64_t,
                                                            bool, double, double*, double*);
extern template const char16_t* NextRetPosDev<double, false>(CDocCore*, const char16_t*, const char16_t*, int64_t,
                                                             bool, double, double*, double*);
extern template const char16_t* NextRetPosDev<int64_t, true>(CDocCore*, const char16_t*, const char16_t*, int64_t,
                                                             bool, int64_t, int64_t*, int64_t*);
extern template const char16_t* NextRetPosDev<int64_t, false>(CDocCore*, const char16_t*, const char16_t*, int64_t,
                                                              bool, int64_t, int64_t*, int64_t*);

extern template void CalcRetPosT<double, ERowKernel::DevCluster>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                 std::vector<int32_t>&, bool, double,
                                                                 const CWrapOptions&);
extern template void CalcRetPosT<double, ERowKernel::DevSimple>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                std::vector<int32_t>&, bool, double,
                                                                const CWrapOptions&);
extern template void CalcRetPosT<int64_t, ERowKernel::DevCluster>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                  std::vector<int32_t>&, bool, int64_t,
                                                                  const CWrapOptions&);
extern template void CalcRetPosT<int64_t, ERowKernel::DevSimple>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                 std::vector<int32_t>&, bool, int64_t,
                                                                 const CWrapOptions&);
extern template void CalcRetPosT<double, ERowKernel::ColumnUnicode>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                    std::vector<int32_t>&, bool, double,
                                                                    const CWrapOptions&);
extern template void CalcRetPosT<double, ERowKernel::ColumnFixed>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                  std::vector<int32_t>&, bool, double,
                                                                  const CWrapOptions&);
extern template void CalcRetPosT<int64_t, ERowKernel::ColumnUnicode>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                     std::vector<int32_t>&, bool, int64_t,
                                                                     const CWrapOptions&);
extern template void CalcRetPosT<int64_t, ERowKernel::ColumnFixed>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                                   std::vector<int32_t>&, bool, int64_t,
                                                                   const CWrapOptions&);
