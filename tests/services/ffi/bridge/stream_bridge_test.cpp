// The streamed completion through the bridge: its chunks reach chunk_callback_ on the calling
// thread in order, a broken stream ends in one error chunk, and a blocking entry called inside
// the callback stops the process with a line naming it.
#include "services/ffi/http.h"
#include "services/ffi/providers.h"
#include "tests/services/ai/ai_test_util.h"
#include "tests/services/ffi/bridge/bridge_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace api {
namespace {

using providers::testing::TestCa;

constexpr const char* Chunk1 = R"(data: {"choices":[{"index":0,"delta":{"role":"assistant","content":"He"}}]})"
                               "\n\n";
constexpr const char* Chunk2 = R"(data: {"choices":[{"index":0,"delta":{"content":"llo"}}]})"
                               "\n\n";

/// What the callback saw of one chunk; the handle itself is freed inside the callback.
struct CSeenChunk {
    std::thread::id thread;
    bool bValue = false;
    std::string text;  ///< the first choice's content, or the error text
};

class StreamBridge : public ::testing::Test {
protected:
    StreamBridge() : m_mock(TestCa().Good()) {}

    void SetUp() override
    {
        providers::testing::ClearProxyEnvironment();
        providers::openai::OpenAIClientOptions options;
        options.trustFile = TestCa().CaFile();
        options.backoffFirst = std::chrono::milliseconds(1);
        providers::openai::SetBridgeOptions(std::move(options));
        m_mock.Server().Post("/whole/chat/completions", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(Chunk1) + Chunk2 + "data: [DONE]\n\n", "text/event-stream");
        });
        m_mock.Server().Post("/cut/chat/completions", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/event-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset > 0)
                    return false;  // drops the connection mid-answer
                const std::string both = std::string(Chunk1) + Chunk2;
                sink.write(both.data(), both.size());
                return true;
            });
        });
        m_mock.Server().Post("/refused/chat/completions", providers::testing::Json(R"({"error":{"message":"bad key","type":"auth"}})", 401));
        m_mock.Start();
        testing::SetChunkHook([this](std::unique_ptr<ResultCreateChatCompletionResponse> chunk) {
            CSeenChunk seen{std::this_thread::get_id(), chunk->has_value(), {}};
            seen.text = seen.bValue ? chunk->value().choices.at(0).message.content : chunk->err_to_string();
            m_seen.push_back(std::move(seen));
        });
    }
    void TearDown() override { testing::SetChunkHook({}); }

    std::unique_ptr<ResultEmptyResponse> Stream(const std::string& base)
    {
        auto made = new_openai("sk-test", m_mock.Url(base), "");
        EXPECT_TRUE(made->has_value());
        ChatCompletionRequest chat;
        chat.model = "gpt-5";
        return made->value()->completion_stream(std::move(chat));
    }

    ov::test::CMockServer m_mock;
    std::vector<CSeenChunk> m_seen;
};

TEST_F(StreamBridge, ChunksReachTheCallbackInOrderOnTheCallingThread)
{
    auto result = Stream("/whole");
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].text, "He");
    EXPECT_EQ(m_seen[1].text, "llo");
    for (const auto& seen : m_seen) {
        EXPECT_TRUE(seen.bValue);
        EXPECT_EQ(seen.thread, std::this_thread::get_id());
    }
}

TEST_F(StreamBridge, BrokenStreamEndsInOneErrorChunk)
{
    auto result = Stream("/cut");
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].text, "He");
    EXPECT_EQ(m_seen[1].text, "llo");
    EXPECT_FALSE(m_seen[2].bValue);
    EXPECT_EQ(m_seen[2].text.rfind("stream failed: ", 0), 0u) << m_seen[2].text;
}

TEST_F(StreamBridge, RefusedRequestIsTheWrappersErrorAndNoChunk)
{
    auto result = Stream("/refused");
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), "401 Unauthorized auth: bad key");
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(StreamBridge, BlockingEntryInsideTheCallbackStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct CCase {
        const char* entry;
        std::function<void()> call;
    };
    const std::string url = m_mock.Url("/whole/chat/completions");
    const CCase cases[] = {
        {"fetch", [url] { api::fetch({url, {"", {}, "GET"}}); }},
        {"OpenAIClient::list_models", [this] { new_openai("k", m_mock.Url("/whole"), "")->value()->list_models(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        testing::SetChunkHook([&c](std::unique_ptr<ResultCreateChatCompletionResponse>) { c.call(); });
        EXPECT_DEATH(Stream("/whole"),
                     ::testing::HasSubstr(std::string("bridge function ") + c.entry +
                                          " stopped: called on a thread of the service runtime or inside one of its callbacks"));
    }
}

} // namespace
} // namespace api
