// The 36 instances of the batch replace kernel in one table (storage, hidden lines,
// lower-cased copy, range mode) and the six pickers, one per storage and hidden-line
// handling.

#include "core/document/replace_multi/replace_multi_kernel.h"

#include "core/document/replace/replace_records.h"

namespace ov::replace_multi {

// The cap keeps a line's length within int32_t, because the kernel narrows it when it stores the
// line. `ReplaceRange` measures its growing output against this limit before each replacement and
// once more when the line is complete.
int64_t MostLineUnits(const CDocCore* doc)
{
    return std::min<int64_t>(ReplaceTuningOf(doc).m_nMaxLineLength, INT32_MAX - 512);
}

}  // namespace ov::replace_multi

// Expansion order is table order: the range mode varies fastest, then the lower-cased copy, hidden
// lines and storage. `Row` computes its index from the same nesting, so reordering any of these
// lists without changing `Row` would run the wrong kernel.
#define OV_REPLACE_MULTI_BY_RANGE(X, S, H, L) \
    X(S, H, L, Selection)                     \
    X(S, H, L, Lines)                         \
    X(S, H, L, Cells)
#define OV_REPLACE_MULTI_BY_LOWER(X, S, H)      \
    OV_REPLACE_MULTI_BY_RANGE(X, S, H, true)    \
    OV_REPLACE_MULTI_BY_RANGE(X, S, H, false)
#define OV_REPLACE_MULTI_BY_HIDDEN(X, S)        \
    OV_REPLACE_MULTI_BY_LOWER(X, S, true)       \
    OV_REPLACE_MULTI_BY_LOWER(X, S, false)
#define OV_REPLACE_MULTI_ROWS(X)                \
    OV_REPLACE_MULTI_BY_HIDDEN(X, Wide)         \
    OV_REPLACE_MULTI_BY_HIDDEN(X, Byte)         \
    OV_REPLACE_MULTI_BY_HIDDEN(X, Mem)

namespace {

/// The 36 instances in the order storage, hidden lines (skipped first), lower-cased copy
/// (made first), range mode of the rows above.
#define OV_REPLACE_MULTI_ENTRY(S, H, L, R) &ReplaceMultiLines<EReplaceStorage::S, H, L, EReplaceRange::R>,
// Taking the addresses here instantiates the kernels. The count is 3 storages x 2 x 2 x 3 range
// modes.
constexpr PFN_REPLACE_MULTI LinesTable[36] = {OV_REPLACE_MULTI_ROWS(OV_REPLACE_MULTI_ENTRY)};
#undef OV_REPLACE_MULTI_ENTRY

// The numbers follow the storage order of both `LinesTable` and `PickTable`.
constexpr int StorageIndex(EReplaceStorage storage)
{
    return storage == EReplaceStorage::Wide ? 0 : storage == EReplaceStorage::Byte ? 1 : 2;
}

/// The row of the table for a storage, hidden-line handling and record.
int Row(EReplaceStorage storage, bool skipHidden, const CFindMultiData& data)
{
    const std::vector<CReplaceSimple>* lists = data.m_pLists;
    const bool lower = lists && (!lists[1].empty() || !lists[3].empty());
    // A selection wins over a cell block. A first cell with y of -1 means there is no block, so
    // whole lines are walked.
    const int range = data.m_bSelection ? 0 : data.m_ptCellFirst.y != -1 ? 2 : 1;
    // Byte storage, hidden lines processed, a lower-cased copy and cells give ((1 * 2 + 1) * 2 +
    // 0) * 3 + 2 = 20.
    return ((StorageIndex(storage) * 2 + (skipHidden ? 0 : 1)) * 2 + (lower ? 0 : 1)) * 3 + range;
}

EReplaceStorage StorageOf(CDocCore* doc)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return EReplaceStorage::Mem;
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? EReplaceStorage::Wide : EReplaceStorage::Byte;
}

}  // namespace

// Storage and hidden-line handling are fixed when the picker is chosen, but the lists and range
// mode are read from the record on each call, so the record must be filled in before a worker
// starts.
template <EReplaceStorage TStorage, bool TSkipHidden>
ov::HRESULT ReplaceMultiPick(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker)
{
    return LinesTable[Row(TStorage, TSkipHidden, *data)](doc, data, worker);
}

// The template's body is in this source file while the header only declares it, so other sources
// link against these explicit instances.
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Wide, true>(CDocCore*, CFindMultiData*, CThreadUniqueData*);
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Wide, false>(CDocCore*, CFindMultiData*, CThreadUniqueData*);
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Byte, true>(CDocCore*, CFindMultiData*, CThreadUniqueData*);
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Byte, false>(CDocCore*, CFindMultiData*, CThreadUniqueData*);
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Mem, true>(CDocCore*, CFindMultiData*, CThreadUniqueData*);
template ov::HRESULT ReplaceMultiPick<EReplaceStorage::Mem, false>(CDocCore*, CFindMultiData*, CThreadUniqueData*);

namespace {

/// The six pickers: storage, then hidden lines skipped before processed.
constexpr PFN_REPLACE_MULTI PickTable[6] = {
    &ReplaceMultiPick<EReplaceStorage::Wide, true>, &ReplaceMultiPick<EReplaceStorage::Wide, false>,
    &ReplaceMultiPick<EReplaceStorage::Byte, true>, &ReplaceMultiPick<EReplaceStorage::Byte, false>,
    &ReplaceMultiPick<EReplaceStorage::Mem, true>,  &ReplaceMultiPick<EReplaceStorage::Mem, false>,
};

}  // namespace

PFN_REPLACE_MULTI SelectReplaceMultiPick(CDocCore* doc)
{
    // The filter state is read here, once, and not again when the picker runs. Memory storage
    // without a filter gives 2 * 2 + 1 = 5, the last entry.
    return PickTable[StorageIndex(StorageOf(doc)) * 2 + (doc->IsFilterApplied() ? 0 : 1)];
}

PFN_REPLACE_MULTI SelectReplaceMultiLines(CDocCore* doc, const CFindMultiData& data)
{
    return LinesTable[Row(StorageOf(doc), doc->IsFilterApplied(), data)];
}
