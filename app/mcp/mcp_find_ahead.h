#pragma once
// The next page of an MCP Find, computed while the answer travels.
//
// After Find answers a page with more to come, the page the same call with the next
// `startFrom` would give is computed on the main thread at idle (the host's whenIdle), and
// the next Find is answered from it when it is the very same search: the same document, the
// same find text and options, the same page size and text limit, the start the page was
// computed for, and nothing the search reads changed (the document's change counter, its
// separated-values mode and cell mode, its line storage, hidden lines, the word characters).
// Anything else drops it: a change, another call, another search.
//
// - One page is kept or computed at a time (for every client together); it goes with the
//   next call of any kind, used or not.
// - The page runs only between calls: not while a tool runs, not while a core operation
//   pumps the loop, not while the document is read or worked on. It runs with a progress
//   object of its own (no window shows) that stops it after a slice of the main loop's time
//   (`COVMcpFindAheadTuning::sliceMs`), or as soon as a call arrives that is not the very
//   call the page is for (`OVMcpFindAheadCallArrived`, on the server's thread). A page
//   stopped part-way is dropped, not resumed.
// - Only pages over the whole document are computed ahead: no selection-only or fuzzy
//   find, no document that hides lines, only lines held in memory.

#include "app/documents/document.h"
#include "core/document/find/find_setup.h"
#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// What a page of the document's find depends on, by value.
struct COVMcpFindAheadKey {
    uint64_t documentId = 0;
    const CBasicDoc* core = nullptr;
    uint64_t changes = 0;  ///< the core's change counter
    int storage = 0;
    int64_t lines = 0;
    int csvMode = 0;
    bool cellMode = false;
    std::u16string wordChars;
    std::u16string find;
    uint64_t flags = 0;
    int64_t pageSize = 0;
    int64_t maxText = 0;
    CPointU start;
    bool operator==(const COVMcpFindAheadKey& other) const
    {
        return documentId == other.documentId && core == other.core && changes == other.changes &&
               storage == other.storage && lines == other.lines && csvMode == other.csvMode &&
               cellMode == other.cellMode && wordChars == other.wordChars && find == other.find &&
               flags == other.flags && pageSize == other.pageSize && maxText == other.maxText &&
               start.x == other.start.x && start.y == other.start.y;
    }
};

/// The key of a page over the whole document from start, or none when such a page is not
/// computed ahead (see above).
std::optional<COVMcpFindAheadKey> OVMcpFindAheadKeyOf(const COVDocument& document, CBasicDoc& core,
                                                      const std::u16string& find, uint64_t flags, int64_t pageSize,
                                                      int64_t maxText, CPointU start);

/// The page part of a Find answer: its matches, whether more follow and where.
struct COVMcpFindPagePart {
    std::vector<api::FindMatchCpp> matches;
    bool hasMore = false;
    api::OptionalFindPosition startNextFrom;
};

/// The page of the matches found, as Find answers it.
COVMcpFindPagePart OVMcpFindPagePartOf(CFindMatchesResult& found);

/// The page kept, taken out of the store by a Find call: nothing is kept or computed
/// afterwards, and the call uses it only for exactly its key.
struct COVMcpFindAheadClaim {
    std::optional<COVMcpFindAheadKey> key;
    COVMcpFindPagePart page;
    /// The page when it was computed for exactly this key (once); none otherwise.
    std::optional<COVMcpFindPagePart> Take(const COVMcpFindAheadKey& wanted);
};
/// Takes the page kept (if any) and drops what is kept or computed. Main thread.
COVMcpFindAheadClaim OVMcpClaimFindAhead();

/// Computes, at idle, the page of `next` (the key of the page after the one answered) for
/// the call `call` (the Find arguments whose `startFrom` asks for it). Main thread.
void OVMcpScheduleFindAhead(const std::shared_ptr<COVDocument>& document, COVMcpFindAheadKey next,
                            api::FindArgsCpp call);

/// Drops the page kept or computed. Main thread.
void OVMcpDropFindAhead();

/// A call arrived (any thread): a page being computed stops unless the call is the Find it
/// is computed for.
void OVMcpFindAheadCallArrived(const api::McpRequest& request);

struct COVMcpFindAheadTuning {
    /// Milliseconds a page may run before it gives the main loop back (dropped).
    int64_t sliceMs = 4;
    /// The clock of the slice (steady milliseconds).
    int64_t (*nowMs)() = nullptr;
    /// Tests: called when a page ahead ends (kept or not).
    std::function<void(bool kept)> onComputed;
    /// Tests and benchmarks: no page is computed ahead.
    bool off = false;
    /// Pages computed and kept, and pages a Find answered from (main thread).
    uint64_t kept = 0;
    uint64_t used = 0;
};
COVMcpFindAheadTuning& OVMcpFindAheadTuning();

/// Whether a page is kept now, and whether one is to be computed (tests).
bool OVMcpFindAheadKept();
bool OVMcpFindAheadComputing();
