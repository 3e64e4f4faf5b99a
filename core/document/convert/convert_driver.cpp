// The convert driver, CDocCore::DoConvert1: the checks of the request against the
// document, the locale and the code page of the conversion, the partial first and last
// line through the one-line conversion, and the parallel run of everything between.

#include "core/document/convert/convert_data.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/cells/csv_records.h"
#include "core/document/convert/convert_table.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/csv/sep_line_source.h"
#include "core/document/history/listed_lines_keep.h"
#include "core/document/history/sel_records_later.h"
#include "core/document/read/source_watch.h"
#include "core/document/range_rewrite_notes.h"
#include "core/document/replace/line_guards.h"
#include "core/runtime/config/base64.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/sort_list.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace ov::conv1;

namespace {

constexpr ov::HRESULT E_CONVERT_INVALIDARG = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_CONVERT_NOT_BUILT = ov::HRESULT(0x80004001u);
constexpr ov::HRESULT E_CONVERT_NO_WORKER = ov::HRESULT(0x80004005u);
constexpr int ProgressEveryItems = 20000;
constexpr uint16_t ProgressMessage = 534;
constexpr uint16_t ProgressMessageCells = 538;
constexpr uint32_t ProgressComplete = 0x10000;
constexpr int LocaleNameMost = ConvertLocaleUnits - 1;
/// Selections checked on the pool from this many on, in blocks of this many.
constexpr int64_t CheckSelectionsPoolItems = 4096;
// A block of the check is whole grains of the selections' undo records, so the records the
// blocks write (eachBlock) are never left to be written again.
static_assert(CheckSelectionsPoolItems % int64_t(CSelRecordsLater::Grain) == 0);
std::atomic<int64_t> g_nCheckSelectionsPoolLeastForTest{0};



/// The block-cache limit of the temporary line file while many workers write it back.
void SetConvertCacheLimit(CStrLineFile& store)
{
    const uint32_t limit = CTempFileStore::PassMaxBlocks(std::max(g_nMaxThread, 1), g_nMaxMemoryFile);
    ov::CCriticalSectionLock lock(store.m_cs);
    if (store.m_nFixedMaxBlocks)
        return;
    store.m_nMaxBlocks = limit;
    // Only room ahead: without the memory for it the cache grows as it goes.
    auto reserve = [&] { store.m_aBlocks.reserve(size_t(limit)); };
    ov::CallCatchNoMemory(reserve);
}


/// Converts [start, end) of one line through the one-line conversion; end gets the new
/// end column. A line hidden by the filter in force is left as it is (1), as the workers
/// leave it. 0x80004005 when the line cannot be opened, 0x8007000E when memory ran out
/// (opening the line, converting it or handing it back to the line file).
ov::HRESULT ConvertPartOfLine(CDocCore& doc, int64_t line, int32_t start, int32_t& end, uint32_t flags,
                              const CFullHalfCore* widths, uint32_t codePage, const char16_t* param, uint32_t options,
                              const char16_t* locale, const CNumRange* dateFormat)
{
    ov::HRESULT result = E_CONVERT_NO_WORKER;
    int32_t newEnd = end;
    const bool skipHidden = doc.IsFilterApplied();
    auto convert = [&] {
        const CFastStrLine open(&doc, line);
        CStrLine* rec = open.Get();
        if (rec && skipHidden && (rec->m_byFlags & LINE_HIDDEN))
            result = 1;
        else if (rec)
            result = rec->DoSelChange(&doc, start, newEnd, flags, widths, codePage, param, options, locale, nullptr,
                                      dateFormat);
    };
    if (!ov::CallCatchNoMemory(convert))
        return ov::HRESULT(0x8007000Eu);
    end = newEnd;
    return result;
}

/// The conversions that pass through the bytes of a code page.
bool ConvertsBytes(uint32_t id)
{
    return id >= 0x10005 && id <= 0x1000C;
}

/// The sort date format of the item sort, freed with the run.
struct CDateFormatOfRun {
    CNumRange* m_p = nullptr;
    ~CDateFormatOfRun() { DeleteNumRange(m_p); }
};

}  // namespace

