// The streamed completion on its own unit: only programs that call it need chunk_callback_.
#include "services/ffi/providers.h"

#include "services/runtime/blocking_entry.h"

namespace api {

std::unique_ptr<ResultEmptyResponse> OpenAIClient::completion_stream(ChatCompletionRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::completion_stream", [&] {
        const providers::openai::ChunkSink sink = &chunk_callback_;
        return m_client.completion_stream(std::move(request), sink);
    });
}

} // namespace api
