// The one-shot message over the four providers against one HTTPS mock: the exact request
// bodies (keys in order), the answer text taken out of each reply, and the failures.

#include "services/ai/unified_ai.h"
#include "services/ffi/providers.h"
#include "services/runtime/runtime.h"
#include "tests/services/ai/ai_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace api::providers::unified_ai {
namespace {

using testing::TestCa;

TEST(UnifiedReasoning, ModelNameRules)
{
    const std::pair<const char*, std::optional<ReasoningEffort>> cases[] = {
        {"gpt-4o-mini", std::nullopt},
        {"my-gpt-3.5-turbo-finetune", std::nullopt},
        {"gpt-5", ReasoningEffort::Minimal},
        {"gpt-5-mini", ReasoningEffort::Minimal},
        {"gpt-5.1", ReasoningEffort::None},
        {"gpt-5.2", ReasoningEffort::None},
        {"gpt-5.1-codex", ReasoningEffort::None},
        {"gpt-5.3", ReasoningEffort::None},
        {"gpt-5.1x", ReasoningEffort::None},
        {"gpt-5x", ReasoningEffort::Minimal},
        {"o3", std::nullopt},
        {"GPT-4o", std::nullopt},
        {"local-gemma-3", ReasoningEffort::Minimal},
        {"gpt-5-chat-latest", std::nullopt},
        {"gpt-5.1-chat", std::nullopt},
        {"gpt-", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [model, effort] : cases)
        EXPECT_EQ(get_reasoning(model), effort) << model;
}

class UnifiedMock : public ::testing::Test {
protected:
    UnifiedMock() : m_mock(TestCa().Good()) {}
    void SetUp() override
    {
        testing::ClearProxyEnvironment();
        m_mock.Server().Post(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(q.path);
            m_bodies.push_back(q.body);
            r.status = m_status;
            r.set_content(m_answer, "application/json");
        });
        m_mock.Start();
    }

    UnifiedOptions Options() const
    {
        UnifiedOptions options;
        options.provider = testing::FastOptions();
        options.openai.trustFile = TestCa().CaFile();
        options.openai.backoffFirst = std::chrono::milliseconds(1);
        return options;
    }

    std::unique_ptr<ResultUnifiedAICreateMessageResult> Send(UnifiedAICreateMessageParams params)
    {
        return http::runtime::BlockOn(unified_ai_create_message_async(std::move(params), Options()));
    }

    ov::test::CMockServer m_mock;
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_answer;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_bodies;
};

TEST_F(UnifiedMock, RequestsAndAnswersByProvider)
{
    struct CCase {
        const char* name;
        Provider provider;
        const char* model;
        uint32_t maxTokens;
        std::vector<float> temperature;
        const char* answer;
        const char* path;
        const char* body;
        const char* message;
    };
    const float nan = std::nanf("");
    const CCase cases[] = {
        {"anthropic_tool_use_only", Provider::Anthropic, "claude-x", 0, {0.5f},
         R"({"content":[{"type":"tool_use","id":"t","name":"f","input":{}}]})", "/anthropic/messages",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"claude-x","max_tokens":4096,"thinking":{"type":"disabled"}})",
         ""},
        {"anthropic_text_after_thinking", Provider::Anthropic, "claude-x", 100, {},
         R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"Hello"},{"type":"text","text":"no"}]})",
         "/anthropic/messages",
         R"({"messages":[{"role":"user","content":"Hi"}],"model":"claude-x","max_tokens":100,"thinking":{"type":"disabled"}})",
         "Hello"},
        {"deepseek_bare", Provider::DeepSeek, "ds-chat", 0, {}, R"({"choices":[{"message":{"content":"ok"}}]})",
         "/deepseek/chat/completions",
         R"({"model":"ds-chat","messages":[{"role":"user","content":"Hi"}],"thinking":{"type":"disabled"}})", "ok"},
        {"deepseek_full", Provider::DeepSeek, "ds-chat", 100, {0.7f}, R"({"choices":[]})", "/deepseek/chat/completions",
         R"({"model":"ds-chat","messages":[{"role":"user","content":"Hi"}],"max_tokens":100,"thinking":{"type":"disabled"},"temperature":0.7})",
         ""},
        {"deepseek_null_content", Provider::DeepSeek, "ds-chat", 0, {nan}, R"({"choices":[{"message":{"content":null}}]})",
         "/deepseek/chat/completions",
         R"({"model":"ds-chat","messages":[{"role":"user","content":"Hi"}],"thinking":{"type":"disabled"},"temperature":null})",
         ""},
        {"google_full", Provider::Google, "gemini-2.5-flash", 2048, {0.5f}, R"({"candidates":[]})",
         "/google/v1beta/models/gemini-2.5-flash:generateContent",
         R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}],"generationConfig":{"maxOutputTokens":2048,"thinkingConfig":{"thinkingBudget":0},"temperature":0.5}})",
         ""},
        {"google_text", Provider::Google, "gemini", 0, {},
         R"({"candidates":[{"content":{"role":"model","parts":[{"text":"G"},{"text":"no"}]}}]})",
         "/google/v1beta/models/gemini:generateContent",
         R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}],"generationConfig":{"thinkingConfig":{"thinkingBudget":0}}})",
         "G"},
        {"openai_gpt5_mini", Provider::OpenAI, "gpt-5-mini", 0, {},
         R"({"output":[{"type":"reasoning","summary":[]},{"type":"message","content":[{"type":"refusal","refusal":"x"}]},
            {"type":"message","content":[{"type":"output_text","text":"O"}]}]})",
         "/openai/responses", R"({"input":"Hi","model":"gpt-5-mini","reasoning":{"effort":"minimal"}})", "O"},
        {"openai_gpt51", Provider::OpenAI, "gpt-5.1", 10, {0.25f}, R"({"output":[]})", "/openai/responses",
         R"({"input":"Hi","max_output_tokens":10,"model":"gpt-5.1","reasoning":{"effort":"none"},"temperature":0.25})", ""},
        {"openai_gpt4o", Provider::OpenAI, "gpt-4o", 500, {}, R"({"output":[]})", "/openai/responses",
         R"({"input":"Hi","model":"gpt-4o"})", ""},
        {"openai_chat_latest", Provider::OpenAI, "gpt-5-chat-latest", 0, {}, R"({"output":[]})", "/openai/responses",
         R"({"input":"Hi","model":"gpt-5-chat-latest"})", ""},
        {"openai_gemma", Provider::OpenAI, "local-gemma-3", 0, {}, R"({"output":[]})", "/openai/responses",
         R"({"input":"Hi","model":"local-gemma-3","reasoning":{"effort":"minimal"}})", ""},
    };
    const char* bases[] = {"/anthropic", "/deepseek", "/google", "/openai"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_answer = c.answer;
        UnifiedAICreateMessageParams params{"Hi", c.provider, "key", m_mock.Url(bases[size_t(c.provider)]), "",
                                            c.model, c.maxTokens, c.temperature};
        auto result = Send(params);
        ASSERT_TRUE(result->has_value()) << result->err_to_string();
        EXPECT_EQ(result->value().message, c.message);
        std::lock_guard lock(m_mutex);
        ASSERT_FALSE(m_paths.empty());
        EXPECT_EQ(m_paths.back(), c.path);
        EXPECT_EQ(m_bodies.back(), c.body);
    }
}

