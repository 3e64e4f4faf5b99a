// Flash fill: the four column-to-column operations, the two passes over the driver's
// mapped-view walk, the per-worker body and one worker template over storage, pass and
// rule kind. The example pass only reads; the filling pass runs inside the whole-range
// rewrite frame, so a failure or a cancel leaves the document as before.

#include "core/document/csv/flash_fill.h"

#include "core/document/cells/line_text_read.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Tests a column rule on example rows and, once the compared ones agree, writes its value into the
// rows below. The entries at the end only fill in a request; FlashFillSub validates it and runs it
// twice through RunPass, first read-only, then inside a CRangeRewrite frame. In each pass the
// member FlashFill_ExtractColumn1 is the worker body, and SelectWorker turns storage, pass and
// rule kind into one template instance. Both passes share the request, so its range, pass flag and
// stop flag are set again before each. Statuses steer the flow: negative fails, 1 means no row
// took part, 0 means some did.
constexpr ov::HRESULT E_NO_MODE = ov::HRESULT(0x8000FFFFu);
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr ov::HRESULT E_LINE_TOO_LONG = ov::E_TOO_LONG;
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = ov::HRESULT(0xA0000027u);
constexpr unsigned ProgressTitle = 541;
constexpr uint16_t ProgressMessage = 534;
constexpr int ProgressEveryLines = 20000;

/// Stores a line's new text: in place when the line's block is long enough, else in a
/// block of the worker's heap (lines in memory), or through the line store into the
/// temporary line file. 0, 0x8007000E when the heap has no room, or the store's failure.
template <EColStorage TStorage>
ov::HRESULT StoreLine(CDocCore* doc, const CFlashFillData& data, CStrLine* rec, int64_t line,
                      const std::u16string& text, CFlashFillUniqData* slot)
{
    const int64_t n = int64_t(text.size());
    // A record that has m_pText counts as held in memory even when the storage is file-backed.
    // Such a line is rewritten in memory too, unless the document uses its temporary file.
    const bool inMemory = TStorage == EColStorage::Mem || rec->m_pText;
    if (inMemory && (TStorage == EColStorage::Mem || !doc->UsesTempFile())) {
        // Empty text points the record at the shared EmptyStrStruct, so it needs no allocation and
        // cannot fail here.
        if (n == 0) {
            rec->m_pText = &EmptyStrStruct;
        } else {
            // EmptyStrStruct is shared between lines and must never be written to, so it counts as
            // no block at all. The room of a real block is judged by m_nLen, which is lowered on
            // each shorter store: after 10 units are replaced by 4, a later text of 7 units takes
            // a new block.
            if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
                const bool starved = data.m_nFault == EFlashFillFault::Arena && line == data.m_nFaultLine;
                StrStruct* block = starved ? nullptr : doc->AllocText(n, slot->pHeap);
                if (!block)
                    return ov::E_OUTOFMEMORY;
                rec->m_pText = block;
            }
            // The terminator goes to index n, one unit behind the text, so a block for n units
            // must have room for n + 1.
            std::memcpy(rec->m_pText->Text(), text.data(), size_t(n) * 2);
            rec->m_pText->Text()[n] = 0;
            rec->m_pText->m_nLen = int32_t(n);
        }
        MarkLineModified(rec);
        return 0;
    }
    // The injected heap fault answers on this path as well, so a test gets the same status
    // whichever way the line would be stored.
    if (data.m_nFault == EFlashFillFault::Arena && line == data.m_nFaultLine)
        return ov::E_OUTOFMEMORY;
    // The store is given no line number as an argument, so the context has to carry it before the
    // call.
    slot->pThreadContext->m_nLine = line;
    return rec->StoreTextInLineFile(doc, text.data(), int32_t(n), *slot->pThreadContext);
}

// Turns the run-time flag bMappedView into the template argument that ReadColumnLine needs.
template <EColStorage TStorage>
bool ReadLine(CDocCore* doc, const CFlashFillData* data, CStrLine* rec, CFlashFillUniqData* slot, CColText& text)
{
    if (data->bMappedView)
        return ReadColumnLine<TStorage, true>(doc, rec, slot->m_bufRead, slot->pThreadContext, text);
    return ReadColumnLine<TStorage, false>(doc, rec, slot->m_bufRead, slot->pThreadContext, text);
}

