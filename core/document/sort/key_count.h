#pragma once
// The integer keys of the typed line sorts (one record, LINE_INT): the length of the key
// text in UTF-16 units, its display width, its number of words, or its edit distance to
// the reference text (the caret line's text), chosen by the sort kind and options.

#include "core/document/layout/column_measure.h"
#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/count_keys.h"

namespace ov::sortkey {

/// The variants of the integer keys.
enum class ECountKey { Similarity, SimilarityLower, WordCount, WidthFull, Width, Length };

/// The variant of a sort: similarity (lower-cased with ignore case), words, display width
/// with the length-view option (by clusters on every line once the document has a code
/// page, else as the line's own flags call for), else the length.
inline ECountKey CountKeyOf(const CDocCore* doc, uint32_t flags)
{
    const uint32_t kind = flags & 0x4078E000u;
    if (kind == 0xA000)
        return flags & ov::ovSortIgnoreCase ? ECountKey::SimilarityLower : ECountKey::Similarity;
    if (kind == 0x100000)
        return ECountKey::WordCount;
    if (flags & ov::ovSortLengthView)
        return doc->m_bCheckChars ? ECountKey::WidthFull : ECountKey::Width;
    return ECountKey::Length;
}

/// Whether the width of a line's key text is measured by clusters: the test the view's line
/// width uses, so that sort and view agree.
inline bool NeedsClusterWidth(const CDocCore* doc, int64_t line) { return LineNeedsClusterWidth(doc, line); }

template <>
struct CKeyRecogniser<LINE_INT> {
    static constexpr bool ReadsPass = true;
    static void NoKey(LINE_INT& key) { key.key = 0; }
    template <ERange TRange>
    static ov::HRESULT Read(CDocCore* doc, CThreadDataSort<LINE_INT, char16_t>* data,
                            CThreadUniqueDataSort<char16_t>* slot, int64_t line, const char16_t* p, int32_t n,
                            bool /*ignorePrefix*/, LINE_INT& key)
    {
        switch (CountKeyOf(doc, data->m_dwFlags)) {
        case ECountKey::SimilarityLower:
            if (n > 0) {
                CLineBuf& buf = slot->m_bufCell;
                const bool inside = buf.m_p && p >= buf.m_p && p < buf.m_p + buf.m_n;
                if (!inside && buf.m_n < n + 33)
                    buf.GetBuf(n + 33);
                char16_t* lowered = inside ? const_cast<char16_t*>(p) : buf.m_p;
                ::MakeLowerFast(p, lowered, n);
                lowered[n] = 0;
                p = lowered;
            }
            [[fallthrough]];
        case ECountKey::Similarity: {
            bool stopped = false;
            key.key = SortEditDistance(p, n, data->m_pszRef ? data->m_pszRef : u"", data->m_nRefLen, &data->m_bStop,
                                       stopped);
            return stopped ? E_PASS_ABORTED : 0;
        }
        case ECountKey::WordCount:
            key.key = CountWordRuns(p, n);
            return 0;
        case ECountKey::WidthFull:
            key.key = MeasureClusterWidth(p, n);
            return 0;
        case ECountKey::Width:
            key.key = NeedsClusterWidth(doc, line) ? MeasureClusterWidth(p, n) : MeasureUnitWidth(p, n);
            return 0;
        case ECountKey::Length:
            key.key = n;
            return 0;
        }
        return 0;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(LINE_INT, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_INT, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_INT, Byte)
