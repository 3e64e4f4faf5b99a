// The hashing workers of the duplicate and unique passes, run over the walk of the duplicate
// passes: every item's key text (the line, the selection's part, or the joined key columns)
// read in its storage and hashed by the key rules of hash_lines.h, one record per item.
//
//   HashLinesDispatch<Storage>   picks the worker of a document's storage
//   HashLineRange<Storage,Reader>   whole lines hashed exactly, by line (also their stored
//                                   bytes, for the raw readers of byte-encoded files)
//   HashKeyRange<Storage,Items,Case,Key,Reader>   every other worker

#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/key_pass_impl.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace ov::dedup {

using ov::sortkey::EStorage;

/// How a worker reaches a line: in memory (Mem), through the mapped view or the block
/// reader (its text), or its stored bytes through the view or the reader (byte files).
enum class EHashReader { Mem, Mapped, Read, RawMapped, RawRead };
/// A line range (one record a line) or the selections of a multi-selection.
enum class EHashItems { Range, Sel };
enum class EHashCase { Case, NoCase };
/// The whole line (or its selected part), or the joined key columns.
enum class EHashKey { Line, Columns };

namespace {

using CHashSlot = CThreadUniqueDataDD<HASH_INFO256>;

/// The text of a line record; false when stored text could not be read (never an empty
/// line in its place).
template <EStorage TStorage, EHashReader TReader>
bool ReadItemLine(CDocCore* doc, const CStrLine* rec, CHashSlot* slot, const char16_t*& p, int32_t& n)
{
    p = u"";
    n = 0;
    if (rec->m_pText) {
        p = rec->m_pText->Text();
        n = rec->m_pText->m_nLen;
        return true;
    }
    if constexpr (TStorage == EStorage::Mem) {
        return rec->m_cbStored == 0;
    } else {
        CStrPtrT<char16_t> out;
        constexpr bool mapped = TReader == EHashReader::Mapped || TReader == EHashReader::RawMapped;
        if constexpr (TStorage == EStorage::Wide) {
            if (mapped)
                rec->GetTextPtrCtx2(doc, out, slot->m_bufLine, slot->pThreadContext);
            else
                rec->GetTextPtrCtx(doc, out, slot->m_bufLine, slot->pThreadContext);
        } else {
            if (mapped)
                rec->GetStrPtrBufCtx2(doc, out, slot->m_bufLine, slot->pThreadContext);
            else
                rec->GetStrPtrBufCtx(doc, out, slot->m_bufLine, slot->pThreadContext);
        }
        if (!out.m_p)
            return rec->m_cbStored == 0;
        p = out.m_p;
        n = out.m_nLen;
        return true;
    }
}

/// The seams of one item: a read that fails, or no memory in its worker.
ov::HRESULT ItemSeams(const CThreadDataDD* data, int64_t item)
{
    const CSortKeySeams* seams = data->m_pKeySeams;
    if (!seams)
        return 0;
    if (item == seams->nNoMemoryItem)
        ov::RaiseNoMemory();
    if (item == seams->nHoldItem)
        for (int waited = 0; !data->Aborted() && waited < 30000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return item == seams->nUnreadableItem ? E_KEY_READ_FAULT : 0;
}

/// The record of an item: line - m_nStart for lines, the item itself for selections.
template <EHashItems TItems>
HASH_INFO256& RecordOf(CThreadDataDD* data, int64_t item)
{
    return data->m_pHash[TItems == EHashItems::Sel ? item : item - data->m_nStart];
}

/// Walks the worker's first block and its claims; body(item, rec) hashes one item and
/// answers its status. With the pass's block step, every run of at most `HashHookItems`
/// lines of a range hashed is handed to it (selection items never are). A failure (of an
/// item or of the step) stops the other workers and is returned; so is a cancel seen after
/// a record.
template <EHashItems TItems, class TBody>
int32_t WalkBlocks(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot, TBody&& body)
{
    // The step is for line ranges only: two selections on one line can lie in two workers'
    // blocks, so a pass over selections never calls it.
    const CHashBlockHook* hook = TItems == EHashItems::Range ? data->m_pBlockHook : nullptr;
    // The line records of the items hashed since the last step.
    CStrLine* lines[HashHookItems];
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        // Lines are walked chunk by chunk through the record array's cursor (no division
        // per line); selections look their line up.
        CStrLineArray::CIterator it;
        if constexpr (TItems == EHashItems::Range)
            it.Init(doc->m_aLines, first, end, 1, first, true);
        int64_t stepFirst = first;
        for (int64_t item = first; item < end; ++item) {
            const CSel* sel = nullptr;
            CStrLine* rec = nullptr;
            if constexpr (TItems == EHashItems::Sel) {
                const std::vector<CSel>& sels = *data->m_pSels;
                sel = &sels[sels.size() - 1 - size_t(item)];
                rec = doc->RecordAt(sel->m_nStartLine);
            } else if (it.m_pCur) {
                rec = reinterpret_cast<CStrLine*>(it.m_pCur);
                it.Next();
            } else {
                rec = doc->RecordAt(item);
            }
            ov::HRESULT hr = body(item, sel, rec);
            if (hook && hr >= 0) {
                lines[item - stepFirst] = rec;
                if (item + 1 - stepFirst == HashHookItems || item + 1 == end) {
                    hr = hook->pfnStep(hook->pContext, &RecordOf<TItems>(data, stepFirst), stepFirst,
                                       item + 1 - stepFirst, lines);
                    stepFirst = item + 1;
                }
            }
            if (hr < 0) {
                data->m_bStop.store(true, std::memory_order_relaxed);
                return hr;
            }
            if (data->Aborted())
                return 0;
        }
    } while (ClaimNextBlock(*data, first, end));
    return 0;
}

}  // namespace

