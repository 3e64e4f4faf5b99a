#include "app/mcp/mcp_find_ahead.h"

#include "app/documents/main_queue.h"
#include "app/mcp/mcp_server.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/search/find_flags.h"
#include "services/mcp_server/results.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>

namespace {

// The state of the page ahead. Main thread, but for what the server's thread reads under
// the lock: the call the page is for, and the stop.
struct CAhead {
    /// Bumped by every take and drop: a scheduled page of an older number does not run.
    uint64_t generation = 0;
    std::optional<COVMcpFindAheadKey> key;  ///< the page kept is for this key
    COVMcpFindPagePart page;

    std::mutex mutex;
    bool computing = false;          ///< under mutex
    api::FindArgsCpp call;           ///< under mutex: the Find the page is computed for
    std::atomic<bool> stop {false};  ///< raised by a call that is not that Find
};

CAhead& Ahead()
{
    static CAhead* ahead = new CAhead;  // the server's thread may read it until exit
    return *ahead;
}

int64_t NowMs()
{
    const COVMcpFindAheadTuning& tuning = OVMcpFindAheadTuning();
    return tuning.nowMs ? tuning.nowMs() : SteadyMilliseconds();
}

// The progress of a page ahead: shows nothing, and stops the page at the end of its slice or
// when a call arrives. Every clock read of the scan reports (the last report is never
// recent). A long pre-scan of lines needs no cancel check of its own here: it asks the page's
// stop (SliceOver below), which ends the page at the same moment.
class CSliceProgress final : public CDocProgress {
public:
    CSliceProgress(int64_t endMs, const std::atomic<bool>& stop) : m_endMs(endMs), m_stop(stop) {}
    void Begin(unsigned titleId, const char16_t* text, bool hideDiscard, bool hideCancel, bool discardForced) override
    {
        CDocProgress::Begin(titleId, text, hideDiscard, hideCancel, discardForced);
        m_nLastTime = std::numeric_limits<int64_t>::min() / 4;
    }
    bool ReportPos(int64_t pos, int64_t, bool) override
    {
        m_nLastPos = pos;
        if (m_stop.load(std::memory_order_relaxed) || NowMs() >= m_endMs)
            m_bCancel = true;
        return !m_bCancel;
    }

private:
    int64_t m_endMs;
    const std::atomic<bool>& m_stop;
};

constexpr int32_t StatusCancelled = static_cast<int32_t>(0x80004004u);

// The end of the running page's slice, for the stop the page asks between its runs of lines.
int64_t g_nSliceEndMs = 0;

bool SliceOver()
{
    return Ahead().stop.load(std::memory_order_relaxed) || NowMs() >= g_nSliceEndMs;
}

// The progress and the stop of the document's page for the page ahead; given back after.
struct CSliceScope {
    CSliceScope(CBasicDoc& doc, CDocProgress* progress)
        : m_doc(doc), m_own(doc.m_pProgress), m_ownStop(doc.m_findTuning.m_pfnPageStop)
    {
        doc.m_pProgress = progress;
        doc.m_findTuning.m_pfnPageStop = SliceOver;
    }
    ~CSliceScope()
    {
        m_doc.m_pProgress = m_own;
        m_doc.m_findTuning.m_pfnPageStop = m_ownStop;
    }
    CSliceScope(const CSliceScope&) = delete;
    CSliceScope& operator=(const CSliceScope&) = delete;
    CBasicDoc& m_doc;
    CDocProgress* m_own;
    bool (*m_ownStop)();
};


void EndComputing(CAhead& ahead)
{
    std::lock_guard lock(ahead.mutex);
    ahead.computing = false;
    ahead.call = {};
}

void Allocating(COVMcpFindAheadTuning::Step step)
{
    if (const auto& hook = OVMcpFindAheadTuning().onAllocate)
        hook(step);
}

// Whether the page ahead was found and kept (its call result not written yet). Out of
// memory keeps nothing.
bool ComputeKept(const std::weak_ptr<COVDocument>& weak, const COVMcpFindAheadKey& key)
{
    CAhead& ahead = Ahead();
    const std::shared_ptr<COVDocument> document = weak.lock();
    // Only between calls, and only for the state the page was asked for.
    if (!document || document->Closed() || OVMcpServer::ToolRunning() || OVCoreOperationRunning())
        return false;
    CBasicDoc* core = document->CoreDocument();
    const std::optional<COVMcpFindAheadKey> now =
        core ? OVMcpFindAheadKeyOf(*document, *core, key.find, key.flags, key.pageSize, key.maxText, key.start)
             : std::nullopt;
    if (!now || !(*now == key) || ahead.stop.load())
        return false;
    g_nSliceEndMs = NowMs() + std::max<int64_t>(OVMcpFindAheadTuning().sliceMs, 0);
    CSliceProgress progress(g_nSliceEndMs, ahead.stop);
    CFindMatchesResult found;
    int32_t status = 0;
    {
        const CSliceScope slice(*core, &progress);
        status = core->FindMatchesPage(key.find->c_str(), key.flags, nullptr, &key.start, key.pageSize, key.maxText,
                                       found, &ahead.stop);
    }
    // A stop may cut the scan anywhere: whatever it gave is dropped.
    if (status != 0 || progress.m_bCancel || ahead.stop.load()) {
        // No call stopped it: the page needs more than its slice.
        if (!ahead.stop.load() && (progress.m_bCancel || status == StatusCancelled))
            ++OVMcpFindAheadTuning().stopped;
        return false;
    }
    Allocating(COVMcpFindAheadTuning::Step::Keep);
    ahead.page = OVMcpFindPagePartOf(found);
    ahead.key = key;
    ++OVMcpFindAheadTuning().kept;
    return true;
}

// The end of a page ahead, kept or not.
void EndPage(CAhead& ahead, bool kept)
{
    if (!kept) {
        ahead.page = {};
        ahead.key.reset();
    }
    EndComputing(ahead);
    if (const auto& done = OVMcpFindAheadTuning().onComputed)
        done(kept);
}

// The call result of the page kept, written at a later idle turn than the page: a call that
// came while the page was found runs first (the loop's posted calls come before its idle
// work) and its reply is written from the page's records on the server's thread, so the main
// thread goes straight on to that call's own next page; when nothing waits, the reply is
// ready before the call comes. Out of memory keeps nothing.
void WriteReply(uint64_t generation) noexcept
{
    CAhead& ahead = Ahead();
    // Taken or dropped meanwhile (the take ended the computing).
    if (generation != ahead.generation)
        return;
    bool kept = ahead.key.has_value();
    if (kept) {
        try {
            Allocating(COVMcpFindAheadTuning::Step::Reply);
            ahead.page.replyWithoutTotals = OVMcpFindReplyWithoutTotals(ahead.page);
            ++OVMcpFindAheadTuning().replies;
        } catch (const std::bad_alloc&) {
            // The page goes with its reply: it counts as not kept.
            --OVMcpFindAheadTuning().kept;
            kept = false;
        }
    }
    EndPage(ahead, kept);
}

void Compute(const std::weak_ptr<COVDocument>& weak, const COVMcpFindAheadKey& key, uint64_t generation,
             bool withReply) noexcept
{
    CAhead& ahead = Ahead();
    // A page asked for before a later call: that call's own page (if any) is the one marked
    // as computed.
    if (generation != ahead.generation)
        return;
    bool kept = false;
    try {
        kept = ComputeKept(weak, key);
        // With `withReply` (the walk skips totals, so the next call answers the page alone)
        // its call result is written too, at the next idle turn.
        if (kept && withReply) {
            OVMcpToolHost().whenIdle([generation] { WriteReply(generation); });
            return;
        }
    } catch (const std::bad_alloc&) {
        // The reply's turn refused after the page was kept: the page goes, counted as not kept.
        if (kept)
            --OVMcpFindAheadTuning().kept;
        kept = false;
    }
    EndPage(ahead, kept);
}

// A change of a document (or its closing) drops the page kept for it as soon as the change is
// told, rather than holding it until the next call, which could no longer take it. Any change
// told counts: one is told as it begins (its undo record first), before the counts the page's
// key holds move.
void DropWhenItsDocumentChanged(COVDocument& document)
{
    const CAhead& ahead = Ahead();
    if (ahead.key && ahead.key->documentId == document.Id())
        OVMcpDropFindAhead();
}

}  // namespace

