#pragma once
// The MCP side's tests without a display: a bridge that records what the application asks
// of the service library, a runner host over one document of the test's own, and a main
// loop the test drains itself.

#include "app/ai/ai_switch.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/mcp_server.h"
#include "app/mcp/tool_runner.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

/// What the application asked of the bridge.
struct CBridgeRecord {
    int registrations = 0;
    int starts = 0;
    int stops = 0;
    int serverStops = 0;
    bool refuseStart = false;
    std::set<std::string> cancelled;
    std::vector<std::pair<std::string, api::McpResultCpp>> submitted;
};

/// Replaces the bridge calls and the runner's host for one test; a fresh module state.
class CMcpTestRig {
public:
    CMcpTestRig()
    {
        StartCoreOnce();
        m_savedBridge = OVMcpBridgeCalls();
        m_savedHost = OVMcpToolHost();
        m_savedRunner = OVMcpToolRunner();
        OVMcpResetForTest();
        COVMcpBridgeCalls& bridge = OVMcpBridgeCalls();
        bridge.setPostCallback = [this](uint64_t) { ++record.registrations; };
        bridge.pipeStart = [this](std::string_view) {
            ++record.starts;
            return !record.refuseStart;
        };
        bridge.pipeStop = [this] { ++record.stops; };
        bridge.serverStop = [this] { ++record.serverStops; };
        bridge.isCancelled = [this](std::string_view id) { return record.cancelled.count(std::string(id)) > 0; };
        bridge.submit = [this](std::string_view id, api::McpResultCpp result) {
            record.submitted.emplace_back(std::string(id), std::move(result));
        };
        COVMcpHost& host = OVMcpToolHost();
        host.activeDocument = [this] { return document; };
        host.hasView = [this](const COVDocument&) { return hasView; };
        host.window = [](const COVDocument&) -> GtkWindow* { return nullptr; };
        host.iterate = [this] {
            ++iterations;
            if (onIterate)
                onIterate();
            if (!RunOnePosted())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~CMcpTestRig()
    {
        OVMcpResetForTest();
        OVMcpBridgeCalls() = m_savedBridge;
        OVMcpToolHost() = m_savedHost;
        OVMcpToolRunner() = m_savedRunner;
    }
    CMcpTestRig(const CMcpTestRig&) = delete;
    CMcpTestRig& operator=(const CMcpTestRig&) = delete;

    /// Runs posted work until nothing is left.
    void Drain()
    {
        while (RunOnePosted()) {
        }
    }
    /// Runs the oldest posted work; false when none waits.
    bool RunOnePosted()
    {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty())
                return false;
            work = std::move(m_posted.front());
            m_posted.erase(m_posted.begin());
        }
        work();
        return true;
    }

    CAppTestHome home;
    CBridgeRecord record;
    std::shared_ptr<COVDocument> document;
    bool hasView = true;
    int iterations = 0;
    std::function<void()> onIterate;

private:
    struct CPoster {
        explicit CPoster(CMcpTestRig& rig)
        {
            OVSetMainPoster([&rig](std::function<void()> work) {
                std::lock_guard lock(rig.m_mutex);
                rig.m_posted.push_back(std::move(work));
            });
        }
        ~CPoster() { OVSetMainPoster(nullptr); }
    };
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
    CPoster m_poster {*this};
    COVMcpBridgeCalls m_savedBridge;
    COVMcpHost m_savedHost;
    OVMcpToolRunnerFn m_savedRunner;
};

/// A request of that kind with a well-formed id.
inline api::McpRequest McpCall(api::McpToolKind kind, std::string id = "toolcall_0123456789abcdefghijklmnop")
{
    api::McpRequest request;
    request.id = std::move(id);
    request.kind = kind;
    return request;
}