/// Whole lines of a range, exactly as they are: the hash of each line's text (or, for the
/// raw readers, of its stored bytes while it still lies in the source file) and its line.
template <EStorage TStorage, EHashReader TReader>
int32_t HashLineRange(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot)
{
    return WalkBlocks<EHashItems::Range>(doc, data, slot, [&](int64_t item, const CSel*, const CStrLine* rec) {
        HASH_INFO256& record = RecordOf<EHashItems::Range>(data, item);
        record.line = item;
        // Cleared so that a reused array cannot carry a skip of an earlier pass.
        record.skip = 0;
        if (const ov::HRESULT seam = ItemSeams(data, item); seam < 0)
            return seam;
        if constexpr (TReader == EHashReader::RawMapped || TReader == EHashReader::RawRead) {
            if (!rec->m_pText && rec->InSourceFile())
                return HashSourceBytes(doc, rec, TReader == EHashReader::RawMapped && data->bMappedView,
                                       slot->pThreadContext, slot->m_aRawCopy, record.w);
        }
        const char16_t* p = nullptr;
        int32_t n = 0;
        if (!ReadItemLine<TStorage, TReader>(doc, rec, slot, p, n))
            return E_KEY_READ_FAULT;
        HashKeyUnits(p, size_t(n), record.w);
        return ov::HRESULT(0);
    });
}

/// Every other worker: the key text of each item by the rules (the line or the joined key
/// columns; the selected part for selections; lower-cased for NoCase), its hash, skip byte
/// and line. keepEmptyCells and ignoreEmptyLines override the rules' own.
template <EStorage TStorage, EHashItems TItems, EHashCase TCase, EHashKey TKey, EHashReader TReader>
int32_t HashKeyRange(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot, int keepEmptyCells, int ignoreEmptyLines)
{
    CHashKeyRules rules = *data->m_pHashRules;
    rules.keepEmptyCells = keepEmptyCells != 0;
    rules.ignoreEmptyLines = ignoreEmptyLines != 0;
    const CSV* mode = nullptr;
    if constexpr (TKey == EHashKey::Columns) {
        mode = GetSVFromMode(rules.csvMode);
        if (!mode)
            return static_cast<int32_t>(0x80004005u);
    }
    // Computed once for the whole call.
    uint64_t empty[4];
    EmptyKeyHash(empty);
    bool hashed = false;
    const int32_t status =
        WalkBlocks<TItems>(doc, data, slot, [&](int64_t item, const CSel* sel, const CStrLine* rec) {
            HASH_INFO256& record = RecordOf<TItems>(data, item);
            record.line = sel ? sel->m_nStartLine : item;
            if (const ov::HRESULT seam = ItemSeams(data, item); seam < 0)
                return seam;
            const char16_t* p = nullptr;
            int32_t n = 0;
            if (!ReadItemLine<TStorage, TReader>(doc, rec, slot, p, n))
                return E_KEY_READ_FAULT;
            const int32_t part[2] = {sel ? sel->m_nStartPos : 0, sel ? sel->m_nEndPos : 0};
            HashItemKeyOf<TCase == EHashCase::NoCase, TKey == EHashKey::Columns>(
                p, n, TItems == EHashItems::Sel ? part : nullptr, rules, mode, empty, slot->m_aScratch, record,
                &hashed);
            return ov::HRESULT(0);
        });
    if (hashed)
        data->m_bHashedText.store(true, std::memory_order_relaxed);
    return status;
}