COVMcpFindAheadTuning& OVMcpFindAheadTuning()
{
    static COVMcpFindAheadTuning tuning;
    return tuning;
}

std::optional<COVMcpFindAheadKey> OVMcpFindAheadKeyOf(const COVDocument& document, CBasicDoc& core,
                                                      const std::shared_ptr<const std::u16string>& find,
                                                      uint64_t flags, int64_t pageSize, int64_t maxText, CPointU start)
{
    if (!find || (flags & (ovFindReplaceSelOnly | ovExFindFuzzy)) || document.Reading() || document.Closed() ||
        core.MayHideLines() || core.GetStorageKind() != 5)
        return std::nullopt;
    Allocating(COVMcpFindAheadTuning::Step::Key);
    COVMcpFindAheadKey key;
    key.documentId = document.Id();
    key.core = &core;
    key.changes = core.m_nModifyCount.load(std::memory_order_relaxed);
    key.storage = core.GetStorageKind();
    key.lines = core.GetLineCount();
    key.csvMode = core.m_nCsvMode;
    key.cellMode = core.m_bCsvCellMode != 0;
    key.top = core.GetRestrictTop(0);
    key.bottom = core.GetRestrictBottom();
    key.regexEngine = g_HostSettings.m_nRegexEngine;
    key.wordChars = g_HostSettings.m_pszAlphanumericChars ? g_HostSettings.m_pszAlphanumericChars : u"";
    key.find = find;
    key.flags = flags;
    key.pageSize = pageSize;
    key.maxText = maxText;
    key.start = start;
    return key;
}

