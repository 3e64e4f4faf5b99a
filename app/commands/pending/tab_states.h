#pragma once
// Stand-ins for the owners of two states a document's tab shows: the comparison of two
// documents and the large-file mode. Until they land no document is compared or in the
// large-file mode, so no tab shows those symbols (tab_states.cpp; each owner replaces its
// function and the last deletes both files).

#include <cstdint>

/// Whether the document is being compared with another; false here.
bool OVTabDocumentCompared(uint64_t id);
/// Whether the document is in the large-file mode; false here.
bool OVTabDocumentInLargeFileMode(uint64_t id);
