#pragma once
// Merging a received settings list into the local one: the local items in their order,
// then the received items the local list does not hold, in their order. The output may
// be the received list itself; each merge builds its result aside and assigns it last.

#include "core/settings/list_records.h"

#include <cstddef>
#include <vector>

namespace ov {

/// Markers are the same when their words are. Every result marker has no compiled
/// pattern; the merge frees none (their owner does). Always true.
bool MergeMarkers(const std::vector<CMarkerCore>& local, const std::vector<CMarkerCore>& received,
                  std::vector<CMarkerCore>& out);

/// Batch items are the same when find, replace and the flags match case, escape
/// sequences, whole word, regular expression, number range and fuzzy are. Received
/// linked-file items are skipped; the local ones go last, in their order. Always true.
bool MergeBatchList(const std::vector<CFindReplacePair>& local, const std::vector<CFindReplacePair>& received,
                    std::vector<CFindReplacePair>& out);

/// Prompts are the same when name and prompt text are. Answers false and leaves `out`
/// when the result would exceed 1,024 prompts; `pOverflow`, when given, receives the
/// number of prompts that would not fit (0 on success).
bool MergeAIPrompts(const std::vector<CAIItemCore>& local, const std::vector<CAIItemCore>& received,
                    std::vector<CAIItemCore>& out, size_t* pOverflow = nullptr);

/// Snips are the same when titles and texts with LF line ends are. An appended snip
/// whose serial the result already holds takes the largest serial plus one (or, when
/// that is the top of the range, the smallest free serial from 1) and loses its icon
/// path. Answers false and leaves `out` when the result would exceed 1,024 snips;
/// `pOverflow`, when given, receives the number that would not fit (0 on success).
bool MergeSnipList(const std::vector<CSnipData>& local, const std::vector<CSnipData>& received,
                   std::vector<CSnipData>& out, size_t* pOverflow = nullptr);

}  // namespace ov
