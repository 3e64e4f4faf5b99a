// Adjacent duplicate workers for lines of a byte encoding, read in place or kept in the temporary
// line file.
#include "core/document/sort/adjacent_duplicates_impl.h"

template ov::HRESULT ov::dedup::AdjacentDuplicateDispatch<ov::dedup::StorageByte>(CDocCore*, CThreadDataDD*,
                                                                             CThreadUniqueDataAdj*);
