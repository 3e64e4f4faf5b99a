#pragma once
// The text of a span of whole lines copied by parts that write side by side into windows
// of the caller's buffer: the request and per-part records, and the part routine, one
// template family over storage kind x quote x hidden lines x line-end mode x cancellable x
// in view. The table of its 160 instances is the `extern template` list below; the units
// sel_string_mem.cpp, sel_string_wide_{view,map}.cpp and sel_string_byte_{view,map}.cpp
// instantiate them and sel_string_dispatch.cpp picks one.

#include "core/document/doc_core.h"

#include <atomic>
#include <cstdint>
#include <thread>

class CDocProgress;
class CThreadBuf;

/// The request of one range of whole lines (made by `GetSelStringLogicalBuf`).
struct CGetSelStringData {
    int64_t m_yFirst = 0;
    int64_t m_yRangeEnd = 0;
    int64_t m_yCursor = 0;
    int64_t m_yRangeFirst = 0;
    int64_t m_yRangeLast = 0;
    CDocProgress* m_pProgress = nullptr;
    /// Where the range's text starts, and one past the end of the caller's buffer.
    char16_t* m_pOut = nullptr;
    char16_t* m_pOutEnd = nullptr;
    /// Selection cursors of the multi-selection form; empty here.
    const void* m_itSelBegin = nullptr;
    const void* m_itSelEnd = nullptr;
    int64_t m_cchQuote = 0;
    /// Result: units written for the range.
    int64_t m_cchWritten = 0;
    uint8_t m_nLineEnd = 0;
    /// Set by the waiting thread when the user cancelled; cancellable parts poll it.
    std::atomic<bool> m_bCancel{false};
    /// The thread that waits for the parts and reports progress (set by the gatherer); a
    /// cancellable part taken back onto it reports every m_nReportLines lines and stops at
    /// a cancel, setting m_bCancelledAtReport (only that thread touches it).
    std::thread::id m_progressThread;
    bool m_bCancelledAtReport = false;
    int64_t m_nReportLines = 65536;
    /// Milliseconds between two looks of the waiting thread with progress (a test seam).
    int32_t m_nWaitStepMs = 500;
    bool m_bInView = false;
    bool m_bSkipHidden = false;
};

/// One part: its lines [m_yFirst, m_yLast), its output window and its read buffers.
struct CGetSelStringUniqData {
    CGetSelStringUniqData() = default;
    ~CGetSelStringUniqData();
    CGetSelStringUniqData(const CGetSelStringUniqData&) = delete;
    CGetSelStringUniqData& operator=(const CGetSelStringUniqData&) = delete;
    /// Makes the part's read buffers (raises out of memory); 0.
    int32_t Initialize(CDocCore* doc, const CGetSelStringData* data);

    CThreadBuf* m_pThreadBuf = nullptr;
    int64_t m_yFirst = 0;
    int64_t m_yLast = 0;
    char16_t* m_pOut = nullptr;
    char16_t* m_pOutEnd = nullptr;
};

/// Storage kinds of the part family: lines in memory, lines read in place from a wide
/// code page (65537, 65538, 65540), from any other code page.
enum class ESelStorage { Mem, Wide, Byte };

/// Copies the part's lines into its window: 0, or E_FAIL when a line could not be read.
template <ESelStorage TKind, bool TQuote, bool TSkipHidden, uint8_t TLineEnd, bool TCancel, bool TInView>
int32_t GetSelStringPart(CDocCore* doc, CGetSelStringData* data, CGetSelStringUniqData* part);

#define OV_SEL_PART_MODES(X, K, Q, H, C, V) X(K, Q, H, 0, C, V) X(K, Q, H, 1, C, V) X(K, Q, H, 2, C, V) X(K, Q, H, 3, C, V)
#define OV_SEL_PART_QHC(X, K, V)                                                                              \
    OV_SEL_PART_MODES(X, K, false, false, false, V) OV_SEL_PART_MODES(X, K, false, false, true, V)           \
    OV_SEL_PART_MODES(X, K, false, true, false, V) OV_SEL_PART_MODES(X, K, false, true, true, V)             \
    OV_SEL_PART_MODES(X, K, true, false, false, V) OV_SEL_PART_MODES(X, K, true, false, true, V)             \
    OV_SEL_PART_MODES(X, K, true, true, false, V) OV_SEL_PART_MODES(X, K, true, true, true, V)
/// The 32 rows of one storage kind and in-view choice.
#define OV_SEL_PART_ROWS(X, KIND, VIEW) OV_SEL_PART_QHC(X, ESelStorage::KIND, VIEW)

#define OV_SEL_PART_EXTERN(K, Q, H, M, C, V) \
    extern template int32_t GetSelStringPart<K, Q, H, M, C, V>(CDocCore*, CGetSelStringData*, CGetSelStringUniqData*);
OV_SEL_PART_ROWS(OV_SEL_PART_EXTERN, Mem, false)
OV_SEL_PART_ROWS(OV_SEL_PART_EXTERN, Wide, false)
OV_SEL_PART_ROWS(OV_SEL_PART_EXTERN, Wide, true)
OV_SEL_PART_ROWS(OV_SEL_PART_EXTERN, Byte, false)
OV_SEL_PART_ROWS(OV_SEL_PART_EXTERN, Byte, true)
#undef OV_SEL_PART_EXTERN

namespace ov::detail {
/// Number of parts a range of n lines is copied by (the copy's own rule).
int SelStringPartCount(CDocCore* doc, int64_t n);
/// A report of a part running on the progress thread: the position the waiting thread
/// reports; false (the request cancelled) when the progress answers "stop".
bool ReportFromSelStringPart(CGetSelStringData& data);
}  // namespace ov::detail
