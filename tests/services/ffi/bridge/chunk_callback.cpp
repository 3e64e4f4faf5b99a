// The test program's chunk_callback_ (the application defines its own).
#include "tests/services/ffi/bridge/bridge_test_util.h"

#include <mutex>

namespace api {

namespace {
std::mutex g_hookLock;
testing::ChunkHook g_hook;
} // namespace

void testing::SetChunkHook(ChunkHook hook)
{
    std::lock_guard lock(g_hookLock);
    g_hook = std::move(hook);
}

void chunk_callback_(std::unique_ptr<ResultCreateChatCompletionResponse> chunk)
{
    testing::ChunkHook hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        hook(std::move(chunk));
}

} // namespace api
