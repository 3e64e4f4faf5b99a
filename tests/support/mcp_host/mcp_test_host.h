#pragma once
// A stand-in for the application's side of MCP tool calls: the post callback queues each
// call for a "main thread" of the host's own, which runs it on documents held in memory and
// answers through mcp_submit_result as the call's script says.

#include "services/ffi/mcp_records.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::test {

/// How the host answers one call.
struct McpScript {
    enum class Kind : uint8_t {
        AtOnce,     ///< run the tool and answer
        Late,       ///< run the tool and answer after `delay`
        Never,      ///< never answer
        Twice,      ///< answer, then answer again
        Error,      ///< answer with a tool error
        Oversized,  ///< answer with a text of `size` bytes
        PollCancel, ///< look at mcp_is_cancelled every few ms; answer cancelled once it is true
    };
    Kind kind = Kind::AtOnce;
    std::chrono::milliseconds delay{0};
    size_t size = 0;
    /// Run and answer even when the server asked the call to stop.
    bool ignore_cancel = false;
};

/// One document of the model.
struct McpTestDocument {
    std::string path;
    std::vector<std::string> lines;
    api::PositionCpp caret{1, 1};
    api::PositionCpp anchor{1, 1};
    bool temporary = false;
};

class CMcpTestHost {
public:
    using Chooser = std::function<McpScript(const api::McpRequest&)>;

    /// Registers the binary's one post and cancel trampolines (once) and makes this host the
    /// one they reach; starts the host's main thread.
    CMcpTestHost();
    ~CMcpTestHost();
    CMcpTestHost(const CMcpTestHost&) = delete;
    CMcpTestHost& operator=(const CMcpTestHost&) = delete;

    void SetChooser(Chooser chooser);
    /// While set, the post callback refuses every call.
    void SetRefusing(bool refusing);
    /// Replaces the documents; the first is active.
    void SetDocuments(std::vector<McpTestDocument> documents);

    /// Runs a request on the model (what the main thread does for AtOnce).
    api::McpResultCpp Run(const api::McpRequest& request);

    uint64_t Posted() const;
    uint64_t Submitted() const;
    /// How often the cancel callback was called with this id text.
    int CancelCount(const std::string& id) const;
    /// Whether mcp_is_cancelled answered true when the host answered the call with this id.
    bool SawCancelled(const std::string& id) const;
    /// The post callback's address (the one registered for the process).
    static uint64_t PostAddress() noexcept;
    /// Ids the host has seen posted, in order.
    std::vector<std::string> PostedIds() const;
    /// Waits until the main thread has nothing queued or scheduled.
    void WaitIdle();

private:
    struct Item {
        api::McpRequest request;
        McpScript script;
        int stage = 0;
    };
    static bool PostTrampoline(const api::McpRequest* request);
    static void CancelTrampoline(const uint8_t* id, size_t length);
    void MainThread();
    void Step(Item& item);
    api::McpResultCpp RunModel(const api::McpRequest& request);
    void Schedule(std::chrono::steady_clock::time_point at, Item&& item);

    // The inbox: what the post callback touches (it runs under the library's table lock, so
    // it takes only this short lock), and the main thread's schedule.
    mutable std::mutex m_inboxMutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<api::McpRequest> m_inbox;
    std::multimap<std::chrono::steady_clock::time_point, Item> m_queue;
    bool m_busy = false;
    bool m_quit = false;
    bool m_refusing = false;
    uint64_t m_posted = 0;
    std::vector<std::string> m_postedIds;

    // The model and what tests read back.
    mutable std::mutex m_mutex;
    Chooser m_chooser;
    std::vector<McpTestDocument> m_documents;
    uint64_t m_submitted = 0;
    std::map<std::string, int> m_cancels;
    std::map<std::string, bool> m_sawCancelled;
    std::thread m_thread;
};

} // namespace ov::test
