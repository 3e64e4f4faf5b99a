// Adjacent duplicate workers for lines read in place or kept in the temporary line file in a wide encoding.
#include "core/document/sort/adjacent_duplicates_impl.h"

template ov::HRESULT ov::dedup::AdjacentDuplicateDispatch<ov::dedup::StorageWide>(CDocCore*, CThreadDataDD*,
                                                                             CThreadUniqueDataAdj*);