/// The destination cell as stored, up to its first NUL unit.
std::u16string_view RawCell(const char16_t* text, CBeginEnd cell)
{
    // The cell is the half-open range [m_nBegin, m_nEnd) and the result is a view into the line,
    // valid only as long as that text. Units "ab", NUL, "cd" give "ab". Only the example pass
    // compares this way; the filling pass compares the whole line, NULs included.
    const std::u16string_view raw(text + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
    const size_t nul = raw.find(u'\0');
    return nul == raw.npos ? raw : raw.substr(0, nul);
}

// Kind and pass are run-time values here but template arguments of the worker, so one switch per
// pass names each combination.
template <EColStorage TStorage>
int32_t SelectWorker(CDocCore* doc, CFlashFillData* data, CFlashFillUniqData* slot)
{
// Each case returns, so control gets past the switch only for a kind that is not listed, and then
// reaches the E_INVALIDARG at the end.
#define OV_FLASH_PICK(P)                                                                                            \
    switch (data->m_nKind) {                                                                                        \
    case FLASHFILL_EXTRACT: return ::FlashFill_ExtractColumn1<TStorage, P, FLASHFILL_EXTRACT>(doc, data, slot);     \
    case FLASHFILL_MARK: return ::FlashFill_ExtractColumn1<TStorage, P, FLASHFILL_MARK>(doc, data, slot);           \
    case FLASHFILL_JOIN: return ::FlashFill_ExtractColumn1<TStorage, P, FLASHFILL_JOIN>(doc, data, slot);           \
    default: break;                                                                                                 \
    }
    if (data->m_bExamplePass) {
        OV_FLASH_PICK(EFlashPass::Example)
    } else {
        OV_FLASH_PICK(EFlashPass::Fill)
    }
#undef OV_FLASH_PICK
    return ov::E_INVALIDARG;
}

/// One pass over [m_nFirst, m_nEnd): the mapped-view walk; with pieceLines above 0 (a
/// test seam) the range is cut into pieces of that many lines, answered as the walk
/// answers over several mapped views.
ov::HRESULT RunPass(CDocCore* doc, CFlashFillData& data, int kind, int32_t* threads, int64_t pieceLines)
{
    // The worker body is a compile-time argument of the driver, so both passes enter through the
    // same member and part ways in SelectWorker.
    constexpr auto Body = &CDocCore::FlashFill_ExtractColumn1;
    if (pieceLines <= 0)
        return DoParallelByView<CFlashFillData, CFlashFillUniqData, Body>(doc, data, kind, threads);
    const int64_t first = data.m_nFirst, end = data.m_nEnd;
    // Starts at 1, "no row took part". One piece that answers 0 makes the whole answer 0, and a
    // later 1 does not undo that: pieces answering 1, 0, 1 give 0.
    ov::HRESULT result = 1;
    // Ten lines from 0 with pieceLines 4 run as [0, 4), [4, 8) and [8, 10). Only m_nFirst and
    // m_nEnd move; m_nWholeFirst keeps the start of the whole range.
    for (int64_t from = first; from < end; from += pieceLines) {
        data.m_nFirst = from;
        data.m_nEnd = std::min(from + pieceLines, end);
        const ov::HRESULT r = DoParallelByView<CFlashFillData, CFlashFillUniqData, Body>(doc, data, kind, threads);
        // A failure or a differing example is final, so it replaces what earlier pieces answered
        // and the remaining pieces are not run.
        if (r < 0 || r == S_LIMIT_REACHED) {
            result = r;
            break;
        }
        if (r == 0)
            result = 0;
    }
    // The loop has narrowed the request to its last piece; the full range is put back however the
    // loop ended.
    data.m_nFirst = first;
    data.m_nEnd = end;
    return result;
}

/// The example pass: one worker over lines [first, last], nothing written.
ov::HRESULT RunExamplePass(CDocCore* doc, CFlashFillData& data, int64_t first, int64_t last, int32_t* threads,
                           int64_t pieceLines)
{
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = last + 1;
    data.m_bExamplePass = 1;
    data.m_bUseArena = 0;
    data.m_bStop.store(false);
    return RunPass(doc, data, 2, threads, pieceLines);
}

/// The filling pass over lines [first, last] inside the rewrite frame: a failure or a
/// cancel puts the old text back; lines changed give one undo step.
ov::HRESULT RunFillingPass(CDocCore& doc, CFlashFillData& data, int64_t first, int64_t last, int32_t* threads,
                           int64_t pieceLines, const char16_t* oldText, int64_t oldLength)
{
    doc.GetEditState().m_bNewUndoGroup = true;
    CRangeRewrite rewrite(doc, first, last);
    // With the caller's copy of the range the caller records the undo step itself.
    const ov::HRESULT taken = oldText ? rewrite.Begin(oldText, oldLength) : rewrite.Begin();
    // 0xA0000027 has its top bit set, so it is below 0 in spite of its S_ name. It needs this
    // exception, or a range too large to undo would end the fill instead of going on without that
    // step back.
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    if (ColumnsFileBacked(&doc))
        doc.ReleasePendingLines();
    doc.m_bFileOrderIntact = 0;
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = last + 1;
    data.m_bExamplePass = 0;
    data.m_bUseArena = 1;
    // Merge adds each worker's count to this total, also over several pieces, so it is zeroed once
    // before the pass and not per piece.
    data.m_nWritten = 0;
    // The request has already been through the example pass, and a stop flag left over from it
    // must not reach the new workers.
    data.m_bStop.store(false);
    const ov::HRESULT status = RunPass(&doc, data, 0, threads, pieceLines);
    // The status is not returned directly: failures go through the frame as well, since the frame
    // is what puts the old text back.
    return rewrite.FinishTold(status, RewrittenLines(status, data.m_nWritten));
}

}  // namespace

