#pragma once
// Final positions of the changes an apply loop reported, and the placing of selections on
// the replaced text.

#include "core/document/replace/replace_records.h"

#include <vector>

/// Rewrites the entries (bottom-most change first, each in the positions of its moment)
/// into positions of the finished document, in one walk in document order.
template <bool TUnused>
void ActualReplaceSub(std::vector<CStartEndBuf>& entries);
extern template void ActualReplaceSub<false>(std::vector<CStartEndBuf>&);

/// Places each selection from its base (third position): the first position K characters
/// back (K in the first position's character field; a line end counts one; (0, 0) past the
/// start), the second M characters forward (M in the second position's character field);
/// the desired column becomes -1.
void PlaceReplacedSels(CDocCore& doc, std::vector<CSel>& sels);
