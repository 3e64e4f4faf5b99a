// Adjacent duplicate workers for lines of a wide encoding, read in place or kept in the temporary
// line file.
#include "core/document/sort/adjacent_duplicates_impl.h"

template ov::HRESULT ov::dedup::AdjacentDuplicateDispatch<ov::dedup::StorageWide>(CDocCore*, CThreadDataDD*,
                                                                             CThreadUniqueDataAdj*);
