#include "app/mcp/mcp_server.h"

#include "app/ai/ai_switch.h"
#include "app/documents/document_list.h"
#include "app/documents/main_queue.h"
#include "app/macros/objects/macro_host.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/progress_hooks.h"

#include <cstdio>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

// A call waiting for the main thread: the request stays the server's until it is answered
// or the server shut down.
struct CQueuedCall {
    const api::McpRequest* request;
    uint64_t generation;
};

struct CIntake {
    bool registered = false;
    uint64_t listener = 0;
    bool toolRunning = false;
    bool inCall = false;  // a call's tool is on the stack (its nested main-loop passes too)
    std::deque<CQueuedCall> waiting;
    std::vector<std::function<void()>> afterCall;  // work waiting for the call's answer
};

CIntake& Intake()
{
    static CIntake intake;
    return intake;
}

// How far the open documents' texts have changed: each document's count of changes that
// changed text (the clearings of the modified flag left out), with its name then.
struct CTextMark {
    uint64_t id;
    uint64_t changes;
    std::u16string name;
    std::optional<std::u16string> path;
};

uint64_t TextChanges(const CBasicDoc& doc)
{
    return doc.m_nModifyCount.load(std::memory_order_relaxed) - doc.m_nUnmodifyCount.load(std::memory_order_relaxed);
}

CTextMark MarkOf(const COVDocument& doc, const CBasicDoc& core)
{
    CTextMark mark {doc.Id(), TextChanges(core), u"the untitled document", std::nullopt};
    if (!doc.Path().empty()) {
        mark.path = Utf8ToU16(OVDisplayText(doc.Path()));
        mark.name = OVMcpQuotedPath(*mark.path);
    }
    return mark;
}

std::vector<CTextMark> TextMarks()
{
    std::vector<CTextMark> marks;
    for (const std::shared_ptr<COVDocument>& doc : CDocumentList::Shared().Documents())
        if (const CBasicDoc* core = doc ? doc->CoreDocument() : nullptr)
            marks.push_back(MarkOf(*doc, *core));
    return marks;
}

// The answer of a call whose long operation stopped at the client's cancel (or at the call's
// time): "cancelled", with what the tool did: nothing, or the documents it changed before
// the stop and whether Undo takes that back, and the documents opened or closed while it ran.
api::McpResultCpp StoppedResult(api::McpToolKind kind, const std::vector<CTextMark>& before)
{
    std::u16string changed;
    std::optional<std::u16string> path;
    const auto add = [&](const CTextMark& mark, std::u16string_view what) {
        if (!path)
            path = mark.path;
        changed += (changed.empty() ? u"" : u"; ") + mark.name + std::u16string(what);
    };
    for (const CTextMark& mark : before) {
        const std::shared_ptr<COVDocument> doc = CDocumentList::Shared().Find(mark.id);
        CBasicDoc* core = doc ? doc->CoreDocument() : nullptr;
        if (!core || doc->Closed()) {
            add(mark, u" was closed while the call ran");
            continue;
        }
        if (TextChanges(*core) == mark.changes)
            continue;
        // Undo is given up (lost, or switched off for this operation by the progress window's
        // discard) or there is a step to take back.
        const auto& edit = core->GetEditState();
        const bool undoable = !core->IsUndoEmpty() && !edit.m_bHistoryLost && !edit.m_bHistoryOff;
        add(MarkOf(*doc, *core), undoable ? u" holds what it changed before the stop, and Undo takes that back"
                                          : u" holds what it changed before the stop, which cannot be undone");
    }
    for (const CTextMark& now : TextMarks()) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const CTextMark& mark) { return mark.id == now.id; });
        if (!known)
            add(now, u" was opened while the call ran");
    }
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_ToolErrorCancelled, path, std::nullopt,
                      changed.empty() ? std::u16string(u"it stopped before changing any document")
                                      : u"it stopped part-way: " + changed);
    result.kind = kind;
    return result;
}

