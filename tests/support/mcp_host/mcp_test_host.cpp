/*
 * Calls from the service library come in through a static callback, are copied into an inbox, and
 * are taken up by one worker thread, which pairs each with a script and steps it until it is
 * answered or dropped. Calls and their due times are kept under m_inboxMutex; the documents, the
 * chooser and the answer and cancel records under m_mutex. Step asks the library whether a call
 * was cancelled, then has RunModel work on the documents in memory and submits the result. Delayed
 * and polling calls go back into the schedule between steps, so they do not hold up other calls.
 */
#include "tests/support/mcp_host/mcp_test_host.h"

#include "services/mcp_server/bridge.h"

#include <atomic>
#include <cstdio>

namespace ov::test {

using namespace std::chrono_literals;
using api::McpRequest;
using api::McpResultCpp;
using api::McpToolKind;

namespace {

// The callbacks are plain functions without a context argument, so they find their host here.
// Hosts must not overlap in time: a new one replaces the pointer, and a destructor clears it
// whichever host it names.
std::atomic<CMcpTestHost*> g_Host{nullptr};

// No path, or an empty one, means the first document, which is the active one. The pointer goes
// into the vector, so it is good only while m_mutex is held and no document is added or replaced.
McpTestDocument* FindDocument(std::vector<McpTestDocument>& docs, const api::OptionalString& path)
{
    if (docs.empty())
        return nullptr;
    if (!path.has_value || path.value.empty())
        return &docs.front();
    for (McpTestDocument& doc : docs)
        if (doc.path == path.value)
            return &doc;
    return nullptr;
}

// Gives one piece more than there are line feeds, so the result is never empty: "a\nb\n" becomes
// "a", "b" and "", and an empty text becomes one empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

McpResultCpp NoDocument(McpToolKind kind)
{
    return McpResultCpp::tool_error(kind, "documentNotFound", "no such document");
}

// Deadlines in requests are Unix times, hence the system clock here, while the schedule runs on
// the steady clock.
int64_t WallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

CMcpTestHost::CMcpTestHost()
{
    // One pair of trampolines per binary: the slots are set once for the process.
    api::mcp_set_post_callback(reinterpret_cast<uint64_t>(&CMcpTestHost::PostTrampoline));
    api::mcp_set_cancel_callback(reinterpret_cast<uint64_t>(&CMcpTestHost::CancelTrampoline));
    McpTestDocument doc;
    doc.path = "/docs/a.txt";
    doc.lines = {"alpha", "beta", "gamma"};
    m_documents.push_back(std::move(doc));
    m_thread = std::thread([this] { MainThread(); });
    // Stored last, so a call can reach this host only once its document and thread exist; until
    // then the post callback finds no host and refuses.
    g_Host.store(this);
}

CMcpTestHost::~CMcpTestHost()
{
    // New calls are cut off before the thread is told to stop. A step already running is finished
    // before the join returns, but calls still in the inbox or the schedule are dropped
    // unanswered.
    g_Host.store(nullptr);
    {
        // Set under the lock, or the thread could test m_quit, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(m_inboxMutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CMcpTestHost::SetChooser(Chooser chooser)
{
    std::lock_guard lock(m_mutex);
    m_chooser = std::move(chooser);
}

void CMcpTestHost::SetRefusing(bool refusing)
{
    std::lock_guard lock(m_inboxMutex);
    m_refusing = refusing;
}

void CMcpTestHost::SetDocuments(std::vector<McpTestDocument> documents)
{
    std::lock_guard lock(m_mutex);
    m_documents = std::move(documents);
}

uint64_t CMcpTestHost::Posted() const
{
    std::lock_guard lock(m_inboxMutex);
    return m_posted;
}

uint64_t CMcpTestHost::Submitted() const
{
    std::lock_guard lock(m_mutex);
    return m_submitted;
}

int CMcpTestHost::CancelCount(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cancels.find(id);
    return it == m_cancels.end() ? 0 : it->second;
}

// False also for an id that never reached the check in Step, such as a call scripted as Never or
// PollCancel.
bool CMcpTestHost::SawCancelled(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sawCancelled.find(id);
    return it != m_sawCancelled.end() && it->second;
}

uint64_t CMcpTestHost::PostAddress() noexcept
{
    return reinterpret_cast<uint64_t>(&CMcpTestHost::PostTrampoline);
}

std::vector<std::string> CMcpTestHost::PostedIds() const
{
    std::lock_guard lock(m_inboxMutex);
    return m_postedIds;
}

void CMcpTestHost::WaitIdle()
{
    std::unique_lock lock(m_inboxMutex);
    // All three parts are needed: while a batch gets its scripts or a step runs, the call is in
    // neither container and only m_busy shows it. A delayed call keeps the schedule filled, so
    // this waits for it too.
    m_idle.wait(lock, [&] { return m_inbox.empty() && m_queue.empty() && !m_busy; });
}

bool CMcpTestHost::PostTrampoline(const McpRequest* request)
{
    CMcpTestHost* host = g_Host.load();
    if (host == nullptr)
        return false;
    std::lock_guard lock(host->m_inboxMutex);
    // A refused call leaves no trace: it is neither counted in Posted nor listed in PostedIds.
    if (host->m_refusing || host->m_quit)
        return false;
    // Only queue: the table's lock is held while this runs. The copy keeps the host safe
    // from a server that drops its entries meanwhile.
    host->m_inbox.push_back(*request);
    ++host->m_posted;
    host->m_postedIds.push_back(request->id);
    host->m_wake.notify_one();
    return true;
}

void CMcpTestHost::CancelTrampoline(const uint8_t* id, size_t length)
{
    CMcpTestHost* host = g_Host.load();
    if (host == nullptr)
        return;
    // Only counts the call; the queue is left alone, and Step learns of a cancel by asking the
    // library. The id comes with a length, so no terminating zero is relied on.
    std::lock_guard lock(host->m_mutex);
    ++host->m_cancels[std::string(reinterpret_cast<const char*>(id), length)];
}

void CMcpTestHost::Schedule(std::chrono::steady_clock::time_point at, Item&& item)
{
    std::lock_guard lock(m_inboxMutex);
    m_queue.emplace(at, std::move(item));
}

void CMcpTestHost::MainThread()
{
    std::unique_lock inbox(m_inboxMutex);
    while (!m_quit) {
        if (!m_inbox.empty()) {
            std::vector<McpRequest> arrived;
            arrived.swap(m_inbox);
            // Set before the lock is let go, because the swap has just emptied the inbox and
            // WaitIdle would otherwise return too early.
            m_busy = true;
            inbox.unlock();
            std::vector<Item> items(arrived.size());
            {
                // The chooser runs under m_mutex, which is not recursive, so it must not call Run,
                // Submitted or other methods that take this lock. The inbox lock is free
                // meanwhile, so posting goes on.
                std::lock_guard lock(m_mutex);
                for (size_t i = 0; i < arrived.size(); ++i) {
                    items[i].script = m_chooser ? m_chooser(arrived[i]) : McpScript{};
                    items[i].request = std::move(arrived[i]);
                }
            }
            inbox.lock();
            // The whole batch shares one time, and a multimap keeps equal keys in the order of
            // insertion, so calls that arrive together run in the order they were posted.
            const auto now = std::chrono::steady_clock::now();
            for (Item& item : items)
                m_queue.emplace(now, std::move(item));
            continue;
        }
        if (m_queue.empty()) {
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(inbox);
            continue;
        }
        auto it = m_queue.begin();
        // The earliest call is not due yet. A new post ends the wait early, and the loop then
        // looks at everything afresh.
        if (it->first > std::chrono::steady_clock::now()) {
            m_busy = false;
            m_wake.wait_until(inbox, it->first);
            continue;
        }
        Item item = std::move(it->second);
        m_queue.erase(it);
        m_busy = true;
        // Step may lock m_inboxMutex again through Schedule. It also calls the library, whose
        // table lock is held when the post callback takes this mutex, so keeping it here could
        // deadlock.
        inbox.unlock();
        Step(item);
        inbox.lock();
    }
}

// Runs one step of a queued call on the host's main thread, with no lock of the host held
// while it calls into the service library.
void CMcpTestHost::Step(Item& item)
{
    using Kind = McpScript::Kind;
    const auto submit = [&](McpResultCpp result) {
        {
            // Counted before the answer is handed over, so whoever has received the answer finds
            // it included in Submitted.
            std::lock_guard lock(m_mutex);
            ++m_submitted;
        }
        api::mcp_submit_result(item.request.id, std::move(result));
    };
    switch (item.script.kind) {
    case Kind::Never:
        return;
    case Kind::PollCancel:
        if (api::mcp_is_cancelled(item.request.id))
            return submit(McpResultCpp::cancelled(item.request.kind));
        // The 4000th look is the last: after about 20 seconds (3999 waits of 5 ms) the call is
        // dropped without an answer.
        if (++item.stage < 4000)
            Schedule(std::chrono::steady_clock::now() + 5ms, std::move(item));
        return;
    case Kind::Late:
        // The first pass only sets the delay; the second goes on below, so cancellation and the
        // deadline are judged after the delay.
        if (item.stage == 0) {
            item.stage = 1;
            Schedule(std::chrono::steady_clock::now() + item.script.delay, std::move(item));
            return;
        }
        break;
    default:
        break;
    }
    // What the application does before it runs a call: a stopped call or a macro past its
    // deadline is answered as cancelled.
    const bool cancelled = api::mcp_is_cancelled(item.request.id);
    {
        std::lock_guard lock(m_mutex);
        m_sawCancelled[item.request.id] = cancelled;
    }
    // ignore_cancel waives only the cancel request, not a macro's deadline. A deadline of 0 or
    // less means none.
    if ((cancelled && !item.script.ignore_cancel) || (item.request.kind == McpToolKind::RunMacro && item.request.timeout_deadline_unix_ms > 0 &&
                                                      WallMs() >= item.request.timeout_deadline_unix_ms))
        return submit(McpResultCpp::cancelled(item.request.kind));
    McpResultCpp result;
    switch (item.script.kind) {
    case Kind::Error:
        result = McpResultCpp::tool_error(item.request.kind, "scriptedError", "the script asked for an error");
        break;
    case Kind::Oversized:
        // The result has this kind whatever tool was asked for.
        result.kind = McpToolKind::GetLinesRange;
        result.get_lines_range.text.assign(item.script.size, '\x01');
        break;
    default:
        result = Run(item.request);
        break;
    }
    if (item.script.kind == Kind::Twice) {
        // The tool runs once and its result is sent twice, so Submitted rises by two.
        McpResultCpp copy = result;
        submit(std::move(copy));
    }
    submit(std::move(result));
}

// Takes the lock that RunModel expects its caller to hold.
McpResultCpp CMcpTestHost::Run(const McpRequest& request)
{
    std::lock_guard lock(m_mutex);
    return RunModel(request);
}

McpResultCpp CMcpTestHost::RunModel(const McpRequest& request)
{
    McpResultCpp out;
    out.kind = request.kind;
    switch (request.kind) {
    case McpToolKind::GetLinesCount: {
        McpTestDocument* doc = FindDocument(m_documents, request.get_lines_count.filepath);
        if (doc == nullptr)
            return NoDocument(request.kind);
        out.get_lines_count.line_count = doc->lines.size();
        return out;
    }
    case McpToolKind::GetLinesRange:
    case McpToolKind::GetText: {
        const api::GetLinesRangeArgsCpp& a = request.get_lines_range;
        McpTestDocument* doc = FindDocument(m_documents, a.filepath);
        if (doc == nullptr)
            return NoDocument(request.kind);
        const uint64_t count = doc->lines.size();
        // GetText goes to the end of the document whatever end_line says. Lines count from 0 here
        // and the end is exclusive, unlike the 1-based positions of the other tools.
        const uint64_t end = request.kind == McpToolKind::GetText ? count : std::min(a.end_line.has_value ? a.end_line.value : count, count);
        const uint64_t maxChars = a.max_chars.has_value ? a.max_chars.value : UINT64_MAX;
        api::GetLinesRangeResultCpp& r = out.get_lines_range;
        r.start_line = a.start_line;
        r.document_line_count = count;
        uint64_t line = a.start_line;
        for (; line < end; ++line) {
            const std::string piece = doc->lines[line] + "\n";
            // Only whole lines are given, and the limit counts bytes with the line feed. With
            // alpha, beta, gamma and a limit of 11, the first two fit exactly (6 + 5), has_more is
            // set and end_line is 2, where the next request can start.
            if (r.text.size() + piece.size() > maxChars) {
                r.has_more = true;
                break;
            }
            r.text += piece;
        }
        r.end_line = line;
        r.text_mode = "text";
        return out;
    }
    case McpToolKind::GetSelText: {
        McpTestDocument* doc = FindDocument(m_documents, {});
        if (doc == nullptr)
            return NoDocument(request.kind);
        api::PositionCpp from = doc->anchor;
        api::PositionCpp to = doc->caret;
        // The caret may stand before the anchor, so the two ends are put in document order first.
        if (to.y < from.y || (to.y == from.y && to.x < from.x))
            std::swap(from, to);
        std::string text;
        for (int64_t y = from.y; y <= to.y && y <= static_cast<int64_t>(doc->lines.size()); ++y) {
            const std::string& l = doc->lines[static_cast<size_t>(y - 1)];
            const size_t x0 = y == from.y ? static_cast<size_t>(from.x - 1) : 0;
            const size_t x1 = y == to.y ? static_cast<size_t>(to.x - 1) : l.size();
            text += l.substr(std::min(x0, l.size()), x1 > x0 ? x1 - x0 : 0);
            if (y != to.y)
                text += "\n";
        }
        out.get_sel_text.text = std::move(text);
        out.get_sel_text.start_line = static_cast<uint64_t>(from.y);
        out.get_sel_text.end_line = static_cast<uint64_t>(to.y);
        return out;
    }
    case McpToolKind::SetCaretPos: {
        McpTestDocument* doc = FindDocument(m_documents, {});
        if (doc == nullptr)
            return NoDocument(request.kind);
        const api::PositionCpp p = request.set_caret_pos.position;
        // One column past the last byte is allowed, the place after the text: beta takes columns 1
        // to 5. A refused position leaves caret and anchor as they were.
        if (p.y < 1 || p.y > static_cast<int64_t>(doc->lines.size()) || p.x < 1 ||
            p.x > static_cast<int64_t>(doc->lines[static_cast<size_t>(p.y - 1)].size()) + 1) {
            McpResultCpp e = McpResultCpp::tool_error(request.kind, "invalidPosition", "the position is outside the document");
            e.error_context.position_x = {true, p.x};
            e.error_context.position_y = {true, p.y};
            return e;
        }
        doc->caret = p;
        if (!request.set_caret_pos.extend)
            doc->anchor = p;
        out.set_caret_pos.anchor = doc->anchor;
        out.set_caret_pos.caret = doc->caret;
        return out;
    }
    case McpToolKind::ReplaceDocumentText: {
        McpTestDocument* doc = FindDocument(m_documents, request.replace_document_text.filepath);
        if (doc == nullptr)
            return NoDocument(request.kind);
        doc->lines = SplitLines(request.replace_document_text.string);
        doc->caret = doc->anchor = {1, 1};
        return out;
    }
    case McpToolKind::EditTemp: {
        McpTestDocument doc;
        // Numbered by the documents there are before it is added; no file is made on disk.
        // Inserting it in front makes it the active document.
        doc.path = "/tmp/orvane-temp-" + std::to_string(m_documents.size());
        doc.lines = {""};
        doc.temporary = true;
        out.edit_temp.temp_path = doc.path;
        m_documents.insert(m_documents.begin(), std::move(doc));
        return out;
    }
    case McpToolKind::Find: {
        const api::FindArgsCpp& a = request.find;
        McpTestDocument* doc = FindDocument(m_documents, a.filepath);
        if (doc == nullptr)
            return NoDocument(request.kind);
        if (a.find_string.empty())
            return McpResultCpp::tool_error(request.kind, "invalidArguments", "the search text is empty");
        api::FindPageResultCpp& r = out.find_page;
        const uint64_t pageSize = a.max_matches.has_value ? a.max_matches.value : 100;
        api::PositionCpp from = a.start_from.has_value ? a.start_from.position : api::PositionCpp{1, 1};
        uint64_t total = 0;
        uint64_t lines = 0;
        for (size_t y = 0; y < doc->lines.size(); ++y) {
            const std::string& l = doc->lines[y];
            bool lineHit = false;
            // Moves on by one byte, so overlapping matches count: "aa" is found twice in "aaa".
            for (size_t x = l.find(a.find_string); x != std::string::npos; x = l.find(a.find_string, x + 1)) {
                ++total;
                lineHit = true;
                const api::PositionCpp at{static_cast<int64_t>(x + 1), static_cast<int64_t>(y + 1)};
                // Matches before the start position are in the totals but not on the page.
                if (at.y < from.y || (at.y == from.y && at.x < from.x))
                    continue;
                if (r.matches.size() < pageSize) {
                    r.matches.push_back({static_cast<uint64_t>(y + 1), a.find_string, {}});
                } else if (!r.has_more) {
                    // The first match that no longer fits is where the next page starts, so pages
                    // neither repeat nor skip one. The scan goes on for the totals.
                    r.has_more = true;
                    r.start_next_from = {true, at};
                }
            }
            lines += lineHit ? 1 : 0;
        }
        if (!a.skip_totals) {
            r.match_count = {true, total};
            r.matched_lines = {true, lines};
        }
        return out;
    }
    default:
        return McpResultCpp::tool_error(request.kind, "unsupported", "the test host does not run this tool");
    }
}

} // namespace ov::test
