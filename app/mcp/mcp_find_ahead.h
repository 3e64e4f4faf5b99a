#pragma once
// The next page of an MCP Find, computed while the answer travels.
//
// After Find answers a page with more to come, the page the same call with the next
// `startFrom` would give is computed on the main thread at idle (the host's whenIdle), and
// the next Find is answered from it when it is the very same search: the same document, the
// same find text and options, the same page size and text limit, the start the page was
// computed for, and nothing the search reads changed (the document's change counter, its
// separated-values mode and cell mode, its line storage, hidden lines, the lines the search
// may look at (narrowing, and heading lines while headings are read-only), the word
// characters, the regular-expression engine setting).
// Anything else drops it: a change, another call, another search.
//
// - One page is kept or computed at a time (for every client together); it goes with the
//   next call of any kind, used or not, and as soon as a change of its document (or the
//   document's closing) is told.
// - The page runs only between calls: not while a tool runs, not while a core operation
//   pumps the loop, not while the document is read or worked on. It runs with a progress
//   object of its own (no window shows) that stops it after a slice of the main loop's time
//   (`COVMcpFindAheadTuning::sliceMs`), or as soon as a call arrives that is not the very
//   call the page is for (`OVMcpFindAheadCallArrived`, on the server's thread). A page
//   stopped part-way is dropped, not resumed: the document's page search keeps no state
//   when it stops (a stop may cut it anywhere, and it answers nothing then), so a page that
//   needs more than one slice is never computed ahead; such pages are counted
//   (`COVMcpFindAheadTuning::stopped`).
// - Running out of memory while asking for the page or computing it drops the page; the
//   answer already found still goes out, and nothing leaves the idle callback.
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
    int64_t top = 0;     ///< the first line the search looks at
    int64_t bottom = 0;  ///< one past the last
    int regexEngine = 0; ///< the engine setting a regular expression without its own reads
    std::u16string wordChars;
    /// The find text, shared by every key of one call's walk (never null in a key made by
    /// OVMcpFindAheadKeyOf): a key costs no copy of a text of megabytes.
    std::shared_ptr<const std::u16string> find;
    uint64_t flags = 0;
    int64_t pageSize = 0;
    int64_t maxText = 0;
    CPointU start;
    bool operator==(const COVMcpFindAheadKey& other) const
    {
        return documentId == other.documentId && core == other.core && changes == other.changes &&
               storage == other.storage && lines == other.lines && csvMode == other.csvMode &&
               cellMode == other.cellMode && top == other.top && bottom == other.bottom &&
               regexEngine == other.regexEngine && wordChars == other.wordChars && SameFind(other) &&
               flags == other.flags && pageSize == other.pageSize && maxText == other.maxText &&
               start.x == other.start.x && start.y == other.start.y;
    }
    bool SameFind(const COVMcpFindAheadKey& other) const
    {
        return find == other.find || (find && other.find && *find == *other.find);
    }
};

/// The key of a page over the whole document from start, or none when such a page is not
/// computed ahead (see above).
std::optional<COVMcpFindAheadKey> OVMcpFindAheadKeyOf(const COVDocument& document, CBasicDoc& core,
                                                      const std::shared_ptr<const std::u16string>& find,
                                                      uint64_t flags, int64_t pageSize,
                                                      int64_t maxText, CPointU start);

/// The page part of a Find answer: its matches, whether more follow and where.
struct COVMcpFindPagePart {
    std::vector<api::FindMatchCpp> matches;
    bool hasMore = false;
    api::OptionalFindPosition startNextFrom;
    /// A page computed ahead: the call result the server writes for an answer of exactly this
    /// page without totals (written at the idle turn after the page's, so the reply costs the
    /// server a copy; a call that came while the page was found is answered first, its reply
    /// written from the records on the server's thread, and this text is never written).
    std::shared_ptr<const std::string> replyWithoutTotals;
};

/// The call result text of a Find answering `part` without totals, as the server writes it.
std::shared_ptr<const std::string> OVMcpFindReplyWithoutTotals(COVMcpFindPagePart& part);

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

/// Runs work the host's idle gave (the toolkit's idle callback): held back while a core
/// operation runs, and never lets an exception out (out of memory drops the page ahead).
void OVMcpRunIdleWork(std::function<void()>& work) noexcept;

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
    /// Pages computed and kept, pages a Find answered from, and pages stopped part-way by
    /// the end of their slice (main thread).
    uint64_t kept = 0;
    uint64_t used = 0;
    uint64_t stopped = 0;
    /// Pages kept whose call result was written ahead too (walks that skip totals).
    uint64_t replies = 0;
    /// Tests: called where the page ahead allocates (the key, the asking, the page kept, its
    /// reply text); may throw std::bad_alloc.
    enum class Step { Key, Ask, Keep, Reply };
    std::function<void(Step)> onAllocate;
};
COVMcpFindAheadTuning& OVMcpFindAheadTuning();

/// Benchmarks: with the diagnostic option OVMcpFindAheadCounts naming a file, writes the
/// counts there ("kept K used U stopped S"); nothing without it. Find calls it at the end of
/// a walk (a page with no more to come). Main thread.
void OVMcpWriteFindAheadCounts();

/// Whether a page is kept now, and whether one is to be computed (tests). For a walk that
/// skips totals the computing lasts until the page's reply is written at the next idle turn:
/// a call of another kind arriving in between raises the stop flag though the page is found
/// already, which is harmless (that call drops the page all the same, and the next page asked
/// for clears the flag). Tests waiting on `onComputed` wait that one turn longer.
bool OVMcpFindAheadKept();
bool OVMcpFindAheadComputing();
