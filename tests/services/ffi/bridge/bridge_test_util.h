#pragma once
// Helpers of the bridge tests: the chunk callback's test hook.

#include "services/ffi/providers.h"

#include <functional>
#include <memory>

namespace api::testing {

/// What the test program's chunk_callback_ does with each chunk; empty: it drops the chunk.
using ChunkHook = std::function<void(std::unique_ptr<ResultCreateChatCompletionResponse>)>;
void SetChunkHook(ChunkHook hook);

} // namespace api::testing
