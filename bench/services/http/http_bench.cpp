// The HTTP client against a loopback mock, each case beside bare libcurl on the same bytes:
// keep-alive GETs (frame overhead per call), a 256 MiB body (byte rate), 100,000 small
// server-sent events through the parser and a sink, and the general fetch of a 64 MiB text.

#include "services/http/client.h"
#include "services/ffi/http.h"
#include "services/http/sse.h"
#include "services/runtime/runtime.h"
#include "core/runtime/kernels/kernel_table.h"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <netinet/tcp.h>

#include <thread>

namespace {

using namespace api::http;

// The size of the /large body, 268,435,456 bytes. It is large enough that the byte rate dominates
// the cost of setting up the request.
constexpr size_t LargeBytes = size_t(256) << 20;
constexpr int SseEvents = 100000;

std::string MakeLarge()
{
    std::string body(LargeBytes, 'x');
    // Only the first byte of each 4096-byte block is changed, and it cycles through the alphabet:
    // offset 0 gets 'a', 4096 gets 'b', and 26 * 4096 = 106,496 gets 'a' again. The rest stays
    // 'x'.
    for (size_t i = 0; i < body.size(); i += 4096)
        body[i] = char('a' + (i >> 12) % 26);
    return body;
}

constexpr size_t Utf8Bytes = size_t(64) << 20;

// 64 MiB of UTF-8 text: ASCII with two-, three- and four-byte characters mixed in.
std::string MakeUtf8()
{
    // The pattern is 41 bytes long and is only ever appended whole, so no multi-byte character is
    // cut at the end. It fits 1,636,801 times (67,108,841 bytes), and the last 23 bytes are filled
    // with 'x' to reach exactly 64 MiB.
    const std::string_view pattern = "caf\xc3\xa9 \xe2\x80\x94 r\xc3\xa9sum\xc3\xa9 \xe4\xbe\x8b \xf0\x9f\x99\x82 line of text\n";
    std::string body;
    body.reserve(Utf8Bytes);
    while (body.size() + pattern.size() <= Utf8Bytes)
        body += pattern;
    body.append(Utf8Bytes - body.size(), 'x');
    return body;
}

// Each event is 28 fixed bytes plus the digits of its index, from 29 bytes for event 0 to 33 for
// event 99,999, which makes 3,288,890 bytes in all. The blank line after each data line is what
// ends an event.
std::string MakeSse()
{
    std::string body;
    for (int i = 0; i < SseEvents; ++i)
        body += "data: {\"i\":" + std::to_string(i) + ",\"delta\":\"tok\"}\n\n";
    return body;
}

// One mock for the whole run: /small, /large and /sse.
struct CMock {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // The bodies are member initialisers, so they are complete before the constructor body
    // registers the handlers and starts the thread that reads them. Nothing changes them
    // afterwards, so handlers can read them without a lock.
    std::string large = MakeLarge();
    std::string sse = MakeSse();
    std::string utf8 = MakeUtf8();

