#pragma once
// The threaded per-line drivers as the zone runner sees them (whether the document's line
// storage has one, and the run of one worker through it), and what a zone does the same on
// any thread count: the column refusal, which passes keep lists, the end of the undo step.

#include "core/document/history/history_list.h"
#include "core/runtime/platform/status.h"

#include <span>
#include <vector>

class CDocCore;
struct CThreadReplaceData;
struct CRegex;
struct CReplaceInfo;
struct CThreadUniqueData;

/// Gives the undo heap a worker list borrowed (`LendUndoHeap`) back to the undo list when
/// the scope ends, after the worker's records merged.
struct CLentHeap {
    explicit CLentHeap(CHistoryList& list) : m_list(list) {}
    ~CLentHeap()
    {
        if (m_bLent) {
            m_list.m_heap.m_hHeap = nullptr;
            m_list.m_bBorrowed = false;
        }
    }
    CLentHeap(const CLentHeap&) = delete;
    CLentHeap& operator=(const CLentHeap&) = delete;
    CHistoryList& m_list;
    bool m_bLent = false;
};

/// Readies request `data` and thread record `thread` for a run on one thread (the caller's
/// own zone or zones): the request's thread fields, the lists the pass keeps (into infos and
/// the request's ranges), the undo heap lent to the thread's list for a rewrite (given back
/// by `lent`), the thread's buffers, a new undo group. 0, or 0x8007000E (the lent list
/// combined back, with `modified` the document's state before).
ov::HRESULT StartOneThreadRun(CDocCore* doc, CRegex* regex, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                              CThreadUniqueData& thread, CLentHeap& lent, int modified);

/// A set-up refusal of every pass: a range of separated-values columns on a document
/// without a separated-values mode.
inline constexpr ov::HRESULT E_NO_SEPARATED_VALUES = static_cast<ov::HRESULT>(0xA0000038u);

/// 0, or E_NO_SEPARATED_VALUES when request `data` asks for a range of columns the
/// document's mode does not give.
ov::HRESULT CheckColumnsHaveMode(const CDocCore* doc, const CThreadReplaceData* data);

/// Whether a filter or bookmark pass: it keeps no list (ranges, replacement records),
/// whatever else the flags ask.
bool KeepsNoLists(const CThreadReplaceData* data);

/// The end of a rewrite zone's undo step, on any thread count: unless undo was given up,
/// the step's shared text opens it (when some worker recorded); every worker list in
/// `lists` is combined into the history in order (emptied first when undo was given up,
/// and then the older steps are given up too). `modified` is whether the document was
/// modified before the step.
void FinishReplaceStep(CDocCore* doc, const CThreadReplaceData* data, std::span<CHistoryList* const> lists, int modified,
                       bool undoOn);

/// Whether the document's line storage has a threaded per-line driver (else its zones run
/// on one thread).
bool HasThreadedReplaceDriver(const CDocCore* doc);
/// Runs one worker of a parallel zone through the threaded driver of the document's line
/// storage.
ov::HRESULT RunThreadedReplaceDriver(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
/// The threaded driver over lines read from a file.
ov::HRESULT RunThreadedFileReplaceDriver(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