namespace {

// A match's text in UTF-8 into out (empty): a short ASCII text (a log's match, within the
// string's own storage) unit for unit, any other through the editor's converter.
void MatchTextUtf8(const std::u16string& text, std::string& out)
{
    constexpr size_t ShortText = 15;
    if (text.size() > ShortText) {
        out = U16ToUtf8(text);
        return;
    }
    char units[ShortText];
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0x80) {
            out = U16ToUtf8(text);
            return;
        }
        units[i] = char(text[i]);
    }
    out.assign(units, text.size());
}

}  // namespace

COVMcpFindPagePart OVMcpFindPagePartOf(CFindMatchesResult& found)
{
    COVMcpFindPagePart part;
    part.matches.reserve(found.m_items.size());
    for (const CFindMatchesItem& item : found.m_items) {
        // Made in place: a match's short text is copied once.
        api::FindMatchCpp& match = part.matches.emplace_back();
        match.line_start = uint64_t(item.m_ptStart.y + 1);
        MatchTextUtf8(item.m_strText, match.text);
        for (const std::u16string& group : item.m_groups)
            match.groups.push_back(U16ToUtf8(group));
    }
    part.hasMore = found.m_bMore;
    if (found.m_bMore)
        part.startNextFrom = {true, {found.m_ptNext.x + 1, found.m_ptNext.y + 1}};
    return part;
}

