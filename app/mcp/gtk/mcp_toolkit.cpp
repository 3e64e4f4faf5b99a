#include "app/mcp/gtk/mcp_toolkit.h"

#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/macros/gtk/active_document.h"
#include "app/mcp/gtk/chat_tools.h"
#include "app/mcp/gtk/mcp_documents.h"
#include "app/mcp/gtk/mcp_moves.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/mcp_server.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/launch.h"
#include "core/runtime/host/progress_hooks.h"

#include <gtk/gtk.h>

#include <memory>

namespace {

// One pass of the main loop that returns within 50 ms: a timer wakes a pass that would
// otherwise wait for an event.
void IteratePass()
{
    // The runner waits between tools for work the loop posts (a document's read ending): an
    // operation a tool ran before has ended, and its hold would keep that work back.
    OVEndCoreOperationHold();
    // Every caller's pass (the read waits of the chat's tools and of macros too) runs outside
    // the call's stop scope: what it runs is not the call's work.
    const CProgressCancelScope notTheCalls(nullptr);
    bool fired = false;
    const guint timer = g_timeout_add(50, +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &fired);
    g_main_context_iteration(nullptr, TRUE);
    if (!fired)
        g_source_remove(timer);
}

}  // namespace

void OVInstallMcpToolkit()
{
    COVMcpHost& host = OVMcpToolHost();
    host.activeDocument = [] { return OVMacroActiveDocument(nullptr); };
    host.hasView = [](const COVDocument& doc) { return ov::gtk::OVDocumentWindow(doc.Id()) != nullptr; };
    host.window = [](const COVDocument& doc) { return ov::gtk::OVDocumentWindow(doc.Id()); };
    host.iterate = IteratePass;
    host.whenIdle = [](std::function<void()> work) {
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
            OVMcpRunIdleWork(*run);  // no exception leaves the callback
            return G_SOURCE_REMOVE;
        }, new std::function<void()>(std::move(work)), nullptr);
    };
    OVInstallChatTools();
    OVInstallMcpPanes();
    OVInstallMcpDocumentTools();
    OVLaunchHook(OVLaunchStep::McpServer) = [] {
        OVMcpServer::StartIfEnabled();
        return 0;
    };
}
