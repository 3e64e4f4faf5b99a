// The document's filter list as macros build it, and the freeing of the compiled state.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_generation.h"
#include "core/document/filter/filter_state.h"
#include "core/runtime/host/regex/regex.h"

#include <atomic>
#include <utility>

namespace {

// Edits the document's condition list and frees, sets aside or restores the state compiled from
// it. List edits and clears first wait for the busy guard, then free the compiled state before
// they touch the list, so items compiled from an old list don't outlive it. Freeing and swapping
// both end by raising this counter, which lets a holder of an earlier number notice that the
// compiled state has changed.
std::atomic<uint64_t> g_nFilterColoursGeneration{0};

}  // namespace

uint64_t ov::filter::FilterColoursGeneration()
{
    return g_nFilterColoursGeneration.load(std::memory_order_acquire);
}

void ov::filter::BumpFilterColoursGeneration()
{
    g_nFilterColoursGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void CFilterState::FreeCompiled()
{
    m_aFilterItem.clear();
    for (std::vector<CFindSimple>& list : m_aFilterSimple)
        list.clear();
    m_nFilterLastOr = 0;
    m_SimpleIndex.Clear();
    m_aHiliteRegex.clear();
    // Destroyed only after the items and lists are emptied, because their text pointers lead into
    // this heap.
    m_FilterHeap.Destroy();
    ov::filter::BumpFilterColoursGeneration();
}

namespace {

void SwapCompiled(CFilterState& state, CFilterCompiled& aside)
{
    state.m_aFilterItem.swap(aside.m_aFilterItem);
    for (int i = 0; i < FilterSimpleLists; ++i)
        state.m_aFilterSimple[i].swap(aside.m_aFilterSimple[i]);
    std::swap(state.m_nFilterLastOr, aside.m_nFilterLastOr);
    // The handle must move with the items and lists swapped above, whose pointers lead into its
    // heap.
    std::swap(state.m_FilterHeap.m_hHeap, aside.m_FilterHeap.m_hHeap);
    std::swap(state.m_FilterHeap.m_bBorrowed, aside.m_FilterHeap.m_bBorrowed);
    // The caches made from the lists and items are made again on first use.
    state.m_SimpleIndex.Clear();
    state.m_aHiliteRegex.clear();
    ov::filter::BumpFilterColoursGeneration();
}

void FreeAside(CFilterCompiled& aside)
{
    aside.m_aFilterItem.clear();
    for (std::vector<CFindSimple>& list : aside.m_aFilterSimple)
        list.clear();
    aside.m_nFilterLastOr = 0;
    aside.m_FilterHeap.Destroy();
}

}  // namespace

void CFilterState::TakeCompiled(CFilterCompiled& aside)
{
    FreeAside(aside);
    SwapCompiled(*this, aside);
}

// With a last-OR of 3 here and 5 in `aside`, freeing gives 0 and the swap gives 5 here and 0
// there. The generation rises twice.
void CFilterState::PutBackCompiled(CFilterCompiled& aside)
{
    FreeCompiled();
    SwapCompiled(*this, aside);
    FreeAside(aside);
}

// Takes no hold itself, so the caller must already have the busy guard.
void CDocCore::FreeFilterConditions()
{
    m_Filter.FreeCompiled();
}

void CDocCore::ClearFilterConditions(bool keepList)
{
    // Not recursive: a thread that already holds the guard, even shared, must not come here.
    const auto hold = m_Filter.m_bFilterBusy.Wait();
    m_Filter.FreeCompiled();
    if (!keepList)
        m_Filter.m_aFilter.clear();
}

// Returns true once the list is complete, that is, without the continue flag. Adding A with that
// flag replaces the list, sets `cont` and returns false; adding B without it then gives A, B and
// returns true.
bool CDocCore::UpdateFilterArray(const std::vector<CFilterDlgItem>& items, uint64_t flags, bool& cont,
                                 bool& nothingAdded)
{
    nothingAdded = false;
    // The list changes under the same hold that frees the compiled state, so that a run
    // never reads a list being edited.
    const auto hold = m_Filter.m_bFilterBusy.Wait();
    if (flags & ovFindRemoveLast) {
        if (!m_Filter.m_aFilter.empty()) {
            m_Filter.FreeCompiled();
            m_Filter.m_aFilter.pop_back();
        }
    } else {
        if (!(flags & ovFindKeepPrevious) && !cont) {
            m_Filter.FreeCompiled();
            m_Filter.m_aFilter.clear();
        }
        // Only the first item's text and the call's `flags` decide, not the items' own flags; the
        // whole vector is then appended.
        const bool usable = !items.empty() && (!items.front().m_strFind.empty() || (flags & FilterEmptyTextFlags));
        if (usable) {
            m_Filter.FreeCompiled();
            m_Filter.m_aFilter.insert(m_Filter.m_aFilter.end(), items.begin(), items.end());
        } else {
            nothingAdded = true;
        }
    }
    if (flags & ovFindContinue)
        cont = true;
    return (flags & ovFindContinue) == 0;
}

CRegex* CDocCore::NewFilterRegexHost(uint64_t flags, const char16_t* pattern, uint32_t& error)
{
    return ov::NewFilterRegex(flags, pattern, error);
}

void CDocCore::FilterRegexErrorHost(const char16_t* pattern, uint32_t error, bool quiet)
{
    ov::FilterRegexError(pattern, int(error), quiet);
}
