#pragma once
// The line kernel of a batch replace: one worker's walk over its selection ranges, its
// lines or the cells of a block on its lines, every match of the batch replaced, one undo
// record per replacement, the new line stored. One template; how a line is read and where
// its new text goes are the storage policy, the range mode only chooses the walk.

#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/find/find_multi.h"
#include "core/document/find/replace_string.h"
#include "core/document/read/thread_buf.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/store_line.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/multi/replace_multi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

/// Where a worker's lines come from and where their new texts go: file-backed in code page
/// 65537, 65538 or 65540 (read through `GetTextPtrCtx`), file-backed in any other code page
/// (decoded through `GetStrPtrBufCtx`), or held in memory (read in place, written by the
/// kernel into the worker's text heap); the storages of the batch find.
using EReplaceStorage = EFindStorage;

/// A worker's lines whose replacements bring a line break: their replacements (positions of
/// the line as it was, the texts kept in `texts`) and how many they are. The line itself is
/// left as it was; the driver applies the list.
struct CBatchCollect {
    std::vector<CReplaceInfo> infos;
    std::deque<std::u16string> texts;
};

/// What one worker walks.
enum class EReplaceRange : uint8_t { Selection, Lines, Cells };

/// Statuses of the kernels beyond the document's.
inline constexpr ov::HRESULT E_REPLACE_MULTI_BUILD = static_cast<ov::HRESULT>(0x80004005u);