TEST_F(UnifiedMock, Failures)
{
    m_answer = R"({"content":[]})";
    const Provider providers[] = {Provider::Anthropic, Provider::DeepSeek, Provider::Google};
    m_status = 429;
    m_answer = "slow down";
    for (const Provider provider : providers) {
        SCOPED_TRACE(int(provider));
        const size_t before = m_paths.size();
        auto result = Send({"Hi", provider, "key", m_mock.Url("/p"), "", "m", 0, {}});
        ASSERT_FALSE(result->has_value());
        const std::string text = result->err_to_string();
        EXPECT_EQ(text.rfind("HTTP status error (429", 0), 0u) << text;
        EXPECT_NE(text.find("\nResponse: slow down"), std::string::npos) << text;
        EXPECT_EQ(m_paths.size() - before, 4u);
    }

    m_status = 200;
    m_answer = R"({"promptFeedback":{}})";
    auto noCandidates = Send({"Hi", Provider::Google, "key", m_mock.Url("/g"), "", "m", 0, {}});
    ASSERT_FALSE(noCandidates->has_value());
    EXPECT_EQ(noCandidates->err_to_string().rfind("error decoding response body", 0), 0u) << noCandidates->err_to_string();
    EXPECT_NE(noCandidates->err_to_string().find("missing field `candidates`"), std::string::npos);

    const size_t before = m_paths.size();
    auto unsupported = Send({"Hi", Provider(4), "key", m_mock.Url("/x"), "", "m", 0, {}});
    ASSERT_FALSE(unsupported->has_value());
    EXPECT_EQ(unsupported->err_to_string(), UnsupportedProviderText);
    EXPECT_EQ(m_paths.size(), before);
    EXPECT_EQ(m_mock.Seen().size(), before);

    for (const Provider provider : {Provider::Anthropic, Provider::DeepSeek, Provider::Google, Provider::OpenAI}) {
        SCOPED_TRACE(int(provider));
        auto invalid = Send({"bad \xff text", provider, "key", m_mock.Url("/x"), "", "m", 0, {}});
        ASSERT_FALSE(invalid->has_value());
        EXPECT_EQ(invalid->err_to_string(), "failed to serialize request: a name or text is not valid UTF-8");
    }
    EXPECT_EQ(m_mock.Seen().size(), before);

    auto badBase = Send({"Hi", Provider::Anthropic, "key", "not a url", "", "m", 0, {}});
    ASSERT_FALSE(badBase->has_value());
}

TEST(UnifiedEntry, UnsupportedProviderThroughTheBridge)
{
    auto result = ::api::unified_ai_create_message({"Hi", Provider(9), "k", "https://127.0.0.1:1", "", "m", 0, {}});
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), "unsupported provider");
}

} // namespace
} // namespace api::providers::unified_ai