CFlashFillUniqData::~CFlashFillUniqData()
{
    // The context is released before the base part is destroyed, and the cleared pointer leaves
    // nothing dangling for it.
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CFlashFillUniqData::Initialize(CDocCore* doc, CFlashFillData* /*data*/)
{
    const int64_t longest = ColumnLineUnits(doc, true);
    // The decode buffer is sized only when StartColumnSlot answers true. The rule state and the
    // rebuilt line are needed for every kind of storage.
    if (StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        m_bufRead.GetBuf(int(longest));
    m_rule.Reserve(int32_t(longest));
    // Reserved once so that the loop over the lines seldom allocates. It is no limit: the string
    // still grows when a value makes a line longer.
    m_bufLine.reserve(size_t(longest));
    return 0;
}

// Per line: read it, let the rule compute its value, then either compare that value with the cell
// or splice it into a copy of the line and store the copy. A worker starts on its slot's block and
// goes on claiming blocks until none is left. An early return leaves the rest of its block undone,
// which is acceptable because the example pass writes nothing and the filling pass is rolled back.
template <EColStorage TStorage, EFlashPass TPass, uint8_t TKind>
int32_t FlashFill_ExtractColumn1(CDocCore* doc, CFlashFillData* data, CFlashFillUniqData* slot)
{
    const CSV& mode = *data->m_pMode;
    const CFlashRule& rule = *data;
    CFlashRuleLine& line = slot->m_rule;
    std::u16string& rebuilt = slot->m_bufLine;
    CColText text;
    int32_t status = 1;
    const int64_t longest = FillLongestLine();
    // These are copies. Claiming moves only them, while the slot keeps its own block, which the
    // flush fault of the member body looks at.
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            // A line whose text cannot be had fails the pass, never read as empty.
            if (!rec || !ReadLine<TStorage>(doc, data, rec, slot, text))
                return ov::E_FAIL;
            // An empty line may come with a null pointer; the literal keeps the pointer arithmetic
            // and the string calls below valid.
            const char16_t* p = text.p ? text.p : u"";
            // Compute leaves its value in line.m_value, and Dst then gives the destination cell;
            // both belong to this line until the next call. A skipped row leaves the status alone,
            // so a range of skipped rows still answers 1.
            const EFlashValue got = line.Compute(mode, rule, p, text.n);
            if (got == EFlashValue::Skip)
                continue;
            if constexpr (TPass == EFlashPass::Example) {
                // One differing example rejects the rule: the walk stops over every piece.
                if (got == EFlashValue::NotHeld || RawCell(p, line.Dst(rule)) != line.m_value)
                    return S_LIMIT_REACHED;
                status = 0;
            } else {
                if (got == EFlashValue::NotHeld)
                    return E_CELL_NOT_HELD;
                const CBeginEnd dst = line.Dst(rule);
                // Length of the new line: the part before the cell, the value, the part behind the
                // cell. For a line of 10 units, a cell at [3, 5) and a value of 4 units that is 3
                // + 4 + 5 = 12. The sum is 64-bit so that it cannot wrap before the test. A line
                // already over the limit may still keep its length or shrink.
                const int64_t w = int64_t(dst.m_nBegin) + int64_t(line.m_value.size()) + (text.n - dst.m_nEnd);
                // No line grows past the longest one a document holds (a longer one would
                // be read back as several).
                if (w > longest && w > text.n)
                    return E_LINE_TOO_LONG;
                // Set before the test for an unchanged line, so a row that already holds the value
                // counts as having taken it, though it does not add to nCount.
                status = 0;
                // The line is put together in a buffer of its own, so the store never copies from
                // text it is overwriting.
                rebuilt.assign(p, size_t(dst.m_nBegin));
                rebuilt += line.m_value;
                rebuilt.append(p + dst.m_nEnd, size_t(text.n - dst.m_nEnd));
                // The sizes are compared first; otherwise std::equal could read past the text.n
                // units behind p. An unchanged line is neither stored nor marked modified.
                if (rebuilt.size() == size_t(text.n) && std::equal(rebuilt.begin(), rebuilt.end(), p))
                    continue;  // the cell already holds the value
                // The line faults stand behind the unchanged test, so they fire only at a line
                // that is really about to be stored.
                if (y == data->m_nFaultLine && data->m_nFault == EFlashFillFault::NoMemory)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                if (y == data->m_nFaultLine && data->m_nFault == EFlashFillFault::Store)
                    return data->m_nFaultStatus;
                const ov::HRESULT stored = StoreLine<TStorage>(doc, *data, rec, y, rebuilt, slot);
                if (ov::Failed(stored))
                    return stored;
                // Counted only after the store succeeded, so the total in the request matches the
                // lines that were changed.
                ++slot->nCount;
            }
        }
    } while (ClaimNextBlock(*data, first, end));
    return status;
}

