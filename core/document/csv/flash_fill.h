#pragma once
// Flash fill on the document's line-range driver: the request and per-worker records,
// the two passes (the example pass checks a rule on the example rows, the filling pass
// writes its value into the rows after them) and one worker template over storage, pass
// and rule kind.

#include "core/csv/flash_rule.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/doc_parallel.h"

#include <cstdint>
#include <string>

struct CSV;

/// Flash fill wrote lines (the entries' answer after a filling pass that changed lines).
inline constexpr ov::HRESULT S_FLASHFILL_WRITTEN = 4;

/// Faults a test injects into the filling pass at m_nColumnFaultLine.
enum class EFlashFillFault : uint8_t {
    None,
    Store,     ///< the store of the line fails with m_nColumnFaultStatus
    Arena,     ///< the worker's heap hands out nothing (0x8007000E)
    NoMemory,  ///< the out-of-memory escape is raised at the line
    Flush,     ///< the worker's final flush fails
};

/// The request: the driver's head, the rule, and the pass. Shared read-only by the
/// workers but for the head's stop flag and hand-out counter.
struct CFlashFillData : CParallelData, CFlashRule {
    const CSV* m_pMode = nullptr;
    /// 1 in the example pass, 0 in the filling pass.
    uint8_t m_bExamplePass = 0;
    /// Lines the filling pass changed, summed over the workers in worker order.
    int64_t m_nWritten = 0;
    EFlashFillFault m_nFault = EFlashFillFault::None;
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
};

/// One worker: its read context, the decode buffer of file-backed lines, the rebuilt
/// line, the rule's per-line state and the lines it changed (nCount).
struct CFlashFillUniqData : CParallelSlot {
    CFlashFillUniqData() = default;
    CFlashFillUniqData(const CFlashFillUniqData&) = delete;
    CFlashFillUniqData& operator=(const CFlashFillUniqData&) = delete;
    virtual ~CFlashFillUniqData();
    /// Makes the thread buffer on the worker's heap and sizes the buffers to the longest
    /// line plus 96 units. 0; running out of memory raises the escape.
    ov::HRESULT Initialize(CDocCore* doc, CFlashFillData* data);
    /// Adds the lines this worker changed to the request.
    ov::HRESULT Merge(CFlashFillData& data, ov::HRESULT status)
    {
        data.m_nWritten += nCount;
        return status;
    }

    CLineBuf m_bufRead;
    std::u16string m_bufLine;
    CFlashRuleLine m_rule;
};

enum class EFlashPass : uint8_t { Example, Fill };

/// The worker of one storage, pass and rule kind. Example: 0 when a line was compared and
/// every compared line matched, 1 when none was compared, 0x20000007 at the first line
/// that differs (it ends the walk over the pieces). Fill: 0 when a line took a value, 1
/// when none did; 0x8007000E, a store's failure, 0x80004005 for an unreadable line,
/// 0xA0000013 for a value the cell cannot hold, 0xA0000035 for a line the value would make
/// longer than the longest line (FillLongestLine units).
template <EColStorage TStorage, EFlashPass TPass, uint8_t TKind>
int32_t FlashFill_ExtractColumn1(CDocCore* doc, CFlashFillData* data, CFlashFillUniqData* slot);
