#pragma once
// Stand-in for the owner of a state a document's tab shows: the comparison of two documents.
// Until it lands no document is compared, so no tab shows that symbol (tab_states.cpp; the
// owner replaces the function and deletes both files). The large-file mode is the documents'
// own stand-in (`OVDocumentInLargeFileView`), the one the MCP tools ask too.

#include <cstdint>

/// Whether the document is being compared with another; false here. The tab bar asks only
/// when told its tabs changed: the owner calls `OVTabBarNeedsRefresh(OVDocumentWindow(id))`
/// whenever a comparison starts or ends.
bool OVTabDocumentCompared(uint64_t id);