int32_t CDocCore::FlashFill_ExtractColumn1(CFlashFillData* data, CFlashFillUniqData* slot)
{
    auto select = [&](auto storage) -> int32_t {
        // Every worker reads the same kind and rejects it alike, so there is no need to stop the
        // others.
        if (data->m_nKind < FLASHFILL_EXTRACT || data->m_nKind > FLASHFILL_JOIN)
            return ov::E_INVALIDARG;
        const int32_t status = SelectWorker<storage.value>(this, data, slot);
        // Tells the other workers to give up. Relaxed order is enough because the flag publishes
        // no other data. S_LIMIT_REACHED is positive and does not set it here; it ends the walk
        // through the returned status.
        if (status < 0)
            data->m_bStop.store(true, std::memory_order_relaxed);
        return status;
    };
    // The example pass stages nothing, so its flush writes nothing and its fault never fires.
    auto flushFault = [&] {
        return !data->m_bExamplePass && data->m_nFault == EFlashFillFault::Flush &&
               data->m_nFaultLine >= slot->nBlockFirst && data->m_nFaultLine < slot->nBlockEnd;
    };
    return RunColumnWorker(this, data, slot, select, flushFault);
}

// Line numbers are inclusive. The rows filled start right behind the clipped lastExample;
// firstFill is only checked and used for the length of the progress. Answers S_FLASHFILL_WRITTEN
// after a successful fill, 0 when the rule is rejected or there is nothing to fill, and a negative
// status on failure.
ov::HRESULT CDocCore::FlashFillSub(CFlashFillData& data, int64_t firstExample, int64_t lastExample,
                                   int64_t firstFill, int64_t lastFill, int32_t* threads, const char16_t* oldText,
                                   int64_t oldLength)
{
    const CSV* mode = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!mode || mode->m_nDelimiterLen < 1)
        return E_NO_MODE;
    if (!FlashRuleValid(data))
        return ov::E_INVALIDARG;
    const int64_t lines = GetLineCount();
    // A first example behind the document is an error, while last lines behind it are clipped
    // below. With 100 lines, firstExample 100 is refused and lastExample 150 becomes 99.
    if (firstExample < 0 || lastExample < firstExample || firstExample >= lines || firstFill < 0)
        return ov::E_INVALIDARG;
    lastExample = std::min(lastExample, lines - 1);
    lastFill = std::min(lastFill, lines - 1);

    // The progress of a running edit takes precedence over the document's own. The checks above
    // return before Begin, so they leave no progress open.
    CDocProgress* progress = m_pEditProgress ? m_pEditProgress : GetProgress();
    if (progress) {
        progress->Begin(ProgressTitle, nullptr, true, false, false);
        progress->Start(ProgressEveryLines, std::max<int64_t>(lastFill - firstFill, 0), ProgressMessage, false);
    }
    // Ends the progress on each return below, including a rejected rule and a failed pass.
    struct CEndProgress {
        CDocProgress* p;
        ~CEndProgress()
        {
            if (p)
                p->End();
        }
    } endProgress{progress};

    data.m_pMode = mode;
    data.m_pProgress = progress;
    data.m_bRecycleArena = 0;
    // The test settings are copied into the request, where the driver and the workers find them.
    data.nForceSlots = m_nColumnSlotsForTest;
    data.nMinLinesForTest = m_nColumnMinLinesForTest;
    data.m_nFault = EFlashFillFault(m_nFlashFillFaultForTest);
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;

    const ov::HRESULT verdict = RunExamplePass(this, data, firstExample, lastExample, threads,
                                               m_nFlashFillPieceLinesForTest);
    // No compared row, or a row that differs: the rule is rejected.
    if (verdict == 1 || verdict == S_LIMIT_REACHED)
        return 0;
    if (verdict < 0)
        return verdict;
    // No row lies below the examples, so the rewrite frame is never opened and the document stays
    // untouched.
    if (lastFill <= lastExample)
        return 0;
    const ov::HRESULT status = RunFillingPass(*this, data, lastExample + 1, lastFill, threads,
                                              m_nFlashFillPieceLinesForTest, oldText, oldLength);
    if (status < 0)
        return status;
    // Any other status that is not negative is reported as 0, just like a rejected rule.
    return status == 0 ? S_FLASHFILL_WRITTEN : 0;
}

