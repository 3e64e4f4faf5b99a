#pragma once
// Auto fill of a column: a numbered series (prefix, number, suffix) or the values of a
// list in turn, written into one column over a range of lines on the document's
// line-range driver. The request and per-worker records, the number formatting, and the
// workers (storage x mode x cell kind x separator kind, one template).

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/doc_parallel.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CSV;

/// The two fill modes (`m_nMode`).
inline constexpr int32_t AutoFillCopy = 0;
inline constexpr int32_t AutoFillSeries = 1;

/// Statuses of the fill entry.
inline constexpr ov::HRESULT E_FILL_UNEXPECTED = static_cast<ov::HRESULT>(0x8000FFFFu);
inline constexpr ov::HRESULT E_FILL_NOT_FOR_STORAGE = static_cast<ov::HRESULT>(0x80004001u);
inline constexpr ov::HRESULT E_FILL_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
/// A value or a padding separator the mode cannot hold where it is written.
inline constexpr ov::HRESULT E_FILL_CELL_NOT_HELD = static_cast<ov::HRESULT>(0xA0000013u);
/// A filler text or a rebuilt line would pass the longest line (FillLongestLine units).
inline constexpr ov::HRESULT E_FILL_TOO_LONG = ov::E_TOO_LONG;

/// The longest line a fill or a flash fill may make: MaxLineUnits (a longer line would be
/// read back as several), unless a CFillLongestLineForTest lowers it.
int64_t FillLongestLine();

/// Test seam: lowers the longest line the fills make to `units` for its scope (tests then
/// build small lines); the limit before it is put back when the scope ends.
class CFillLongestLineForTest {
public:
    explicit CFillLongestLineForTest(int64_t units);
    ~CFillLongestLineForTest();
    CFillLongestLineForTest(const CFillLongestLineForTest&) = delete;
    CFillLongestLineForTest& operator=(const CFillLongestLineForTest&) = delete;

private:
    int64_t m_nBefore;
};

/// Test seams of the fill: what fails at the fault line.
enum class EAutoFillFault : uint8_t {
    None,
    Store,        ///< the line's store answers the fault status
    Arena,        ///< the worker's arena gives no block (0x8007000E)
    OutOfMemory,  ///< the out-of-memory escape is raised there
    Flush,        ///< the final flush of the worker that wrote the line fails
};

/// The request of one fill, shared by its workers; only the head's stop flag and hand-out
/// counter change while they run.
struct CAutoFillData : CParallelData {
    /// Copy mode: the values (owned by the caller); null in the series mode.
    const std::vector<std::u16string>* m_pValues = nullptr;
    /// Series mode: the texts before and after the number.
    std::u16string m_strPrefix;
    std::u16string m_strSuffix;
    /// The mode's separator repeated m_nColumn times: the filler of a short line.
    std::u16string m_strSeparators;
    /// Series mode: the number of the line whose index k is 0, and the step.
    int64_t m_llStart = 0;
    int64_t m_llStep = 0;
    /// Series mode: the least number of digits of a number of 0 or more.
    int32_t m_nDigits = 0;
    int32_t m_nColumn = 0;
    /// Copy mode: the longest value, in UTF-16 units.
    int32_t m_nMaxValueLen = 0;
    int32_t m_nMode = AutoFillCopy;
    /// Hidden lines keep their text and use no number or value.
    bool m_bSkipHidden = false;
    /// A series whose numbers can make the separator: each value is checked to read back
    /// as one cell, and protected where the mode can (quoted, or the number escaped).
    bool m_bGuardNumbers = false;
    /// A first pass that reads and checks every line and writes none.
    bool m_bCheckOnly = false;
    /// With m_bSkipHidden: the lines from m_nWholeFirst the filter hides, one bit a line,
    /// and the shown lines before each 64-line word, taken before the run so that a
    /// worker never reads the flags of lines other workers write.
    std::vector<uint64_t> m_hiddenBits;
    std::vector<int64_t> m_shownBefore;
    const CSV* m_pMode = nullptr;
    /// Blocks taken from the arena heaps for growing lines held in memory.
    std::atomic<int64_t> m_nArenaBlocks{0};
    /// Seam for tests: the fault at m_nFaultLine (-1 none); a store fault answers
    /// m_nFaultStatus.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
    EAutoFillFault m_eFault = EAutoFillFault::None;
};

/// Notes which lines of [first, end) the filter hides into data (m_hiddenBits and
/// m_shownBefore, counted from first). Raises out of memory.
void IndexShownLines(const CDocCore* doc, CAutoFillData& data, int64_t first, int64_t end);

/// The shown lines of [data.m_nWholeFirst, line) by the index (line at most the indexed end).
int64_t ShownLinesBefore(const CAutoFillData& data, int64_t line);

/// One worker: its read and write context, the scratch a file-backed line is decoded into
/// and the buffer the changed line is built in.
struct CAutoFillUniqData : CParallelSlot {
    CAutoFillUniqData() = default;
    CAutoFillUniqData(const CAutoFillUniqData&) = delete;
    CAutoFillUniqData& operator=(const CAutoFillUniqData&) = delete;
    virtual ~CAutoFillUniqData();
    /// Makes the thread buffer on the worker's heap and, for a file-backed document, sizes
    /// the line buffer (and the new-line buffer with a temporary line file) for the longest
    /// line. 0; running out of memory raises the escape.
    ov::HRESULT Initialize(CDocCore* doc, CAutoFillData* data);

    CLineBuf m_bufLine;
    std::u16string m_bufNew;
    /// Arena blocks this worker took, added to the request's count at its end.
    int64_t m_nArenaBlocks = 0;
    /// This worker wrote the fault line of a flush fault.
    bool m_bFlushFault = false;
};

/// The oldLength that goes with CRangeRewrite::EnclosingFrameText when the enclosing frame
/// keeps no old text: a refusal must be found before the run changes a line. With the
/// marker, an oldLength of 0 means the frame keeps the old text and puts lines back itself.
inline constexpr int64_t AutoFillFrameKeepsNoText = -1;

/// The written form of a series number: "-" and the digits of the magnitude for a
/// negative number, else the digits with "0" units in front up to `digits`. Appends to
/// out; never more than 20 units besides the zeros.
void AppendSeriesNumber(int64_t number, int32_t digits, std::u16string& out);

/// The fill modes and separator kinds as template choices.
enum class EFillMode : uint8_t { Series, Copy };
enum class EFillSep : uint8_t { Char, Str };

/// The worker of one storage, mode, cell kind and separator kind.
template <EColStorage TStorage, EFillMode TMode, ECsvKind TKind, EFillSep TSep>
int32_t AutoFill_SetColumn1(CDocCore* doc, CAutoFillData* data, CAutoFillUniqData* slot);

/// The dispatcher of one storage and mode: the worker of the mode's cell kind and
/// separator length.
template <EColStorage TStorage, EFillMode TMode>
int32_t AutoFill_SetColumn1(CDocCore* doc, CAutoFillData* data, CAutoFillUniqData* slot);
