// Long-running operations of the Gemini client: the first poll, the time limit on the steady
// clock, finished operations with errors, and many polls waiting at once without busy threads.

#include "services/ai/google_client.h"
#include "services/runtime/runtime.h"
#include "tests/services/ai/ai_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <time.h>

namespace api::providers::google {
namespace {

using testing::FastOptions;
using testing::Json;
using testing::Targets;
using testing::TestCa;

class GeminiPoll : public ::testing::Test {
protected:
    GeminiPoll() : m_mock(TestCa().Good()) {}
    void SetUp() override
    {
        testing::ClearProxyEnvironment();
        m_mock.Server().Post("/v1beta/fileSearchStores/s1:importFile", Json(R"({"name":"operations/imp","done":true})"));
        m_mock.Server().Post("/upload/v1beta/fileSearchStores/s1:uploadToFileSearchStore", Json(R"({"name":"operations/up"})"));
    }
    GoogleClient Client(ProviderClientOptions options = FastOptions())
    {
        m_mock.Start();
        return std::move(GoogleClient::New("k", m_mock.Url(), "", std::move(options)).value());
    }
    ov::test::CMockServer m_mock;
};

TEST_F(GeminiPoll, DoneAtTheFirstPollReturnsWithoutWaiting)
{
    m_mock.Server().Get("/v1beta/operations/imp", Json(R"({"name":"operations/imp","done":true,"response":{"documentName":"docs/1"}})"));
    ProviderClientOptions options = FastOptions();
    options.pollFirstWait = std::chrono::minutes(5);  // a wait would outlast the test's time-out
    GoogleClient client = Client(options);
    auto op = client.file_search_import_file({"fileSearchStores/s1", "files/f1"});
    ASSERT_TRUE(op->has_value()) << op->err_to_string();
    EXPECT_EQ(op->value(), (GoogleImportFileOperation{"operations/imp", false, {"docs/1"}, {}}));
    // Even an answer already done is polled once.
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"POST /v1beta/fileSearchStores/s1:importFile",
                                                         "GET /v1beta/operations/imp"}));
}

TEST_F(GeminiPoll, FinishedOperationsWithErrorsAreResults)
{
    std::atomic<int> polls{0};
    m_mock.Server().Get("/v1beta/operations/up", [&](const httplib::Request&, httplib::Response& r) {
        const char* body = ++polls < 3 ? R"({"name":"operations/up"})"
                                       : R"({"name":"operations/up","done":true,"error":{"code":3,"message":"bad file"}})";
        r.set_content(body, "application/json");
    });
    m_mock.Server().Get("/v1beta/operations/imp", Json(R"({"name":"operations/imp","done":true,"error":{"code":3}})"));
    GoogleClient client = Client();
    auto op = client.upload_to_file_search_store({"fileSearchStores/s1", {"a.md", {'#'}}});
    ASSERT_TRUE(op->has_value()) << op->err_to_string();
    EXPECT_EQ(op->value(), (GoogleUploadToFileSearchStoreOperation{"operations/up", true, {}, {"bad file"}}));
    EXPECT_EQ(polls.load(), 3);
    // An error without its message makes the answer unreadable.
    auto unreadable = client.file_search_import_file({"fileSearchStores/s1", "files/f1"});
    ASSERT_FALSE(unreadable->has_value());
    EXPECT_NE(unreadable->err_to_string().find("error decoding response body for url (https://127.0.0.1:"), std::string::npos);
    EXPECT_NE(unreadable->err_to_string().find("missing field `message` at error"), std::string::npos);
}

TEST_F(GeminiPoll, NeverDoneEndsWithTheTimeoutText)
{
    m_mock.Server().Get("/v1beta/operations/imp", Json(R"({"name":"operations/imp","done":false})"));
    m_mock.Server().Get("/v1beta/operations/up", Json(R"({"name":"operations/up"})"));
    ProviderClientOptions options = FastOptions();
    options.pollLimit = std::chrono::milliseconds(200);
    GoogleClient client = Client(options);
    auto import = client.file_search_import_file({"fileSearchStores/s1", "files/f1"});
    ASSERT_FALSE(import->has_value());
    EXPECT_EQ(import->err_to_string(), "import file operation timed out after 10 minutes");
    auto upload = client.upload_to_file_search_store({"fileSearchStores/s1", {"a", {}}});
    ASSERT_FALSE(upload->has_value());
    EXPECT_EQ(upload->err_to_string(), "upload to file search store operation timed out after 10 minutes");
    // Polls go on until the limit: waits of 1, 2, 3 ... ms within 200 ms make several polls.
    EXPECT_GT(m_mock.Seen().size(), 6u);
}

TEST_F(GeminiPoll, OperationNamesAreCheckedBeforePolling)
{
    m_mock.Server().Post("/v1beta/fileSearchStores/s2:importFile", Json(R"({"name":"operations/../../upload/x"})"));
    GoogleClient client = Client();
    auto op = client.file_search_import_file({"fileSearchStores/s2", "files/f1"});
    ASSERT_FALSE(op->has_value());
    EXPECT_EQ(op->err_to_string(), "invalid resource name: \"operations/../../upload/x\"");
    EXPECT_EQ(m_mock.Seen().size(), 1u);
}

double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Fifty callers wait on poll timers at once: each waiting thread is parked, not spinning.
TEST_F(GeminiPoll, ConcurrentPollsWaitOnTimers)
{
    m_mock.Server().Get("/v1beta/operations/imp", Json(R"({"name":"operations/imp"})"));
    ProviderClientOptions options = FastOptions();
    options.pollFirstWait = std::chrono::milliseconds(400);
    options.pollWaitStep = std::chrono::milliseconds(0);
    options.pollLimit = std::chrono::milliseconds(1000);
    GoogleClient client = Client(options);
    constexpr int Callers = 50;
    std::vector<double> cpu(Callers);
    std::vector<std::string> errors(Callers);
    std::vector<std::thread> threads;
    const double processBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Callers; ++i) {
        threads.emplace_back([&, i] {
            const double before = ThreadCpuSeconds();
            auto op = client.file_search_import_file({"fileSearchStores/s1", "files/f"});
            cpu[i] = ThreadCpuSeconds() - before;
            errors[i] = op->has_value() ? std::string() : op->err_to_string();
        });
    }
    for (auto& thread : threads)
        thread.join();
    double total = 0;
    for (int i = 0; i < Callers; ++i) {
        EXPECT_EQ(errors[i], "import file operation timed out after 10 minutes");
        total += cpu[i];
    }
    // Each caller waited about a second; spinning would cost about as much processor time.
    EXPECT_LT(total, 0.1 * Callers);
    // The pool threads (and the mock in this process) stay mostly idle meanwhile too.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ProcessCpuSeconds() - processBefore, 2 * elapsed);
    // An import and polls at about 0, 0.4, 0.8 and 1.2 s each. A loaded machine may start a
    // caller's polls late enough to lose all but the first to the limit, which counts from
    // the import's answer; the first poll is always sent.
    EXPECT_GE(m_mock.Seen().size(), size_t(Callers) * 2);
    EXPECT_LE(m_mock.Seen().size(), size_t(Callers) * 5);
}

} // namespace
} // namespace api::providers::google