namespace {

/// The HashKeyRange worker of the walk's items, with the case and key fixed.
template <EStorage TStorage, EHashCase TCase, EHashKey TKey, EHashReader TReader>
int32_t HashKeyItems(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot, int keepEmptyCells, int ignoreEmptyLines)
{
    if (data->SelItems())
        return HashKeyRange<TStorage, EHashItems::Sel, TCase, TKey, TReader>(doc, data, slot, keepEmptyCells,
                                                                             ignoreEmptyLines);
    return HashKeyRange<TStorage, EHashItems::Range, TCase, TKey, TReader>(doc, data, slot, keepEmptyCells,
                                                                           ignoreEmptyLines);
}

/// The choice of worker for one reader.
template <EStorage TStorage, EHashReader TReader>
int32_t HashLinesFor(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot)
{
    const CHashKeyRules& rules = *data->m_pHashRules;
    if (rules.WholeLine()) {
        const int ignore = rules.ignoreEmptyLines ? 1 : 0;
        if (rules.lower)
            return HashKeyItems<TStorage, EHashCase::NoCase, EHashKey::Line, TReader>(doc, data, slot, ignore, ignore);
        // Include-all needs no worker of its own: HashLineRange writes a skip byte of 0 too.
        if (data->SelItems() || rules.ignoreEmptyLines)
            return HashKeyItems<TStorage, EHashCase::Case, EHashKey::Line, TReader>(doc, data, slot, ignore, ignore);
        if constexpr (TStorage == EStorage::Byte) {
            if (data->m_bHashFileBytes)
                return TReader == EHashReader::Mapped
                           ? HashLineRange<TStorage, EHashReader::RawMapped>(doc, data, slot)
                           : HashLineRange<TStorage, EHashReader::RawRead>(doc, data, slot);
        }
        return HashLineRange<TStorage, TReader>(doc, data, slot);
    }
    const int keep = rules.keepEmptyCells ? 1 : 0, ignore = rules.ignoreEmptyLines ? 1 : 0;
    if (rules.lower)
        return HashKeyItems<TStorage, EHashCase::NoCase, EHashKey::Columns, TReader>(doc, data, slot, keep, ignore);
    return HashKeyItems<TStorage, EHashCase::Case, EHashKey::Columns, TReader>(doc, data, slot, keep, ignore);
}

}  // namespace

/// The entry of one storage: the reader by the walk's mapped-view flag (memory documents
/// have none), then the worker by the key rules and the walk.
template <EStorage TStorage>
int32_t HashLinesDispatch(CDocCore* doc, CThreadDataDD* data, CHashSlot* slot)
{
    if constexpr (TStorage == EStorage::Mem)
        return HashLinesFor<TStorage, EHashReader::Mem>(doc, data, slot);
    else if (data->bMappedView)
        return HashLinesFor<TStorage, EHashReader::Mapped>(doc, data, slot);
    else
        return HashLinesFor<TStorage, EHashReader::Read>(doc, data, slot);
}

}  // namespace ov::dedup

bool MayHashFileBytes(const CDocCore* doc)
{
    const uint32_t cp = doc->m_nFileCodePage, docCp = doc->m_nCodePage;
    return doc->m_bFileOrderIntact && doc->ReadsLinesInPlace() && doc->m_File.IsOpen() && cp != 65537 &&
           cp != 65538 && cp != 65540 && ((docCp >= 4 && docCp <= 65001) || docCp == 65539 || docCp == 65540);
}