bool Dropped(uint64_t generation)
{
    COVMcpModuleState& module = OVMcpModule();
    return module.shutDown.load(std::memory_order_acquire) ||
           module.generation.load(std::memory_order_acquire) != generation;
}

void RunCall(const CQueuedCall& queued)
{
    if (Dropped(queued.generation))
        return;
    const COVMcpBridgeCalls& bridge = OVMcpBridgeCalls();
    // A text longer than a request carries is refused before the record is copied.
    if (const std::optional<std::string_view> key = OVMcpTooLongTextArgument(*queued.request)) {
        const std::string id = queued.request->id;
        bridge.submit(id, OVMcpTooLongTextResult(queued.request->kind, *key));
        return;
    }
    // A nested main-loop pass in the tool may shut the server down, which frees its records:
    // the server's record is held for the call (no copy of its texts, up to 16 MiB each), and
    // copied only when the server holds none under its id (a record posted by hand).
    std::shared_ptr<const api::McpRequest> held =
        bridge.holdRequest ? bridge.holdRequest(queued.request->id) : nullptr;
    if (held.get() != queued.request)
        held = std::make_shared<const api::McpRequest>(*queued.request);
    const api::McpRequest& request = *held;
    auto submitCancelled = [&] {
        api::McpResultCpp cancelled = OVMcpCancelledResult();
        cancelled.kind = request.kind;
        bridge.submit(request.id, std::move(cancelled));
    };
    if (bridge.isCancelled(request.id)) {
        submitCancelled();
        return;
    }
    const int64_t deadline = request.timeout_deadline_unix_ms;
    if (request.kind == api::McpToolKind::RunMacro && deadline >= 1 && deadline <= OVMcpToolHost().unixMs()) {
        submitCancelled();
        return;
    }
    std::shared_ptr<COVDocument> document = OVMcpToolHost().activeDocument();
    OVMacroHost host;
    host.SetWindow(document ? OVMcpToolHost().window(*document) : nullptr);
    host.SetQuiet(request.kind != api::McpToolKind::RunMacro);
    if (deadline >= 1)
        host.SetBusyWaitDeadline(double(deadline) / 1000.0);
    host.SetCancelled([&bridge, id = request.id] { return bridge.isCancelled(id); });
    api::McpResultCpp result;
    const bool macro = request.kind == api::McpToolKind::RunMacro;
    const std::vector<CTextMark> before = macro ? std::vector<CTextMark>() : TextMarks();
    {
        // The client's cancel and the call's time stop the tool's long operations as the
        // progress window's Cancel does (a macro's own time too: the server leaves it to us).
        CProgressCancelScope stop([&bridge, id = request.id, macro, deadline] {
            return bridge.isCancelled(id) || (macro && deadline >= 1 && OVMcpToolHost().unixMs() >= deadline);
        });
        const uint64_t noMemoryBefore = ov::chat::NoMemoryAnswers();
        try {
            result = OVMcpToolRunner()(request, std::move(document), host);
        } catch (const std::bad_alloc&) {
            result = {};
            ov::chat::SetNoMemoryError(result);
            result.kind = request.kind;
        }
        // A tool whose operation was stopped by the ask and failed answers what it did; one
        // that finished all the same (its operation could not be stopped then) keeps its
        // answer, and a macro answers its stop itself.
        // Out of memory stays the answer: the stop did not cause it.
        const bool noMemory = ov::chat::NoMemoryAnswers() != noMemoryBefore;
        if (stop.Stopped() && !macro && result.is_error && result.error_code != "cancelled" && !noMemory)
            result = StoppedResult(request.kind, before);
    }
    if (Dropped(queued.generation))
        return;
    bridge.submit(request.id, std::move(result));
}

