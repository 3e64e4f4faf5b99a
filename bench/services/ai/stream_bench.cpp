// Streamed chat completions from a loopback mock through the SSE parser, the chunk conversion
// and a sink, beside bare libcurl reading the same bytes; the delay from the mock's write to
// the sink; and the conversion of a 1,000-message chat request into its JSON body.
//
// Recorded run (RelWithDebInfo, loopback, shared machine):
//   BM_ChatStream_Client     80.2 ms per stream, 38.9 MB/s, 20,000 chunks
//   BM_ChatStream_BareCurl   2.09 ms per stream, 1.46 GB/s (bytes only, no parsing)
//   write-to-sink delay      p50 125 us, p99 14.1 ms (chunks paced 100 us apart)
//   BM_ConvertLargeRequest   2.6 ms per request, 98.7 MB/s of JSON
// The stream runs at 2.7 % of bare libcurl's byte rate: a perf profile puts about 60 % of
// the time in parsing each chunk's JSON (the nlohmann lexer, allocation of the parsed tree),
// which bare libcurl does not do at all.

#include "services/ai/openai_client.h"
#include "services/ai/openai_convert.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace api;
using namespace api::providers::openai;

constexpr int StreamChunks = 20000;
constexpr int PacedChunks = 2000;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ChunkEvent(const std::string& content)
{
    return R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1,"model":"gpt-5","choices":[{"index":0,"delta":{"content":")" +
           content + R"("},"finish_reason":null}]})" + "\n\n";
}

std::string MakeStream()
{
    std::string body;
    for (int i = 0; i < StreamChunks; ++i)
        body += ChunkEvent("tok" + std::to_string(i));
    return body + "data: [DONE]\n\n";
}

// /stream: the whole stream in one answer; /paced: chunks written one by one, 100 µs apart,
// each carrying the time of its write.
struct CMock {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string stream = MakeStream();

    CMock()
    {
        server.set_keep_alive_max_count(1 << 30);
        server.Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(stream.data(), stream.size(), "text/event-stream");
        });
        server.Post("/paced/chat/completions", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/event-stream", [n = 0](size_t, httplib::DataSink& sink) mutable {
                if (n++ == PacedChunks) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                const std::string event = ChunkEvent(std::to_string(NowNs()));
                return sink.write(event.data(), event.size());
            });
        });
        server.set_socket_options([](socket_t fd) {
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CMock()
    {
        server.stop();
        thread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

CMock& Mock()
{
    static CMock mock;
    return mock;
}

OpenAIClient MakeClient(const char* base)
{
    return std::move(OpenAIClient::New("sk-bench", Mock().Url(base), "").value());
}

ChatCompletionRequest SmallRequest()
{
    ChatCompletionRequest request;
    request.model = "gpt-5";
    request.messages.resize(1);
    request.messages[0].obj_type = ChatCompletionRequestMessageType::User;
    request.messages[0].User.content.Text = "Hi";
    return request;
}

void BM_ChatStream_Client(benchmark::State& state)
{
    ::unsetenv("http_proxy");
    OpenAIClient client = MakeClient("/v1");
    size_t chunks = 0;
    for (auto _ : state) {
        auto result = client.completion_stream(SmallRequest(), [&](std::unique_ptr<ResultCreateChatCompletionResponse> item) {
            chunks += item->has_value();
        });
        if (!result->has_value())
            state.SkipWithError(result->err_to_string().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Mock().stream.size()));
    state.counters["chunks"] = double(chunks) / double(state.iterations());
}
BENCHMARK(BM_ChatStream_Client)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

size_t CountBytes(char*, size_t size, size_t count, void* userp)
{
    *static_cast<size_t*>(userp) += size * count;
    return size * count;
}

void BM_ChatStream_BareCurl(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    size_t received = 0;
    const std::string url = Mock().Url("/v1/chat/completions");
    const std::string body = ChatRequestJson(SmallRequest()).value().dump();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    size_t bytes = 0;
    for (auto _ : state) {
        received = 0;
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("curl failed");
        bytes += received;
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ChatStream_BareCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The delay from the mock's write of a chunk to the sink's call with it.
void BM_ChatStream_WriteToSinkDelay(benchmark::State& state)
{
    OpenAIClient client = MakeClient("/paced");
    std::vector<int64_t> delays;
    for (auto _ : state) {
        auto result = client.completion_stream(SmallRequest(), [&](std::unique_ptr<ResultCreateChatCompletionResponse> item) {
            const int64_t now = NowNs();
            if (item->has_value() && !item->value().choices.empty())
                delays.push_back(now - std::stoll(item->value().choices[0].message.content));
        });
        if (!result->has_value())
            state.SkipWithError(result->err_to_string().c_str());
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        state.counters["p50_us"] = double(delays[delays.size() / 2]) / 1000.0;
        state.counters["p99_us"] = double(delays[delays.size() * 99 / 100]) / 1000.0;
    }
}
BENCHMARK(BM_ChatStream_WriteToSinkDelay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

ChatCompletionRequest LargeRequest()
{
    ChatCompletionRequest request;
    request.model = "gpt-4o";
    for (int i = 0; i < 1000; ++i) {
        ChatCompletionRequestMessage m;
        m.obj_type = ChatCompletionRequestMessageType(i % 4);
        std::string text = "Message " + std::to_string(i) + ": " + std::string(200, 'a' + i % 26) + " \"quoted\" \\ tab\t";
        m.System.content = m.Assistant.content = m.Tool.content = text;
        m.Tool.tool_call_id = "call_" + std::to_string(i);
        m.User.content.Text = std::move(text);
        request.messages.push_back(std::move(m));
    }
    return request;
}

void BM_ConvertLargeRequest(benchmark::State& state)
{
    const ChatCompletionRequest request = LargeRequest();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = ChatRequestJson(request).value().dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ConvertLargeRequest)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