ov::HRESULT HashSourceBytes(CDocCore* doc, const CStrLine* rec, bool inView, CThreadBuf* context,
                            std::vector<char>& copy, uint64_t out[4])
{
    const uint64_t n = rec->m_cbStored;
    auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    unsigned char digest[32];
    if (n == 0) {
        sha(reinterpret_cast<const unsigned char*>(""), 0, digest);
        std::memcpy(out, digest, 32);
        return 0;
    }
    CMyFile& file = doc->m_File;
    const uint64_t pos = rec->GetStoredPos();
    const char* bytes = nullptr;
    if (inView && file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd)
        bytes = file.m_pViewData + (pos - file.m_nDataStart);
    CReadWindow& window = context ? context->m_window : file.m_window;
    if (!bytes)
        bytes = file.MapRange(pos, n, doc->m_bSortedSinceSave, window);
    if (!bytes) {
        if (n <= file.BlockBytes())
            return E_KEY_READ_FAULT;
        copy.resize(size_t(n));
        if (!file.ReadRange(copy.data(), pos, n, doc->m_bSortedSinceSave, window))
            return E_KEY_READ_FAULT;
        bytes = copy.data();
    }
    sha(reinterpret_cast<const unsigned char*>(bytes), unsigned(n), digest);
    std::memcpy(out, digest, 32);
    return 0;
}

ov::HRESULT CThreadUniqueDataDD<HASH_INFO256>::Initialize(CDocCore* doc, CThreadDataDD* /*data*/)
{
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace()) {
        pThreadContext = new CThreadBuf(doc, false, false);
        const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        m_bufLine.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    return 0;
}

int32_t HashLinesOfSlot(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataDD<HASH_INFO256>* slot)
{
    using ov::sortkey::EStorage;
    switch (ov::sortkey::StorageOf(doc)) {
    case EStorage::Mem: return ov::dedup::HashLinesDispatch<EStorage::Mem>(doc, data, slot);
    case EStorage::Wide: return ov::dedup::HashLinesDispatch<EStorage::Wide>(doc, data, slot);
    case EStorage::Byte: return ov::dedup::HashLinesDispatch<EStorage::Byte>(doc, data, slot);
    }
    return 1;
}

int32_t CDocCore::ThreadDeleteDuplicate1(CThreadDataDD* data, CThreadUniqueDataDD<HASH_INFO256>* slot)
{
    int32_t status = 1;
    auto run = [&] { status = HashLinesOfSlot(this, data, slot); };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        return static_cast<int32_t>(0x8007000Eu);
    }
    return status;
}

ov::HRESULT HashLinesPass(CDocCore* doc, HASH_INFO256* records, CDocProgress* progress, const CHashKeyRules& rules,
                          int64_t first, int64_t end, const std::vector<CSel>* sels, bool rawBytes, int32_t* parts,
                          const CSortKeySeams* seams)
{
    if (doc->IsReading())
        return E_PASS_ABORTED;
    if (sels) {
        const ov::HRESULT fit = CheckKeySelections(*sels, first, end);
        if (fit < 0)
            return fit;
    }
    if (!rules.WholeLine() && !GetSVFromMode(rules.csvMode))
        return E_KEY_PASS_FAIL;
    CThreadDataDD data;
    data.m_pProgress = progress;
    data.m_nFirst = data.m_nStart = first;
    data.m_nEnd = end;
    // Progress counts lines, or selections from the top.
    data.m_nWholeFirst = sels ? 0 : first;
    data.m_pSels = sels;
    data.m_pHash = records;
    data.m_pHashRules = &rules;
    data.m_pKeySeams = seams;
    data.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
    // The stored bytes of whole lines hashed exactly, while the lines are as they were read
    // from a byte-encoded file.
    data.m_bHashFileBytes =
        rawBytes && rules.WholeLine() && !rules.lower && !rules.ignoreEmptyLines && !sels && MayHashFileBytes(doc);
    if (seams) {
        data.nForceSlots = seams->nForceSlots;
        data.nMinLinesForTest = seams->nMinItems;
    }
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CThreadUniqueDataDD<HASH_INFO256>, &CDocCore::ThreadDeleteDuplicate1>(doc, data, nullptr,
                                                                                                   0, &slots);
    if (parts)
        *parts = std::max(*parts, slots);
    if (status < 0)
        return status;
    // The walk asks the progress object only while it waits; the end of the pass is a
    // cancel point of its own.
    if (progress && (progress->m_bCancel || !progress->SetPos(end - first, end - first)))
        return E_PASS_ABORTED;
    if (sels && !sels->empty() && !data.m_bHashedText.load())
        return static_cast<ov::HRESULT>(0xA0000020u);
    return status;
}