namespace ov::replace_multi {

/// The longest line a kernel writes: a longer result fails the worker with 0x8007000E and
/// leaves that line as it was (a record of the line store holds at most this).
int64_t MostLineUnits(const CDocCore* doc);

/// The scanner of a cell block for a separated-values mode: escaped, plain, or quote-aware
/// for a one-unit or a longer separator.
using PFN_COLUMN_RANGE = int32_t (*)(const CSV*, const char16_t*, int32_t, int32_t, int32_t, int32_t*, bool);
inline PFN_COLUMN_RANGE ColumnScanner(const CSV& mode)
{
    if (mode.m_bEscape)
        return &CsvColumnRangeEscaped;
    if (!mode.m_bAllowDelimiter)
        return &CsvColumnRange;
    return mode.m_nDelimiterLen == 1 ? &GetColumnRangeQuotedChar : &GetColumnRangeQuotedStr;
}

/// A growing output buffer that keeps its contents.
struct COutLine {
    CLineBuf buf;
    int64_t n = 0;
    void Reserve(int64_t need)
    {
        if (need + 32 <= buf.m_n)
            return;
        if (need > int64_t(0x7FFFFE00))
            ov::RaiseBadSize();
        CLineBuf grown;
        grown.GetBuf(int(std::min<int64_t>(need + 256, 0x7FFFFE00)));
        if (n)
            std::memcpy(grown.m_p, buf.m_p, size_t(n) * sizeof(char16_t));
        std::swap(grown.m_p, buf.m_p);
        std::swap(grown.m_n, buf.m_n);
    }
    void Append(const char16_t* p, int64_t count)
    {
        if (count <= 0)
            return;
        Reserve(n + count);
        std::memcpy(buf.m_p + n, p, size_t(count) * sizeof(char16_t));
        n += count;
    }
};

/// The worker's state over its walk: buffers, the compiled items, the templates.
struct CKernelState {
    CLineBuf lineBuf;
    CLineBuf lowerBuf;
    COutLine out;
    std::u16string built;
    std::u16string matched;
    /// A line rewritten by some of its selection ranges, before the next.
    std::u16string work;
    std::vector<std::u16string> regexTemplates;
    std::vector<std::u16string> rangeTemplates;
    int64_t stores = 0;
    /// The replacements of the line being rewritten: where the match stood in the line as
    /// it was, and where its replacement stands in the new text.
    struct CPending {
        int32_t oldAt;
        int32_t matchLen;
        int64_t newAt;
        int64_t replLen;
    };
    std::vector<CPending> pending;
    /// A replacement of the line holds a line break.
    bool lineBreaks = false;
    /// The selection records of the line as they were (a collected line keeps them).
    std::vector<CSel> savedSels;
};

/// Whether a replacement of n units holds a line break (CR or LF).
inline bool HoldsBreak(const char16_t* repl, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (repl[i] == u'\r' || repl[i] == u'\n')
            return true;
    return false;
}

/// A line whose replacements bring a line break is collected instead of stored: each of its
/// replacements (the text read from the new line text) goes to the worker's list, the line
/// and its undo records are left as they were. True when the line was collected.
inline bool CollectLine(CFindMultiData& data, CThreadUniqueData& worker, CKernelState& st, int64_t line,
                        const char16_t* newText)
{
    if (!st.lineBreaks || !data.m_pCollect)
        return false;
    CBatchCollect& collect = data.m_pCollect[worker.m_nThread];
    const size_t infos = collect.infos.size(), texts = collect.texts.size();
    try {
        collect.infos.reserve(infos + st.pending.size());
        for (const CKernelState::CPending& p : st.pending) {
            collect.texts.emplace_back(newText + p.newAt, size_t(p.replLen));
            CReplaceInfo info;
            info.m_pText = collect.texts.back().c_str();
            info.m_ptStart = CPointU{p.oldAt, line};
            info.m_ptEnd = CPointU{int64_t(p.oldAt) + p.matchLen, line};
            info.m_nLength = int32_t(p.replLen);
            collect.infos.push_back(info);
        }
    } catch (const std::bad_alloc&) {
        // The line's own entries go with it (the raise ends the worker).
        collect.infos.resize(infos);
        collect.texts.resize(texts);
        throw;
    }
    if (worker.m_History.Size() > worker.m_nHistoryMark)
        worker.m_History.Truncate(worker.m_nHistoryMark);
    return true;
}

inline void Templates(const std::vector<CReplaceItem>* items, std::vector<std::u16string>& out)
{
    if (!items)
        return;
    out.reserve(items->size());
    for (const CReplaceItem& item : *items)
        out.emplace_back(item.m_pszReplace && item.m_nReplace > 0 ? item.m_pszReplace : u"",
                         size_t(std::max(item.m_nReplace, 0)));
}

inline int32_t CodePointUnits(const char16_t* text, int32_t n, int32_t at)
{
    if (at + 1 < n && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
        return 2;
    return 1;
}

/// Takes back the undo records of the line being rewritten and stops every worker.
inline ov::HRESULT FailLine(CFindMultiData& data, CThreadUniqueData& worker, ov::HRESULT status)
{
    if (worker.m_History.Size() > worker.m_nHistoryMark)
        worker.m_History.Truncate(worker.m_nHistoryMark);
    data.m_bStop.store(1, std::memory_order_relaxed);
    return status;
}

/// One range [s, s + n) of a line of length units: every match replaced, the whole new
/// line built in st.out, one undo record a replacement appended. The replacements (0: the
/// line untouched), or a negative status when the worker failed (its records of the line
/// taken back, m_bStop set). newEnd gets the end of the rebuilt range.
template <bool TLower>
int64_t ReplaceRange(CDocCore* doc, CFindMultiData& data, CThreadUniqueData& worker, CKernelState& st,
                     int revision, int64_t line, const char16_t* text, int32_t length, int32_t s, int32_t n,
                     int32_t& newEnd)
{
    const std::vector<CReplaceSimple>* lists = data.m_pLists;
    const int32_t shortest = MinReplaceItemLength(lists);
    const int32_t longest = MaxMultiItemLength(lists);
    const bool items = (worker.m_pRegexes && !worker.m_pRegexes->empty()) ||
                       (worker.m_pNumRanges && !worker.m_pNumRanges->empty());
    const char16_t* t = text + s;
    const char16_t* lower = t;
    if constexpr (TLower) {
        if (st.lowerBuf.m_n < int64_t(n) + 64)
            st.lowerBuf.GetBuf(int(std::min<int64_t>(int64_t(n) + 64, 0x7FFFFE00)));
        MakeLowerFast(t, st.lowerBuf.m_p, n);
        lower = st.lowerBuf.m_p;
    }
    const bool records = data.m_bRecordUndo && !doc->m_bDiscardUndo.load(std::memory_order_relaxed);
    // Plain items alone: the quick test of the batch find tells where the first match can
    // begin, and most lines have none.
    int32_t from = 0;
    if (!items && data.m_pSkip && data.m_pPlainFindLists) {
        CFindMultiPair first;
        if (FindMultiNextSkip(0, t, TLower ? lower : nullptr, n, data.m_pPlainFindLists, first, shortest,
                              *data.m_pSkip) != 0)
            return 0;
        from = first.m_nCol;
    }
    const int64_t most = MostLineUnits(doc);
    COutLine& out = st.out;
    out.n = 0;
    out.Append(text, s);
    int64_t replaced = 0;
    int32_t p = 0;
    CMultiMatchPos pos;
    CFindMultiSide side;
    while (p <= n) {
        const int status = items ? ReplaceMultiNextRegexAt(p, t, lower, n, lists, pos, shortest, worker.m_pRegexes,
                                                           side, worker.m_pNumRanges)
                                 : ReplaceMultiNextAt(std::max(p, from), t, lower, n, lists, pos, shortest, longest);
        if (status == 1)
            break;
        const int32_t m = pos.m_nPos;
        int32_t matchLen = 0;
        const char16_t* repl = nullptr;
        int64_t replLen = 0;
        if (status == 0 && pos.m_pItem) {
            matchLen = pos.m_pItem->m_nFind;
            repl = pos.m_pItem->m_pszReplace;
            replLen = pos.m_pItem->m_nReplace;
        } else if (status == FindMultiRegexHit || status == FindMultiNumRangeHit) {
            matchLen = side.m_nLen;
            const bool regex = status == FindMultiRegexHit;
            st.matched.assign(t + m, size_t(matchLen));
            const std::u16string& templ = regex ? st.regexTemplates[size_t(side.m_nItem)]
                                                : st.rangeTemplates[size_t(side.m_nItem)];
            const CRegex* compiled = regex ? (*worker.m_pRegexes)[size_t(side.m_nItem)] : nullptr;
            st.built.clear();
            const bool fails = data.m_pfnBuildFails && data.m_pfnBuildFails(line);
            if (fails || !MakeRegexReplaceString(doc, st.built, compiled, templ.c_str(), false, st.matched.c_str(),
                                                 s + m, line, true, nullptr, -1))
                return FailLine(data, worker, E_REPLACE_MULTI_BUILD);
            // The builder's own length: a NUL inside the replacement is text.
            repl = st.built.data();
            replLen = int64_t(st.built.size());
        } else {
            // A matcher that cannot serve the items fails the worker, never "no match".
            return FailLine(data, worker, status < 0 ? static_cast<ov::HRESULT>(status) : ov::E_FAIL);
        }
        // A line the store cannot hold fails before it is built any further.
        if (out.n + (m - p) + replLen + 2 > most)
            return FailLine(data, worker, ov::E_OUTOFMEMORY);
        // A line break goes in as Replace All puts it (the line is collected), or is refused
        // before the line is stored.
        const bool breaks = repl && HoldsBreak(repl, replLen);
        if (breaks && data.m_nRefuseBreaks != 0)
            return FailLine(data, worker, data.m_nRefuseBreaks);
        st.lineBreaks = st.lineBreaks || breaks;
        out.Append(t + p, m - p);
        const int64_t at = out.n;
        out.Append(repl, replLen);
        st.pending.push_back(CKernelState::CPending{s + m, matchLen, at, replLen});
        if (records)
            AppendReplaceRecord(doc, &worker.m_History, CPointU{at, line}, CPointU{at + replLen, line}, t + m,
                                size_t(matchLen), revision);
        ++replaced;
        if (matchLen == 0) {
            // After an empty match the next search starts one code point further, the
            // unit or pair passed over kept as it was.
            if (m >= n) {
                p = n;
                break;
            }
            const int32_t step = CodePointUnits(t, n, m);
            out.Append(t + m, step);
            p = m + step;
        } else {
            p = m + matchLen;
        }
    }
    if (!replaced)
        return 0;
    if (p < n)
        out.Append(t + p, n - p);
    const int64_t rangeEnd = out.n;
    out.Append(text + s + n, int64_t(length) - s - n);
    if (out.n > most || rangeEnd > INT32_MAX)
        return FailLine(data, worker, ov::E_OUTOFMEMORY);
    newEnd = int32_t(rangeEnd);
    return replaced;
}

/// Stores the new text of a line (n units): into the worker's text heap for lines held in
/// memory, through the line store for file-backed ones. 0, or a negative status with the
/// line untouched, its records taken back and m_bStop set.
template <EReplaceStorage TStorage>
ov::HRESULT StoreLine(CDocCore* doc, CFindMultiData& data, CThreadUniqueData& worker, CKernelState& st,
                      CStrLine* rec, int64_t line, const char16_t* text, int64_t n, int64_t replaced)
{
    if (data.m_pfnNoMemoryAt && data.m_pfnNoMemoryAt(worker.m_nThread, st.stores))
        ov::RaiseNoMemory();
    ++st.stores;
    if (data.m_pfnStoreFails && data.m_pfnStoreFails(line))
        return FailLine(data, worker, ov::E_FAIL);
    if constexpr (TStorage == EReplaceStorage::Mem) {
        if (!StoreMemoryLine(doc, rec, text, n, worker.pHeap))
            return FailLine(data, worker, ov::E_OUTOFMEMORY);
    } else {
        CThreadBuf* ctx = worker.pThreadContext;
        if (!ctx)
            return FailLine(data, worker, ov::E_FAIL);
        ctx->m_nLine = line;
        const ov::HRESULT stored = rec->StoreTextInLineFile(doc, text, int32_t(n), *ctx);
        if (ov::Failed(stored))
            return FailLine(data, worker, stored);
    }
    worker.m_nReplaced += replaced;
    worker.m_nHistoryMark = worker.m_History.Size();
    return 0;
}

}  // namespace ov::replace_multi

/// One worker's kernel: walks its share (its selection records from the last to the first,
/// lines m_nFirstLine + j in stride m_nThreads, or the cells of the block on those lines),
/// skips lines the filter hides when asked, lower-cases the searched range when an
/// ignore-case list has items. 0 when the last range it searched was stored, 1 otherwise,
/// a negative status when it failed (m_bStop then set). Worker 0 writes m_nProgressLine.
template <EReplaceStorage TStorage, bool TSkipHidden, bool TLower, EReplaceRange TRange>
ov::HRESULT ReplaceMultiLines(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker)
{
    using namespace ov::replace_multi;
    CKernelState st;
    Templates(data->m_pReplaceRegexItems, st.regexTemplates);
    Templates(data->m_pNumRangeItems, st.rangeTemplates);
    const CSV* mode = nullptr;
    PFN_COLUMN_RANGE scanner = nullptr;
    if constexpr (TRange == EReplaceRange::Cells) {
        mode = doc->m_nCsvMode ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
        if (!mode)
            return 1;  // no separated-values mode: no cells, every line as it was
        scanner = ColumnScanner(*mode);
    }
    if constexpr (TStorage != EReplaceStorage::Mem) {
        const int64_t reserve = std::min<int64_t>(std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine) + 96,
                                                  0x7FFFFE00);
        st.lineBuf.GetBuf(int(reserve));
    }
    CThreadBuf* const ctx = worker->pThreadContext;
    const int32_t k = worker->m_nThread;
    const int64_t stride = std::max<int32_t>(data->m_nThreads, 1);
    ov::HRESULT result = 1;
    // Reads a line: false (the worker failed) when it cannot be read.
    auto read = [&](CStrLine* rec, int64_t line, const char16_t*& text, int32_t& length) {
        if (ReadMultiLine<TStorage>(doc, *data, rec, line, st.lineBuf, ctx, text, length))
            return true;
        data->m_bStop.store(1, std::memory_order_relaxed);
        result = E_MULTI_READ_FAULT;
        return false;
    };
    auto revisionOf = [&](const CStrLine* rec) {
        return int((rec->m_wFlags & LineFlag::Changed) ? RevisionModified : doc->m_nRevision);
    };
    if constexpr (TRange == EReplaceRange::Selection) {
        // The records of one line lie together (the last first): the line is read once,
        // its ranges rewritten from the rightmost, and stored once.
        CSel* sel = worker->m_pSelEnd;
        while (sel != worker->m_pSelBegin && !data->m_bStop.load(std::memory_order_relaxed)) {
            const int64_t line = (sel - 1)->m_nStartLine;
            CSel* low = sel - 1;
            while (low != worker->m_pSelBegin && (low - 1)->m_nStartLine == line)
                --low;
            CStrLine* rec = doc->RecordAt(line);
            bool goOn = true;
            if (!(TSkipHidden && (rec->m_byFlags & LINE_HIDDEN))) {
                const char16_t* text = u"";
                int32_t length = 0;
                goOn = read(rec, line, text, length);
                worker->m_nHistoryMark = worker->m_History.Size();
                st.pending.clear();
                st.lineBreaks = false;
                st.savedSels.assign(low, sel);
                const int revision = goOn ? revisionOf(rec) : 0;
                int64_t replaced = 0;
                for (CSel* r = sel; goOn && r != low;) {
                    --r;
                    const int32_t s = std::clamp(r->m_nStartPos, 0, length);
                    const int32_t n = std::clamp(r->m_nEndPos, 0, length) - s;
                    if (n <= 0)
                        continue;
                    int32_t newEnd = 0;
                    const size_t right = st.pending.size();
                    const int64_t got =
                        ReplaceRange<TLower>(doc, *data, *worker, st, revision, line, text, length, s, n, newEnd);
                    if (got < 0) {
                        result = static_cast<ov::HRESULT>(got);
                        goOn = false;
                        break;
                    }
                    if (got == 0)
                        continue;
                    replaced += got;
                    // The ranges right of this one, rewritten before it, move by the
                    // length this one gained or lost.
                    const int32_t delta = newEnd - (s + n);
                    for (size_t q = 0; q < right; ++q)
                        st.pending[q].newAt += delta;
                    r->m_nEndPos = newEnd;
                    r->m_nCaretPos = newEnd;
                    if (delta != 0)
                        for (CSel* q = r + 1; q != sel; ++q) {
                            q->m_nStartPos += delta;
                            q->m_nEndPos += delta;
                            q->m_nCaretPos += delta;
                        }
                    st.work.assign(st.out.buf.m_p, size_t(st.out.n));
                    text = st.work.data();
                    length = int32_t(st.work.size());
                }
                if (goOn && replaced && CollectLine(*data, *worker, st, line, text)) {
                    // The selections of the line stay as they were: the driver moves them.
                    std::copy(st.savedSels.begin(), st.savedSels.end(), low);
                    result = 0;
                } else if (goOn && replaced) {
                    result = StoreLine<TStorage>(doc, *data, *worker, st, rec, line, text, length, replaced);
                    goOn = result >= 0;
                } else if (goOn) {
                    result = 1;
                }
            }
            sel = low;
            if (k == 0)
                data->m_nProgressLine.store(line, std::memory_order_relaxed);
            if (data->m_pfnRangeDone)
                data->m_pfnRangeDone(*data, k, line);
            if (!goOn)
                break;
        }
    } else {
        for (int64_t line = data->m_nFirstLine + k; line < data->m_nEndLine; line += stride) {
            CStrLine* rec = doc->RecordAt(line);
            bool goOn = true;
            if (!(TSkipHidden && (rec->m_byFlags & LINE_HIDDEN))) {
                const char16_t* text = u"";
                int32_t length = 0;
                goOn = read(rec, line, text, length);
                int32_t s = 0, n = length;
                if constexpr (TRange == EReplaceRange::Cells) {
                    int32_t spanLen = 0;
                    const int32_t start = goOn ? scanner(mode, text, length, int32_t(data->m_ptCellFirst.x),
                                                         int32_t(data->m_ptCellLast.x), &spanLen, false)
                                               : -1;
                    s = start < 0 ? 0 : std::min(start, length);
                    n = start < 0 ? 0 : std::clamp(spanLen, 0, length - s);
                }
                if (goOn && n > 0) {
                    worker->m_nHistoryMark = worker->m_History.Size();
                    st.pending.clear();
                    st.lineBreaks = false;
                    int32_t newEnd = 0;
                    const int64_t got = ReplaceRange<TLower>(doc, *data, *worker, st, revisionOf(rec), line, text,
                                                             length, s, n, newEnd);
                    if (got < 0) {
                        result = static_cast<ov::HRESULT>(got);
                        goOn = false;
                    } else if (got > 0 && CollectLine(*data, *worker, st, line, st.out.buf.m_p)) {
                        result = 0;
                    } else if (got > 0) {
                        result = StoreLine<TStorage>(doc, *data, *worker, st, rec, line, st.out.buf.m_p, st.out.n,
                                                     got);
                        goOn = result >= 0;
                    } else {
                        result = 1;
                    }
                }
            }
            if (k == 0)
                data->m_nProgressLine.store(line + stride, std::memory_order_relaxed);
            if (data->m_pfnRangeDone)
                data->m_pfnRangeDone(*data, k, line);
            if (!goOn || data->m_bStop.load(std::memory_order_relaxed))
                break;
        }
    }
    return result;
}

using PFN_REPLACE_MULTI = ov::HRESULT (*)(CDocCore*, CFindMultiData*, CThreadUniqueData*);

/// The picker of one storage and hidden-line handling: the instance with a lower-cased
/// copy when list 1 or 3 has items, and the range mode of the record (selection array,
/// cell block, whole lines).
template <EReplaceStorage TStorage, bool TSkipHidden>
ov::HRESULT ReplaceMultiPick(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker);

/// The picker for a document: its storage, and whether lines hidden by a filter in force
/// are skipped.
PFN_REPLACE_MULTI SelectReplaceMultiPick(CDocCore* doc);
/// The instance a picker runs for a document and a record (tests check the table).
PFN_REPLACE_MULTI SelectReplaceMultiLines(CDocCore* doc, const CFindMultiData& data);
