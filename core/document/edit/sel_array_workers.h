#pragma once
// The family of per-selection workers: the edit variants, the line storages, and the one
// template each slot of `g_apfnSelArrayWorkers` instantiates.

#include "core/document/edit/sel_array_insert.h"

/// Where the workers read a line's old text and store its new one.
enum class ESelStorage { Memory, Wide, Bytes };

/// The edit variants, in the order of a storage's slots in the table.
enum class EVariant { ReplaceDelete, ReplaceInsert, ReplaceKey, KeepDelete, KeepInsert, KeepKey, WriteCells };

namespace ov::sel_detail {

/// The worker of one slot: the cell-range form when `m_bCellRanges` is set (always for
/// writing cells).
template <EVariant TVariant, ESelStorage TStorage>
int32_t SlotWorker(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot);

#define OV_SEL_WORKER_ROWS(X, STORAGE)                      \
    X(EVariant::ReplaceDelete, ESelStorage::STORAGE)        \
    X(EVariant::ReplaceInsert, ESelStorage::STORAGE)        \
    X(EVariant::ReplaceKey, ESelStorage::STORAGE)           \
    X(EVariant::KeepDelete, ESelStorage::STORAGE)           \
    X(EVariant::KeepInsert, ESelStorage::STORAGE)           \
    X(EVariant::KeepKey, ESelStorage::STORAGE)              \
    X(EVariant::WriteCells, ESelStorage::STORAGE)

#define OV_SEL_WORKER_EXTERN(V, S) \
    extern template int32_t SlotWorker<V, S>(CDocCore*, CSelArrayInsertData*, CSelArrayInsertUniqData*);
OV_SEL_WORKER_ROWS(OV_SEL_WORKER_EXTERN, Memory)
OV_SEL_WORKER_ROWS(OV_SEL_WORKER_EXTERN, Wide)
OV_SEL_WORKER_ROWS(OV_SEL_WORKER_EXTERN, Bytes)
#undef OV_SEL_WORKER_EXTERN

}  // namespace ov::sel_detail