ov::HRESULT CDocCore::CopyColumnToColumn(int32_t srcColumn, int32_t dstColumn, uint8_t caseKind, bool quote,
                                         int64_t firstExample, int64_t lastExample, int64_t firstFill,
                                         int64_t lastFill, int32_t* threads, const char16_t* oldText,
                                         int64_t oldLength)
{
    // A copy is an extraction from start 0 with length -1, so both share one rule kind and one
    // worker.
    return ExtractColumnToColumn(srcColumn, dstColumn, 0, -1, caseKind, quote, firstExample, lastExample, firstFill,
                                 lastFill, threads, oldText, oldLength);
}

ov::HRESULT CDocCore::ExtractColumnToColumn(int32_t srcColumn, int32_t dstColumn, int32_t start, int32_t length,
                                            uint8_t caseKind, bool quote, int64_t firstExample, int64_t lastExample,
                                            int64_t firstFill, int64_t lastFill, int32_t* threads,
                                            const char16_t* oldText, int64_t oldLength)
{
    CFlashFillData data;
    data.m_nKind = FLASHFILL_EXTRACT;
    data.m_iSrcColumn = srcColumn;
    data.m_iDstColumn = dstColumn;
    data.m_nStart = start;
    data.m_nLength = length;
    data.m_nCase = caseKind;
    data.m_bQuote = quote ? 1 : 0;
    return FlashFillSub(data, firstExample, lastExample, firstFill, lastFill, threads, oldText, oldLength);
}

