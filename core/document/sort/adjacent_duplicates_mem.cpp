// Adjacent duplicate workers for lines held in memory.
#include "core/document/sort/adjacent_duplicates_impl.h"

template ov::HRESULT ov::dedup::AdjacentDuplicateDispatch<ov::dedup::StorageMem>(CDocCore*, CThreadDataDD*,
                                                                             CThreadUniqueDataAdj*);