    CMock()
    {
        // The server closes a connection after this many requests. A huge limit keeps the
        // keep-alive cases on one connection instead of timing reconnects.
        server.set_keep_alive_max_count(1 << 30);
        server.Get("/small", [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"ok\":true}", "application/json"); });
        server.Get("/large", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(large.data(), large.size(), "application/octet-stream");
        });
        server.Get("/utf8", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(utf8.data(), utf8.size(), "text/plain; charset=utf-8");
        });
        // The mock compresses text/* for clients that accept gzip, but not this type.
        server.Get("/utf8plain", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(utf8.data(), utf8.size(), "application/octet-stream; charset=utf-8");
        });
        server.Get("/sse", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(sse.data(), sse.size(), "text/event-stream");
        });
        // Without it the answer's head and body wait on Nagle's algorithm (40 ms a request).
        server.set_socket_options([](socket_t fd) {
            // This callback replaces the library's default socket options, so address reuse has to
            // be set here as well as TCP_NODELAY.
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        });
        // Binding comes first, on a port the system picks, so that the port is known before the
        // thread starts to serve. The wait below keeps the constructor from returning until the
        // server runs, so no benchmark sends a request too early.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, which lets the join finish. The join must come before
    // the members are destroyed, since the handlers read the bodies through this.
    ~CMock()
    {
        server.stop();
        thread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// Built on the first call, which generates more than 320 MiB of bodies and starts the server.
// Callers therefore reach it before their timed loop, through Url or the sse member.
CMock& Mock()
{
    static CMock mock;
    return mock;
}

// No proxy and no decompression, to match CBareCurl, which also turns proxies off and requests no
// content encoding.
Client MakeClient()
{
    ClientBuilder builder = WithUserAgent(ClientBuilder());
    builder.Proxy({ProxyMode::None, {}, {}, {}}).Decompress(false);
    return std::move(builder.Build().value());
}

// Reads the body into memory in one piece and gives its size, or the first error from sending or
// reading. The client is held by reference across suspensions, so it must outlive the coroutine;
// BlockOn in the callers waits for the result. The URL is taken by value so that the coroutine
// owns it.
asio::awaitable<api::Result<size_t>> Whole(const Client& client, std::string url)
{
    Request request;
    request.url = std::move(url);
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    auto body = co_await sent.value().Bytes();
    if (!body.has_value())
        co_return body.error();
    co_return body.value().size();
}

// Every chunk goes through `eat`; gives the bytes seen.
template <class TEat>
asio::awaitable<api::Result<size_t>> Streamed(const Client& client, std::string url, TEat eat)
{
    Request request;
    request.url = std::move(url);
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    size_t total = 0;
    for (;;) {
        // A chunk has three outcomes: an error ends the coroutine with that error, an empty value
        // marks the end of the body, and anything else is data to count and pass on.
        auto chunk = co_await sent.value().Chunk();
        if (!chunk.has_value())
            co_return chunk.error();
        if (!chunk.value())
            break;
        total += chunk.value()->size();
        eat(*chunk.value());
    }
    co_return total;
}

// The libcurl write callback. It must return the full size it was given, because any other number
// makes libcurl abort the transfer.
size_t CountBytes(char*, size_t size, size_t count, void* userp)
{
    *static_cast<size_t*>(userp) += size * count;
    return size * count;
}

// Bare libcurl: one easy handle, kept for connection reuse across iterations.
struct CBareCurl {
    CURL* easy = curl_easy_init();
    size_t received = 0;
    explicit CBareCurl(const std::string& url)
    {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
        // The handle keeps the address of received, so a CBareCurl must stay where it was
        // constructed. The URL needs no such care, since libcurl copies string options.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    }
    ~CBareCurl() { curl_easy_cleanup(easy); }
    size_t Get()
    {
        // The count is reset so that each call reports its own transfer only. A failed transfer
        // gives 0, which lowers the bytes counter.
        received = 0;
        if (curl_easy_perform(easy) != CURLE_OK)
            return 0;
        return received;
    }
};

// The frame alone: a blocking call whose body hops to a worker thread and back.
void BM_BlockOnRoundTrip(benchmark::State& state)
{
    auto body = []() -> asio::awaitable<api::Result<int>> {
        // Resuming through the runtime's executor forces the hop to a worker; without it the body
        // would have nothing to wait for.
        co_await asio::post(asio::bind_executor(runtime::Runtime().get_executor(), asio::use_awaitable));
        co_return 1;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime::BlockOn(body())->value());
}
// Wall time is used here and in the network cases because much of the work happens on other
// threads, which the benchmark thread's CPU time would miss.
BENCHMARK(BM_BlockOnRoundTrip)->UseRealTime()->MinTime(0.5);

void BM_KeepAliveGet_Client(benchmark::State& state)
{
    Client client = MakeClient();
    const std::string url = Mock().Url("/small");
    size_t bytes = 0;
    for (auto _ : state)
        bytes += runtime::BlockOn(Whole(client, url))->value();
    // The /small body is 11 bytes, so this counter reads 11 when every request delivered it whole.
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_KeepAliveGet_Client)->UseRealTime()->MinTime(1.0);

void BM_KeepAliveGet_BareCurl(benchmark::State& state)
{
    CBareCurl curl(Mock().Url("/small"));
    size_t bytes = 0;
    for (auto _ : state)
        bytes += curl.Get();
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_KeepAliveGet_BareCurl)->UseRealTime()->MinTime(1.0);

void BM_LargeBody_Client(benchmark::State& state)
{
    Client client = MakeClient();
    const std::string url = Mock().Url("/large");
    size_t bytes = 0;
    // The callback ignores each chunk, so the body is never gathered in memory, just as CountBytes
    // only counts.
    for (auto _ : state)
        bytes += runtime::BlockOn(Streamed(client, url, [](const std::string&) {}))->value();
    state.SetBytesProcessed(int64_t(bytes));
}
// A fixed count of 8 moves 2 GiB per run, on both this side and the bare one.
BENCHMARK(BM_LargeBody_Client)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_LargeBody_BareCurl(benchmark::State& state)
{
    CBareCurl curl(Mock().Url("/large"));
    size_t bytes = 0;
    for (auto _ : state)
        bytes += curl.Get();
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_LargeBody_BareCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SseEvents_Client(benchmark::State& state)
{
    Client client = MakeClient();
    const std::string url = Mock().Url("/sse");
    size_t bytes = 0, events = 0;
    for (auto _ : state) {
        // A new parser for each response, so that no partial event carries over from the previous
        // one. The sink counts events with data, and seen is read only after BlockOn has returned;
        // the events counter should read 100,000.
        SseParser parser;
        size_t seen = 0;
        auto sink = [&](const SseEvent& e) { seen += !e.data.empty(); };
        bytes += runtime::BlockOn(Streamed(client, url, [&](const std::string& chunk) { parser.Feed(chunk, sink); }))->value();
        events += seen;
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["events"] = double(events) / double(state.iterations());
}
BENCHMARK(BM_SseEvents_Client)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same stream without the parser, so the difference from BM_SseEvents_Client is the cost of
// parsing and the sink.
void BM_SseBytes_Client(benchmark::State& state)
{
    Client client = MakeClient();
    const std::string url = Mock().Url("/sse");
    size_t bytes = 0;
    for (auto _ : state)
        bytes += runtime::BlockOn(Streamed(client, url, [](const std::string&) {}))->value();
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SseBytes_Client)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same body gathered by Bytes instead of chunk by chunk, to compare the two ways of reading.
void BM_SseWhole_Client(benchmark::State& state)
{
    Client client = MakeClient();
    const std::string url = Mock().Url("/sse");
    size_t bytes = 0;
    for (auto _ : state)
        bytes += runtime::BlockOn(Whole(client, url))->value();
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SseWhole_Client)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same client on an io_context of its own, run by one thread: shows what the shared
// multi-threaded runtime's hand-overs between its workers cost.
struct COwnThread {
    asio::io_context context{1};
    // The guard keeps run() from returning while no request is pending. The member order matters:
    // the thread starts last, when the context and the guard already exist.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::thread thread{[this] { context.run(); }};
    ~COwnThread()
    {
        // Dropping the guard lets run() return once the remaining work is done; joining first
        // would wait forever.
        work.reset();
        thread.join();
    }
    Client MakeClient()
    {
        ClientBuilder builder = WithUserAgent(ClientBuilder());
        builder.Proxy({ProxyMode::None, {}, {}, {}}).Decompress(false).Context(context);
        return std::move(builder.Build().value());
    }
};

void BM_KeepAliveGet_OwnThread(benchmark::State& state)
{
    COwnThread own;
    {
        // The client works on own.context, so the inner block destroys it while that context and
        // its thread are still running.
        Client client = own.MakeClient();
        const std::string url = Mock().Url("/small");
        for (auto _ : state)
            benchmark::DoNotOptimize(runtime::BlockOn(Whole(client, url))->value());
    }
}
BENCHMARK(BM_KeepAliveGet_OwnThread)->UseRealTime()->MinTime(1.0);

void BM_SseWhole_OwnThread(benchmark::State& state)
{
    COwnThread own;
    {
        Client client = own.MakeClient();
        const std::string url = Mock().Url("/sse");
        size_t bytes = 0;
        for (auto _ : state)
            bytes += runtime::BlockOn(Whole(client, url))->value();
        state.SetBytesProcessed(int64_t(bytes));
    }
}
BENCHMARK(BM_SseWhole_OwnThread)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SseEvents_OwnThread(benchmark::State& state)
{
    COwnThread own;
    {
        Client client = own.MakeClient();
        const std::string url = Mock().Url("/sse");
        size_t bytes = 0;
        for (auto _ : state) {
            SseParser parser;
            size_t seen = 0;
            auto sink = [&](const SseEvent& e) { seen += !e.data.empty(); };
            bytes += runtime::BlockOn(Streamed(client, url, [&](const std::string& chunk) { parser.Feed(chunk, sink); }))->value();
            benchmark::DoNotOptimize(seen);
        }
        state.SetBytesProcessed(int64_t(bytes));
    }
}
BENCHMARK(BM_SseEvents_OwnThread)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LargeBody_OwnThread(benchmark::State& state)
{
    COwnThread own;
    {
        Client client = own.MakeClient();
        const std::string url = Mock().Url("/large");
        size_t bytes = 0;
        for (auto _ : state)
            bytes += runtime::BlockOn(Streamed(client, url, [](const std::string&) {}))->value();
        state.SetBytesProcessed(int64_t(bytes));
    }
}
BENCHMARK(BM_LargeBody_OwnThread)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SseParse(benchmark::State& state)
{
    const std::string& body = Mock().sse;
    for (auto _ : state) {
        SseParser parser;
        size_t seen = 0;
        auto sink = [&](const SseEvent& e) { seen += !e.data.empty(); };
        // Pieces of 16 KiB imitate network chunks: 201 per body, the last one 12,090 bytes. Their
        // edges fall inside events, so the parser also has to join split lines. No network is
        // involved, so CPU time is the right measure here.
        for (size_t i = 0; i < body.size(); i += 16384)
            parser.Feed(std::string_view(body).substr(i, 16384), sink);
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(int64_t(body.size() * state.iterations()));
}
BENCHMARK(BM_SseParse)->Unit(benchmark::kMillisecond);

void BM_SseEvents_BareCurl(benchmark::State& state)
{
    CBareCurl curl(Mock().Url("/sse"));
    size_t bytes = 0;
    for (auto _ : state)
        bytes += curl.Get();
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SseEvents_BareCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The general fetch of a 64 MiB UTF-8 body: a new client and connection per call, the body
// read whole and decoded by its charset. Beside it, bare libcurl with a new easy handle per
// call collecting the same bytes into a string. Both ask for gzip and zstd.
void Fetch64MiB(benchmark::State& state, const char* path)
{
    const std::string url = Mock().Url(path);
    size_t bytes = 0;
    for (auto _ : state) {
        auto result = api::fetch(api::FetchRequest{url, {}});
        // An error stops the benchmark with its message, and no rate is reported from a partial
        // run.
        if (!result->has_value()) {
            state.SkipWithError(result->err_to_string().c_str());
            return;
        }
        bytes += result->value().body.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}

// Collects the body as fetch does, where CountBytes only counts. libcurl hands over pieces of any
// size, already decompressed.
size_t AppendBytes(char* data, size_t size, size_t count, void* userp)
{
    static_cast<std::string*>(userp)->append(data, size * count);
    return size * count;
}

void Fetch64MiBBare(benchmark::State& state, const char* path)
{
    const std::string url = Mock().Url(path);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string body;
        // A new handle has no connection to reuse, so every iteration connects again, as fetch
        // does.
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        // The string gives libcurl null-terminated text, and libcurl copies it, so the temporary
        // may end with this statement. Setting this option also makes libcurl decompress the
        // answer, so the bytes counted are text, not wire bytes: 67,108,864 for a full body.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, std::string(AcceptEncodingValue).c_str());
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        bytes += body.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}

// gzip on the wire (the mock compresses each answer, which bounds both sides alike).
BENCHMARK_CAPTURE(Fetch64MiB, Gzip_Fetch, "/utf8")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(Fetch64MiBBare, Gzip_BareCurl, "/utf8")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);
// The same text sent as it is.
BENCHMARK_CAPTURE(Fetch64MiB, Plain_Fetch, "/utf8plain")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(Fetch64MiBBare, Plain_BareCurl, "/utf8plain")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

// Written out instead of BENCHMARK_MAIN because the kernels must be selected before any benchmark
// runs.
int main(int argc, char** argv)
{
    // As the application does at start: the UTF-8 checks of the services use the vector kernels.
    ov::SetVectorKernels();
    // Initialize removes the flags it knows from argv, so whatever is left is a mistyped or
    // unknown argument and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a benchmark used the mock, its static object is destroyed after this return, which stops
    // the server and joins its thread.
    return 0;
}