namespace ov::conv1 {

/// Whether the conversion id can run: 0 when it can, else the refusal.
ov::HRESULT CheckConversion(uint32_t id, bool pieces)
{
    const CConvertRow* row = FindConvertRow(id);
    if (!row)
        return E_CONVERT_NO_WORKER;
    if (IsWholeTextId(id) && pieces)
        return E_CONVERT_NO_WORKER;
    // The whole-text conversions (and Base64 of a plain selection) are not built yet.
    if (IsWholeTextId(id) || (IsBase64Id(id) && !pieces))
        return E_CONVERT_NOT_BUILT;
    return row->m_kind == EConvertKind::None ? E_CONVERT_NOT_BUILT : 0;
}

ov::HRESULT SetUpConvert1(uint32_t docCodePage, uint32_t flags, bool pieces, const char16_t* locale,
                          CConvert1Setup& setup)
{
    const uint32_t id = flags & 0xF000Fu;
    if (const ov::HRESULT refused = CheckConversion(id, pieces); refused < 0)
        return refused;
    if (locale && *locale) {
        const size_t length = std::char_traits<char16_t>::length(locale);
        if (length > size_t(LocaleNameMost))
            return E_CONVERT_INVALIDARG;
        std::memcpy(setup.locale, locale, (length + 1) * 2);
    } else {
        GetCurrentLocaleName(setup.locale, ConvertLocaleUnits);
    }
    // The code page first: it may change the flags, which the run then goes by.
    setup.codePage = GetConvert1CP(flags, docCodePage);
    setup.flags = flags;
    // A code page the converters cannot open is refused before any line changes: its text
    // would encode as nothing and decode as nothing.
    if (ConvertsBytes(id) && !ov::HasConverter(setup.codePage))
        return E_CONVERT_INVALIDARG;
    return 0;
}

/// The selections handed to the driver: each within one line of [first, last] and within
/// its length, start before end, no two on a line, bottom-first.
bool CheckSelections(CDocCore& doc, const std::vector<CSel>& sels, int64_t first, int64_t last,
                     CCheckedSelLines* found, const std::function<void()>& beside,
                     const std::function<void()>& besideToo, const std::function<void(size_t, size_t)>& eachBlock)
{
    // Many selections: each is looked at on the pool (their lines far apart are cache
    // misses) while this thread holds the line array; a line whose text is not in memory
    // sends the whole check to the loop below.
    const size_t n = sels.size();
    if (found)
        found->found = false;
    const int64_t least = g_nCheckSelectionsPoolLeastForTest.load(std::memory_order_relaxed);
    const bool pool = n >= size_t(least > 0 ? least : CheckSelectionsPoolItems) && ParallelSortDetail::TeamThreads() >= 2;
    // Lines left unread only where the check notes the selections for the workers.
    const bool unread = found && found->lengthsLater && pool;
    if (found && !unread)
        found->lengthsLater = false;
    if (!pool) {
        if (beside)
            beside();
        if (besideToo)
            besideToo();
    }
    if (pool) {
        std::atomic<bool> bad{false}, elsewhere{false};
        // The sums the old text's room needs, block by block as the lines are read.
        std::atomic<int64_t> lengthUnits{0}, spanUnits{0};
        std::atomic<int32_t> longest{0};
        // The lines and lengths are noted as they are read, when there is room for them.
        int64_t* lines = nullptr;
        int32_t* lengths = nullptr;
        int32_t* starts = nullptr;
        int32_t* spans = nullptr;
        int64_t* offsets = nullptr;
        const size_t blocks = (n + size_t(CheckSelectionsPoolItems) - 1) / size_t(CheckSelectionsPoolItems);
        // Each block's sum of spans, and the sum of its spans and of every block's after it
        // (its entries follow theirs): the offsets of a block are its own sums first, its
        // base is added once the blocks after it are summed up.
        CUnsetVector<int64_t> blockSums, blockBases;
        // A block's state: 0 checking, 1 summed (its sum set), 3 its base being added by the
        // one thread that claimed it, 2 its base added (blockBases set).
        std::unique_ptr<std::atomic<int>[]> blockState;
        if (found) {
            // Unset: every entry is written below, or found is not set.
            auto make = [&] {
                found->lines.resize(n);
                if (!unread)
                    found->lengths.resize(n);
                found->starts.resize(n);
                found->spans.resize(n);
                found->offsets.resize(n + 1);
                blockSums.resize(blocks);
                blockBases.resize(blocks);
                blockState.reset(new std::atomic<int>[blocks]);
                for (size_t b = 0; b < blocks; ++b)
                    blockState[b].store(0, std::memory_order_relaxed);
            };
            if (ov::CallCatchNoMemory(make)) {
                lines = found->lines.data();
                lengths = unread ? nullptr : found->lengths.data();
                starts = found->starts.data();
                spans = found->spans.data();
                offsets = found->offsets.data();
            }
        }
        {
            ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
            // The caller's works beside the check are items of the loop of their own, the
            // first ones handed out: the other members check the blocks meanwhile.
            const size_t extra = (beside ? 1 : 0) + (besideToo ? 1 : 0);
            ParallelSortDetail::ParallelFor<size_t>(blocks + extra, 1, [&](size_t b) {
                if (b < extra) {
                    if (beside && b == 0)
                        beside();
                    else
                        besideToo();
                    return;
                }
                // The last block first: its base is 0, and each block after it in the loop
                // finds the bases of the blocks its entries follow mostly added already.
                const size_t block = blocks - 1 - (b - extra);
                const size_t from = block * size_t(CheckSelectionsPoolItems);
                const size_t to = std::min(n, from + size_t(CheckSelectionsPoolItems));
                if (eachBlock)
                    eachBlock(from, to);
                // Entry e is selection n - 1 - e, so the block's entries run down from
                // n - 1 - from: entry n - 1 - k ends where the block's spans from k on end,
                // its offset (the sum before it) the block's sum less the spans before k.
                // The sum before k, negated, goes in now, the block's sum and base at the end.
                int64_t before = 0;
                int64_t blockLengths = 0, blockSpans = 0;
                int32_t blockLongest = 0;
                for (size_t k = from; k < to && !bad.load(std::memory_order_relaxed); ++k) {
                    const CSel& sel = sels[k];
                    if (offsets) {
                        offsets[n - k] = -before;
                        before += int64_t(sel.m_nEndPos) - sel.m_nStartPos;
                    }
                    const int64_t y = sel.m_nStartLine;
                    if (sel.m_nEndLine != y || y < first || y > last || (k > 0 && y >= sels[k - 1].m_nStartLine) ||
                        sel.m_nStartPos < 0 || sel.m_nEndPos < sel.m_nStartPos) {
                        bad.store(true, std::memory_order_relaxed);
                        break;
                    }
                    if (unread) {
                        if (lines) {
                            lines[n - 1 - k] = y;
                            starts[n - 1 - k] = sel.m_nStartPos;
                            spans[n - 1 - k] = sel.m_nEndPos - sel.m_nStartPos;
                            blockSpans += sel.m_nEndPos - sel.m_nStartPos;
                        }
                        continue;
                    }
                    const CStrLine* rec = doc.RecordAt(y);
                    if (!rec || !rec->m_pText) {
                        elsewhere.store(true, std::memory_order_relaxed);
                        continue;
                    }
                    if (sel.m_nEndPos > rec->m_pText->m_nLen) {
                        bad.store(true, std::memory_order_relaxed);
                        break;
                    }
                    if (lines) {
                        const int32_t length = rec->m_pText->m_nLen;
                        lines[n - 1 - k] = y;
                        lengths[n - 1 - k] = length;
                        starts[n - 1 - k] = sel.m_nStartPos;
                        spans[n - 1 - k] = sel.m_nEndPos - sel.m_nStartPos;
                        blockLengths += length;
                        blockSpans += sel.m_nEndPos - sel.m_nStartPos;
                        blockLongest = std::max(blockLongest, length);
                    }
                }
                if (offsets) {
                    blockSums[block] = before;
                    // The block adds its base once the blocks after it have theirs, and goes on
                    // with the blocks before it that were summed meanwhile (whichever thread
                    // finds a block ready claims it once): no block waits for another.
                    // Sequentially consistent on purpose: a block stores "summed" and then
                    // looks at the block after it, while the thread finishing that block
                    // stores "added" and then looks back; only a single order of all four
                    // operations makes at least one of the two see the other's store (with
                    // release and acquire both could miss it, and a base would never be added).
                    blockState[block].store(1, std::memory_order_seq_cst);
                    for (size_t c = block;;) {
                        if (c + 1 < blocks && blockState[c + 1].load(std::memory_order_seq_cst) != 2)
                            break;
                        int summed = 1;
                        if (!blockState[c].compare_exchange_strong(summed, 3, std::memory_order_seq_cst))
                            break;
                        const int64_t base = (c + 1 < blocks ? blockBases[c + 1] : 0) + blockSums[c];
                        blockBases[c] = base;
                        const size_t cFrom = c * size_t(CheckSelectionsPoolItems);
                        const size_t cTo = std::min(n, cFrom + size_t(CheckSelectionsPoolItems));
                        int64_t* const entries = offsets + (n - cTo + 1);
                        for (size_t e = 0; e < cTo - cFrom; ++e)
                            entries[e] += base;
                        blockState[c].store(2, std::memory_order_seq_cst);
                        if (c == 0 || blockState[c - 1].load(std::memory_order_seq_cst) != 1)
                            break;
                        --c;
                    }
                }
                if (lines) {
                    lengthUnits.fetch_add(blockLengths, std::memory_order_relaxed);
                    spanUnits.fetch_add(blockSpans, std::memory_order_relaxed);
                    for (int32_t seen = longest.load(std::memory_order_relaxed);
                         blockLongest > seen && !longest.compare_exchange_weak(seen, blockLongest);) {
                    }
                }
            });
        }
        if (bad.load())
            return false;
        if (offsets)
            offsets[0] = 0;
        if (!elsewhere.load()) {
            if (found) {
                found->found = lines != nullptr;
                found->lengthUnits = lengthUnits.load();
                found->spanUnits = spanUnits.load();
                found->longest = longest.load();
            }
            return true;
        }
    }
    for (size_t k = 0; k < sels.size(); ++k) {
        const CSel& sel = sels[k];
        const int64_t y = sel.m_nStartLine;
        if (sel.m_nEndLine != y || y < first || y > last || (k > 0 && y >= sels[k - 1].m_nStartLine))
            return false;
        if (sel.m_nStartPos < 0 || sel.m_nEndPos < sel.m_nStartPos || sel.m_nEndPos > doc.GetLineLength(y, true))
            return false;
    }
    return true;
}

void SetCheckSelectionsPoolLeastForTest(int64_t least)
{
    g_nCheckSelectionsPoolLeastForTest.store(least);
}

/// Whether the cell range fits the document and the conversion: 0 when it does, else
/// 0x80070057. A range needs a separated-values mode, but deleting columns of a document
/// shown as hexadecimal counts three units as one byte; clearing there has no rule (its
/// units would leave text that is no hexadecimal) and is refused before any line changes.
/// The cell ids need a range.
ov::HRESULT CheckCellRange(CDocCore& doc, uint32_t id, bool cells, CPointU firstCell, CPointU lastCell)
{
    const CConvertRow* row = FindConvertRow(id);
    const bool cellKind = row && IsCellKind(row->m_kind);
    if (!cells)
        return cellKind ? E_CONVERT_INVALIDARG : 0;
    if (firstCell.x < 0 || lastCell.x < firstCell.x || lastCell.x > 0x7FFFFFFF)
        return E_CONVERT_INVALIDARG;
    if (GetSVFromMode(doc.m_nCsvMode))
        return 0;
    return id == 0x1000E && doc.m_nCodePage == 65540 ? 0 : E_CONVERT_INVALIDARG;
}

ov::HRESULT WalkRecordSpans(CDocCore& doc, const CSV& mode, int64_t first, int64_t end, CDocProgress* progress,
                            const std::function<bool(int64_t, int64_t)>& onSpan)
{
    constexpr int32_t MaxLinesCell = 10000000;  // the layout's bound
    const int32_t linesCell = std::clamp(mode.m_nLinesCell, 1, MaxLinesCell);
    const int64_t lines = doc.GetLogicalLines();
    end = std::min(end, lines);
    CDocLineSource lineSource(&doc), followSource(&doc);
    std::vector<CSepJoin> joins;
    const int64_t from = std::max<int64_t>(first - linesCell, 0);
    for (int64_t y = from; y < end; ++y) {
        if (progress && ((y - from) & 0xFFF) == 0 && !progress->CheckCancel())
            return ov::HRESULT(0x80004004u);  // cancelled before any change
        const char16_t* text = nullptr;
        int32_t len = 0;
        if (lineSource.ReadLine(y, text, len) != 0)
            return ov::E_FAIL;
        if (len <= 0 || !std::char_traits<char16_t>::find(text, size_t(len), mode.m_chQ))
            continue;
        joins.clear();
        CSepRecord sep{&followSource, y, linesCell, &joins};
        int count = 0, problem = -1;
        const uint32_t flags = CountSepLine(mode, false, &sep, text, text + len, &count, &problem, 1);
        if (flags & SepLineReadFailed)
            return ov::E_FAIL;
        const int64_t last = sep.m_nLine;
        if (last <= y)
            continue;
        if (last >= first && !onSpan(y, last))
            return 1;
        y = last;
    }
    return 0;
}

ov::HRESULT WalkRecordsOverLines(CDocCore& doc, const CSV& mode, int64_t first, int64_t end, CDocProgress* progress,
                                 const std::function<void(const CRecordText&)>& onRecord)
{
    CDocLineSource source(&doc);
    CRecordText record;
    bool unread = false;
    const ov::HRESULT walked = WalkRecordSpans(doc, mode, first, end, progress, [&](int64_t y, int64_t last) {
        // The record's text, its lines with the breaks between them.
        record.joined.clear();
        record.starts.clear();
        record.lens.clear();
        record.firstLine = y;
        for (int64_t line = y; line <= last; ++line) {
            const char16_t* text = nullptr;
            int32_t len = 0;
            if (source.ReadLine(line, text, len) != 0) {
                unread = true;
                return false;
            }
            record.starts.push_back(int32_t(record.joined.size()));
            record.lens.push_back(len);
            record.joined.append(text, size_t(len));
            if (line < last) {
                const uint8_t kind = source.LineEnd(line) & 3;
                record.joined.append(kind == 0 ? u"\r\n" : kind == 1 ? u"\r" : kind == 2 ? u"\n" : u"");
            }
            if (record.joined.size() > size_t(INT32_MAX))
                throw std::bad_alloc();
        }
        onRecord(record);
        return true;
    });
    if (unread)
        return ov::E_FAIL;
    return walked < 0 ? walked : 0;
}

/// How a record's text reads as the layout reads a record: its cells, whether it ends in a
/// quote left open (a quote no later quote closes is a character of its cell) and whether a
/// line break outside quotes ends it early (cut).
struct CRecordReading {
    int64_t cells = 0;
    bool open = false, cut = false;
};

CRecordReading ReadRecord(const CSV& mode, std::u16string text)
{
    text += u'\n';
    const char16_t* next = nullptr;
    CRecordReading reading;
    reading.cells = SepLength(mode) == 1 ? CsvCountLineCellsQuoted(&mode, text.data(), int64_t(text.size()), &next)
                                         : CsvCountLineCellsStrQuoted(&mode, text.data(), int64_t(text.size()), &next);
    reading.open = next == nullptr;
    reading.cut = next != nullptr && next != text.data() + text.size();
    return reading;
}

/// Where the span of cells first..last of a record running over several lines starts, read
/// as the record's cells (into cells): s and e in the record's text, line k of the record
/// holding s, lineEnd that line's end there. False when the record has no cell first, or the
/// line lies outside [runFirst, runEnd) or is hidden by the filter with skipHidden: the run
/// leaves the record alone.
bool RecordSpanStart(CDocCore& doc, const CSV& mode, const CRecordText& record, int32_t first, int32_t last,
                     int64_t runFirst, int64_t runEnd, bool skipHidden, std::vector<CBeginEnd>& cells, int32_t& s,
                     int32_t& e, size_t& k, int32_t& lineEnd)
{
    ScanConvertCells(mode, record.joined.data(), int32_t(record.joined.size()), cells);
    if (first < 0 || int64_t(cells.size()) <= first || last < first || record.starts.empty())
        return false;
    s = cells[size_t(first)].m_nBegin;
    e = cells[size_t(std::min<int64_t>(last, int64_t(cells.size()) - 1))].m_nEnd;
    const auto it = std::upper_bound(record.starts.begin(), record.starts.end(), s);
    k = size_t(std::max<ptrdiff_t>(it - record.starts.begin() - 1, 0));
    const int64_t y = record.firstLine + int64_t(k);
    if (y < runFirst || y >= runEnd || (skipHidden && doc.IsFilterHiddenLine(y)))
        return false;
    lineEnd = record.starts[k] + record.lens[k];
    return true;
}

/// Whether indenting (or unindenting: span is the Kind's routine) cells first..last of a
/// record running over several lines, as the workers do it, leaves it reading as it did: the
/// same lines, the same number of cells. The indentation goes in front of the span of the
/// record's cells, on the line that holds its start; a record whose span starts on a line
/// the run leaves alone (outside [runFirst, runEnd), or hidden by the filter with
/// skipHidden), or that has no cell first, is not changed. Raises out of memory.
bool IndentKeepsRecord(CDocCore& doc, const CSV& mode, const CConvertParams& params, EConvertKind kind,
                       const CRecordText& record, int32_t first, int32_t last, int64_t runFirst, int64_t runEnd,
                       bool skipHidden, std::vector<CBeginEnd>& cells, CSpanBuf& out)
{
    const std::u16string& joined = record.joined;
    const int32_t n = int32_t(joined.size());
    int32_t s = 0, e = 0, lineEnd = 0;
    size_t k = 0;
    if (!RecordSpanStart(doc, mode, record, first, last, runFirst, runEnd, skipHidden, cells, s, e, k, lineEnd))
        return true;
    // The span on its line: up to the line's end where the cells go on to the next line.
    const int32_t length = std::min(e, lineEnd) - s;
    if (s < record.starts[k] || length < 0 || (length == 0 && kind != EConvertKind::Indent))
        return true;
    EnsureSpanBuf(out, KindBound(kind, n));
    int32_t u = length;
    const PFN_CONVERT_SPAN span = kind == EConvertKind::Indent ? &IndentSpan : &UnindentSpan;
    if (span(params, joined.data(), n, s, length, out, u) <= 0)
        return true;
    std::u16string now(joined, 0, size_t(s));
    now.append(out.m_p + s, size_t(u));
    now.append(joined, size_t(s) + size_t(length), std::u16string::npos);
    // The same cells, no line break ending it early, and no quote left open at its end that
    // was not (it would take the lines after it in).
    const CRecordReading before = ReadRecord(mode, joined), after = ReadRecord(mode, now);
    return !after.cut && after.cells == before.cells && (!after.open || before.open);
}

/// Whether sorting the items of cells first..last of a record running over several lines,
/// as the workers do it, leaves it reading as it did. The span of the record's cells is
/// sorted on the line that holds its start; a record whose span starts on a line the run
/// leaves alone (outside [runFirst, runEnd), or hidden by the filter with skipHidden), or
/// that has no cell first, is not changed. 0 when the record keeps how it reads;
/// E_SORT_ITEMS_OVER_LINES when the span runs on past its line (its items would move text
/// between lines); E_SORT_ITEMS_CHANGES_RECORD when the sorted span would make the record
/// read as other cells (a quote of a cell moved away from its cell's start or end). A sort
/// the item routine refuses is left for the workers to tell. Raises out of memory.
ov::HRESULT SortKeepsRecord(CDocCore& doc, const CSV& mode, const CConvertParams& params, const CRecordText& record,
                            int32_t first, int32_t last, int64_t runFirst, int64_t runEnd, bool skipHidden,
                            std::vector<CBeginEnd>& cells, CSpanBuf& out)
{
    const std::u16string& joined = record.joined;
    const int32_t n = int32_t(joined.size());
    int32_t s = 0, e = 0, lineEnd = 0;
    size_t k = 0;
    if (!RecordSpanStart(doc, mode, record, first, last, runFirst, runEnd, skipHidden, cells, s, e, k, lineEnd))
        return 0;
    if (s < record.starts[k] || e <= s)
        return 0;
    if (e > lineEnd)
        return E_SORT_ITEMS_OVER_LINES;
    EnsureSpanBuf(out, KindBound(EConvertKind::SortSplit, n));
    int32_t u = e - s;
    if (SortItemsSpan(params, joined.data(), n, s, e - s, out, u) <= 0)
        return 0;
    std::u16string now(joined, 0, size_t(s));
    now.append(out.m_p + s, size_t(u));
    now.append(joined, size_t(e), std::u16string::npos);
    // The same cells, each where it was: the span's items only change places inside it, and
    // removing repeats makes it shorter, so the cells after it move by as much.
    std::vector<CBeginEnd> after;
    ScanConvertCells(mode, now.data(), int32_t(now.size()), after);
    const CRecordReading was = ReadRecord(mode, joined), is = ReadRecord(mode, now);
    bool same = !is.cut && is.cells == was.cells && is.open == was.open && after.size() == cells.size();
    const int32_t shift = u - (e - s);
    for (size_t c = 0; same && c < cells.size(); ++c) {
        // Cells before the span keep their extent, those after it move by the shift; those
        // inside it begin and end as the sorted items put them.
        const bool inside = int64_t(c) >= first && int64_t(c) <= last;
        const int32_t by = int64_t(c) > last ? shift : 0;
        if (!inside && (after[c].m_nBegin != cells[c].m_nBegin + by || after[c].m_nEnd != cells[c].m_nEnd + by))
            same = false;
    }
    return same ? 0 : E_SORT_ITEMS_CHANGES_RECORD;
}

/// The cells of the lines of [first, end) that belong to a record running over several
/// lines (a quoted cell holding a line break), ascending, read as the layout reads records
/// (WalkRecordsOverLines), its cells by the line scanner over the record's text. 0;
/// 0x80004005 when a line cannot be read, as the workers fail on one (nothing changed
/// yet); 0x80004004 when progress is cancelled. Raises out of memory. alsoEach (may be
/// empty) is shown each record as it is read.
ov::HRESULT FindRecordCells(CDocCore& doc, const CSV& mode, int64_t first, int64_t end, CDocProgress* progress,
                            std::vector<CLineCells>& plans,
                            const std::function<void(const CRecordText&)>& alsoEach = {})
{
    plans.clear();
    return WalkRecordsOverLines(doc, mode, first, end, progress, [&](const CRecordText& record) {
        if (alsoEach)
            alsoEach(record);
        const size_t at = plans.size();
        PlanRecordCells(mode, record.joined, record.starts, record.lens, record.firstLine, plans);
        // Lines outside the range are not the conversion's.
        plans.erase(std::remove_if(plans.begin() + ptrdiff_t(at), plans.end(),
                                   [&](const CLineCells& c) { return c.line < first || c.line >= end; }),
                    plans.end());
    });
}

}  // namespace ov::conv1