std::shared_ptr<const std::string> OVMcpFindReplyWithoutTotals(COVMcpFindPagePart& part)
{
    // The page is lent to the record the server reads, and given back.
    api::FindPageResultCpp page;
    page.matches = std::move(part.matches);
    page.has_more = part.hasMore;
    page.start_next_from = part.startNextFrom;
    std::shared_ptr<const std::string> text;
    try {
        text = std::make_shared<const std::string>(api::mcp_server::results::FindPageCallResultText(page));
    } catch (...) {
        part.matches = std::move(page.matches);
        throw;
    }
    part.matches = std::move(page.matches);
    return text;
}

std::optional<COVMcpFindPagePart> COVMcpFindAheadClaim::Take(const COVMcpFindAheadKey& wanted)
{
    std::optional<COVMcpFindPagePart> taken;
    if (key && *key == wanted)
        taken = std::move(page);
    key.reset();
    page = {};
    return taken;
}

COVMcpFindAheadClaim OVMcpClaimFindAhead()
{
    CAhead& ahead = Ahead();
    COVMcpFindAheadClaim claim;
    if (ahead.key) {
        claim.key = std::move(ahead.key);
        claim.page = std::move(ahead.page);
    }
    OVMcpDropFindAhead();
    return claim;
}

void OVMcpScheduleFindAhead(const std::shared_ptr<COVDocument>& document, COVMcpFindAheadKey next,
                            api::FindArgsCpp call)
{
    CAhead& ahead = Ahead();
    OVMcpDropFindAhead();
    if (OVMcpFindAheadTuning().off || !document)
        return;
    static const bool listening = [] {
        OVAddDocumentChangeListener(DropWhenItsDocumentChanged);
        return true;
    }();
    (void)listening;
    const uint64_t generation = ahead.generation;
    // A walk with totals answers every page with them: a reply written ahead would go unused.
    const bool withReply = call.skip_totals;
    {
        std::lock_guard lock(ahead.mutex);
        ahead.computing = true;
        ahead.call = std::move(call);
        ahead.stop.store(false);
    }
    Allocating(COVMcpFindAheadTuning::Step::Ask);
    OVMcpToolHost().whenIdle(
        [weak = std::weak_ptr<COVDocument>(document), key = std::move(next), generation, withReply] {
            Compute(weak, key, generation, withReply);
        });
}

void OVMcpDropFindAhead()
{
    CAhead& ahead = Ahead();
    ++ahead.generation;
    ahead.key.reset();
    ahead.page = {};
    EndComputing(ahead);
}

void OVMcpRunIdleWork(std::function<void()>& work) noexcept
{
    try {
        // Never inside a core operation's pump or question: the work waits for its end.
        if (OVCoreOperationRunning())
            OVRunWhenIdleOfOperations(std::move(work));
        else
            work();
    } catch (...) {
        // Only the page ahead is asked for at idle; what cannot run is dropped.
        OVMcpDropFindAhead();
    }
}

void OVMcpFindAheadCallArrived(const api::McpRequest& request)
{
    CAhead& ahead = Ahead();
    std::lock_guard lock(ahead.mutex);
    if (ahead.computing && !(request.kind == api::McpToolKind::Find && request.find == ahead.call))
        ahead.stop.store(true);
}

void OVMcpWriteFindAheadCounts()
{
    const std::optional<std::string> path = OVArgumentValue("OVMcpFindAheadCounts");
    if (!path || path->empty())
        return;
    if (std::FILE* file = std::fopen(path->c_str(), "w")) {
        const COVMcpFindAheadTuning& tuning = OVMcpFindAheadTuning();
        std::fprintf(file, "kept %llu used %llu stopped %llu\n", static_cast<unsigned long long>(tuning.kept),
                     static_cast<unsigned long long>(tuning.used), static_cast<unsigned long long>(tuning.stopped));
        std::fclose(file);
    }
}

bool OVMcpFindAheadKept()
{
    return Ahead().key.has_value();
}

bool OVMcpFindAheadComputing()
{
    CAhead& ahead = Ahead();
    std::lock_guard lock(ahead.mutex);
    return ahead.computing;
}