// Runs the waiting calls in arrival order, one at a time; a call that arrives while a tool
// runs (its nested main-loop passes included) joins the queue and runs after it.
void Arrived(CQueuedCall call)
{
    CIntake& intake = Intake();
    intake.waiting.push_back(call);
    if (intake.toolRunning)
        return;
    intake.toolRunning = true;
    while (!intake.waiting.empty()) {
        const CQueuedCall next = intake.waiting.front();
        intake.waiting.pop_front();
        {
            struct CInCall {
                CInCall() { Intake().inCall = true; }
                ~CInCall() { Intake().inCall = false; }
            } inCall;
            RunCall(next);
        }
        // The call was answered: the work that waited for it (a quit asked from inside its
        // nested pass) runs now, with no call on the stack, before the next call.
        std::vector<std::function<void()>> after;
        after.swap(intake.afterCall);
        for (const std::function<void()>& run : after)
            run();
    }
    intake.toolRunning = false;
}

}  // namespace

COVMcpModuleState& OVMcpModule()
{
    static COVMcpModuleState* state = new COVMcpModuleState;  // read by service threads until exit
    return *state;
}

OVMcpToolRunnerFn& OVMcpToolRunner()
{
    static OVMcpToolRunnerFn runner = OVMcpRunTool;
    return runner;
}

extern "C" bool OrvaneMcpPost(const api::McpRequest* request)
{
    COVMcpModuleState& module = OVMcpModule();
    if (module.shutDown.load(std::memory_order_acquire))
        return false;
    const uint64_t generation = module.generation.load(std::memory_order_acquire);
    // A page computed ahead for another call gives the main thread back at once.
    OVMcpFindAheadCallArrived(*request);
    OVPostToMain([request, generation] { Arrived({request, generation}); });
    return true;
}

void OVMcpServer::StartIfEnabled()
{
    CIntake& intake = Intake();
    if (!intake.registered) {
        intake.registered = true;
        OVMcpBridgeCalls().setPostCallback(uint64_t(reinterpret_cast<uintptr_t>(&OrvaneMcpPost)));
        intake.listener = OVAI::AddChangedListener([] { OVMcpServer::ApplyOptions(); });
    }
    ApplyOptions();
}

void OVMcpServer::ApplyOptions()
{
    COVMcpModuleState& module = OVMcpModule();
    if (OVOptionBool("MCPEnabled")) {
        const bool wanted = OVAI::Enabled();
        if (wanted == module.running)
            return;
        if (wanted) {
            module.running = OVMcpBridgeCalls().pipeStart(OVAppVersion());
            if (!module.running) {
                std::fprintf(stderr, "%s\n", OVMcpListenerOwnedLine);
                std::fflush(stderr);
            }
            return;
        }
    } else if (!module.running) {
        return;
    }
    OVMcpBridgeCalls().pipeStop();
    module.running = false;
}

void OVMcpServer::Shutdown()
{
    COVMcpModuleState& module = OVMcpModule();
    module.shutDown.store(true, std::memory_order_release);
    module.generation.fetch_add(1, std::memory_order_acq_rel);
    OVMcpBridgeCalls().serverStop();
    module.running = false;
}

void OVMcpServer::SetMcpEnabled(bool enabled)
{
    OVSetOptionInt("MCPEnabled", enabled ? 1 : 0);
    StartIfEnabled();
}

bool OVMcpServer::Running()
{
    return OVMcpModule().running;
}

bool OVMcpServer::ToolRunning()
{
    return Intake().toolRunning;
}

void OVMcpServer::AfterCall(std::function<void()> run)
{
    CIntake& intake = Intake();
    if (!intake.inCall) {
        run();
        return;
    }
    intake.afterCall.push_back(std::move(run));
}

bool OVMcpServer::CallOnStack()
{
    return Intake().inCall;
}

bool OVMcpServer::WorkWaitsForCall()
{
    return !Intake().afterCall.empty();
}

void OVMcpResetForTest()
{
    CIntake& intake = Intake();
    if (intake.listener)
        OVAI::RemoveChangedListener(intake.listener);
    intake.registered = false;
    intake.listener = 0;
    intake.waiting.clear();
    intake.afterCall.clear();
    COVMcpModuleState& module = OVMcpModule();
    module.running = false;
    module.shutDown.store(false, std::memory_order_release);
    module.generation.fetch_add(1, std::memory_order_acq_rel);
}