ov::HRESULT CDocCore::DoConvert1(CDocProgress* progress, CPointU start, CPointU& end, uint32_t flags, int* threads,
                                 const CFullHalfCore* widths, long* changed, CPointU firstCell, CPointU lastCell,
                                 std::vector<CSel>* sels, const char16_t* param, uint32_t options,
                                 const char16_t* locale, CConvertCutLogs* logs)
{
    const uint32_t id = flags & 0xF000Fu;
    const bool cells = firstCell.y != -1;
    // The cell workers treat their items as lines whatever the caller passed.
    const CConvertRow* row = FindConvertRow(id);
    const bool multi = sels && !sels->empty() && !(row && IsCellKind(row->m_kind));
    long ignored = 0;
    long& count = changed ? *changed : ignored;
    // Every argument is checked before anything changes.
    if (const ov::HRESULT refused = CheckConversion(id, cells || multi); refused < 0)
        return refused;
    const int64_t lines = GetLineCount();
    if (start.y < 0 || start.y >= lines || end.y < start.y || end.y >= lines || start.x < 0 || end.x < 0 ||
        start.x > 0x7FFFFFFF || end.x > 0x7FFFFFFF)
        return E_CONVERT_INVALIDARG;
    // Selections the caller checked over this range, with their lines and lengths, for a
    // record the workers write: each worker finds its line and length as checked or fails.
    const bool checked = multi && m_pConvertKeep && m_pConvertKeep->count == int64_t(sels->size()) &&
                         m_pConvertKeep->checkedFirst == start.y && m_pConvertKeep->checkedLast == end.y;
    if (multi && !checked && !CheckSelections(*this, *sels, start.y, end.y))
        return E_CONVERT_INVALIDARG;
    if (const ov::HRESULT refused = CheckCellRange(*this, id, cells, firstCell, lastCell); refused < 0)
        return refused;
    // The locale, the code page and their refusals, as the look whether a line would change
    // makes them.
    CConvert1Setup setup;
    if (const ov::HRESULT refused = SetUpConvert1(m_nCodePage, flags, cells || multi, locale, setup); refused < 0)
        return refused;
    flags = setup.flags;
    const char16_t(&localeName)[ConvertLocaleUnits] = setup.locale;

    // The last line is done by the run unless a plain selection ends inside it.
    bool lastDone = cells || multi || end.x == 0;
    int32_t tracker = -1;
    int64_t rangeFirst = start.y;
    const int64_t rangeEnd = end.y + (cells || multi ? 1 : 0);
    const uint32_t codePage = setup.codePage;
    // A file read in place that changed since it was opened is refused before the first
    // line changes when the range reads it: a run of several pieces never stops half-applied
    // for it (without undo, the pieces before would keep their new text).
    if (const ov::HRESULT moved = CheckSourceUnchanged(*this); moved < 0 && RangeReadsSourceFile(*this, start.y, end.y + 1))
        return moved;
    CDateFormatOfRun dateFormat;
    if (id == 0x1000D)
        dateFormat.m_p = CreateSortDateFormat();
    ov::HRESULT status = 1;

    if (start.x != 0 && !cells && !multi) {
        int32_t stop = 0;
        if (end.y == start.y) {
            stop = int32_t(std::min<int64_t>(GetLineLength(start.y, true), end.x));
            lastDone = true;
        } else {
            stop = GetLineLength(start.y, true);
        }
        const ov::HRESULT first =
            ConvertPartOfLine(*this, start.y, int32_t(start.x), stop, flags, widths, codePage, param, options, localeName,
                              dateFormat.m_p);
        if (first < 0)
            return first;
        if (end.y == start.y)
            tracker = stop;
        if (first == 0)
            ++count;
        status = first;
        ++rangeFirst;
    }

    const int64_t work = multi ? int64_t(sels->size()) : rangeEnd - rangeFirst;
    if (work >= 1) {
        if (progress)
            progress->Start(ProgressEveryItems, work,
                            IsCellKind(row->m_kind) ? ProgressMessageCells : ProgressMessage, false);
        if (UsesTempFile()) {
            ReleasePendingLines();
            SetConvertCacheLimit(m_TempLineFile);
        }
        WarnIfMemoryLow();
        CThreadConvert1Data data;
        data.m_pFullHalf = widths;
        data.m_yRangeFirst = rangeFirst;
        data.m_nWholeFirst = rangeFirst;
        data.m_nFirst = rangeFirst;
        data.m_nEnd = rangeEnd;
        data.m_pProgress = progress;
        data.m_pszText = param;
        data.m_cchText = param ? int32_t(std::min<size_t>(std::char_traits<char16_t>::length(param), 0x7FFFFFFF)) : 0;
        data.m_pDateFormat = dateFormat.m_p;
        data.m_nLocaleId = dateFormat.m_p ? nullptr : data.m_szLocale;
        data.m_xFirstColumn = cells ? firstCell.x : 0;
        data.m_xLastColumn = cells ? lastCell.x : 0;
        data.m_nCodePage = codePage;
        data.m_nFlags = flags;
        data.m_nParam = options;
        data.m_bColumns = cells ? 1 : 0;
        data.m_bEveryLine = m_bConvertEveryLine ? 1 : 0;
        data.m_bUseArena = 1;
        data.m_pSels = multi ? sels : nullptr;
        data.m_pKeep = multi && m_pConvertKeep && m_pConvertKeep->count == int64_t(sels->size()) ? m_pConvertKeep
                                                                                                 : nullptr;
        // Notes of whole lines only where the run's lines are theirs (the lines from the
        // range's first on; a line past their end is not noted).
        data.m_pNotes = !multi && !cells && m_pConvertNotes && m_pConvertNotes->first == rangeFirst &&
                                m_pConvertNotes->end <= rangeEnd
                            ? m_pConvertNotes
                            : nullptr;
        if (data.m_pNotes)
            data.m_pNotes->taken = true;
        // The way back of noted lines rebuilds them in their own blocks: no block may go
        // while the run lasts.
        data.m_pCutLogs = cells && !ColumnsFileBacked(this) ? logs : nullptr;
        if (data.m_pCutLogs)
            data.m_bRecycleArena = 0;
        std::memcpy(data.m_szLocale, localeName, sizeof localeName);
        // A quoted cell holding a line break: the lines of its record have the record's cells.
        std::vector<CLineCells> openCells;
        if (const CSV* mode = cells ? GetSVFromMode(m_nCsvMode) : nullptr;
            mode && CsvKindOf(*mode) == ECsvKind::Quote && mode->m_bAllowNL && row && !IsCellKind(row->m_kind)) {
            ov::HRESULT found = 0;
            // Indentation goes in front of the cells of each record as it reads them (the
            // workers find where by the record's cells). A record that would read otherwise
            // afterwards (a quoted cell holding a line break no longer starting with its
            // quote, or a quote that blanks taken away let open a cell) refuses the run
            // before any line changes.
            // Known fault of the rule for records of one line, kept as the rule asks: there
            // the indentation also goes in front of the quote that opens a quoted cell, so
            // that a,"b,c" indented at its second cell reads as three cells afterwards (the
            // quotes become text). Only records over several lines are refused here (the
            // refusal is this editor's own, as cutting such a record into rows would lose
            // how it reads); whether one-line records should be refused too, or the
            // indentation go inside the quotes, is still to be decided.
            // The item sort sorts the span of the record's cells on the line holding its start
            // as well; a span running on past that line, or one whose sorted items would make
            // the record read otherwise, refuses the run before any line changes.
            const bool indents = row->m_kind == EConvertKind::Indent || row->m_kind == EConvertKind::Unindent;
            const bool sorts = row->m_kind == EConvertKind::SortSplit;
            bool keeps = true;
            ov::HRESULT sortRefusal = 0;
            CConvertParams spanParams;
            spanParams.m_pDoc = this;
            spanParams.m_nFlags = flags;
            if (indents)
                spanParams.ReadIndentSettings();
            if (sorts) {
                spanParams.SetParam(param);
                spanParams.m_nOptions = options;
                spanParams.m_pszLocale = localeName;
                spanParams.m_pDateFormat = dateFormat.m_p;
            }
            std::vector<CBeginEnd> recordCells;
            CSpanBuf recordOut;
            const bool skipHidden = IsFilterApplied() && !m_bConvertEveryLine;
            const std::function<void(const CRecordText&)> check = [&](const CRecordText& record) {
                if (indents)
                    keeps = keeps && IndentKeepsRecord(*this, *mode, spanParams, row->m_kind, record, firstCell.x,
                                                       lastCell.x, rangeFirst, rangeEnd, skipHidden, recordCells,
                                                       recordOut);
                else if (sortRefusal == 0)
                    sortRefusal = SortKeepsRecord(*this, *mode, spanParams, record, firstCell.x, lastCell.x,
                                                  rangeFirst, rangeEnd, skipHidden, recordCells, recordOut);
            };
            auto find = [&] {
                found = FindRecordCells(*this, *mode, rangeFirst, rangeEnd, progress, openCells,
                                        indents || sorts ? check : std::function<void(const CRecordText&)>());
            };
            if (!ov::CallCatchNoMemory(find))
                return ov::E_OUTOFMEMORY;
            if (found < 0)
                return found;
            if (!keeps)
                return E_INDENT_CHANGES_RECORD;
            if (sortRefusal < 0)
                return sortRefusal;
            data.m_pOpenCells = &openCells;
        }
        data.nForceSlots = m_nConvertSlotsForTest;
        data.nMinLinesForTest = m_nConvertMinItemsForTest;
        if (m_pConvertSeamForTest)
            m_pConvertSeamForTest(data);
        const ov::HRESULT run = DoParallelConvert1(data, &count, threads);
        if (!(run == 1 && status == 0))
            status = run;
        if (progress)
            progress->SetFraction(ProgressComplete);
    }

    // After a failed run the failure stands: converting the last line would report it as
    // success.
    if (!lastDone && status >= 0) {
        tracker = int32_t(end.x);
        const ov::HRESULT last =
            ConvertPartOfLine(*this, end.y, 0, tracker, flags, widths, codePage, param, options, localeName,
                              dateFormat.m_p);
        if (last == 0) {
            ++count;
            status = 0;
        } else if (last < 0) {
            status = last;
        }
    }
    if (status == 0) {
        if (multi)
            end.x = (*sels)[0].m_nEndPos;
        else if (tracker != -1)
            end.x = tracker;
    }
    return status;
}