ov::HRESULT CDocCore::ExtractColumnToColumnMark(int32_t srcColumn, int32_t dstColumn, char16_t startMark,
                                                uint8_t startMode, char16_t endMark, uint8_t endMode,
                                                uint8_t caseKind, bool quote, int64_t firstExample,
                                                int64_t lastExample, int64_t firstFill, int64_t lastFill,
                                                int32_t* threads, const char16_t* oldText, int64_t oldLength)
{
    CFlashFillData data;
    data.m_nKind = FLASHFILL_MARK;
    data.m_iSrcColumn = srcColumn;
    data.m_iDstColumn = dstColumn;
    data.m_chStartMark = startMark;
    data.m_nStartMarkMode = startMode;
    data.m_chEndMark = endMark;
    data.m_nEndMarkMode = endMode;
    data.m_nCase = caseKind;
    data.m_bQuote = quote ? 1 : 0;
    return FlashFillSub(data, firstExample, lastExample, firstFill, lastFill, threads, oldText, oldLength);
}

ov::HRESULT CDocCore::JoinColumnsToColumn(const std::vector<int32_t>& columns, const std::vector<uint8_t>& cases,
                                          const std::vector<std::u16string>& texts, const char16_t* tail,
                                          int32_t dstColumn, bool quote, int64_t firstExample, int64_t lastExample,
                                          int64_t firstFill, int64_t lastFill, int32_t* threads,
                                          const char16_t* oldText, int64_t oldLength)
{
    CFlashFillData data;
    data.m_nKind = FLASHFILL_JOIN;
    // The request borrows the caller's vectors and tail instead of copying them, so they must stay
    // alive and unchanged until FlashFillSub returns.
    data.m_pJoinColumns = &columns;
    data.m_pJoinCases = &cases;
    data.m_pJoinTexts = &texts;
    data.m_pszJoinTail = tail;
    data.m_iDstColumn = dstColumn;
    data.m_bQuote = quote ? 1 : 0;
    return FlashFillSub(data, firstExample, lastExample, firstFill, lastFill, threads, oldText, oldLength);
}

// The template is only declared in the header, so other sources can link just the instances made
// here: 3 storages, 2 passes and 3 kinds give 18. A new kind needs an entry here, a case in
// OV_FLASH_PICK and a wider range check in the member body.
#define OV_FLASH_FILL_WORKER(S, P, K) \
    template int32_t FlashFill_ExtractColumn1<S, P, K>(CDocCore*, CFlashFillData*, CFlashFillUniqData*);
#define OV_FLASH_FILL_WORKERS(S, P)             \
    OV_FLASH_FILL_WORKER(S, P, FLASHFILL_EXTRACT) \
    OV_FLASH_FILL_WORKER(S, P, FLASHFILL_MARK)    \
    OV_FLASH_FILL_WORKER(S, P, FLASHFILL_JOIN)
OV_FLASH_FILL_WORKERS(EColStorage::Mem, EFlashPass::Example)
OV_FLASH_FILL_WORKERS(EColStorage::Mem, EFlashPass::Fill)
OV_FLASH_FILL_WORKERS(EColStorage::W, EFlashPass::Example)
OV_FLASH_FILL_WORKERS(EColStorage::W, EFlashPass::Fill)
OV_FLASH_FILL_WORKERS(EColStorage::A, EFlashPass::Example)
OV_FLASH_FILL_WORKERS(EColStorage::A, EFlashPass::Fill)
#undef OV_FLASH_FILL_WORKERS
#undef OV_FLASH_FILL_WORKER
