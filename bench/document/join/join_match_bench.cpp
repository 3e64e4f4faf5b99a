// The matching run of the separated-values join, on key arrays as the key passes leave
// them (fixed seed): N keys "K" and ten digits on each side, every key matching exactly
// one line, whole-cell equality on every worker and on one, with a second line given to
// one first key, the same with the pairs counted before they are listed (the road of a run
// whose product might not fit its memory), and split cells of three values; a contain join of 1,000,000 keys of 12
// units against 100,000 keys of 3 to 6 units; a fuzzy join of 10,000 by 10,000 keys with
// its rate of tests, and how soon a cancel ends one of 30,000 by 30,000. The peer is
// `join -t,` of the two documents sorted by key, in the same run.
//
//   join_match_bench [--lines N] [benchmark options]     (default 17,500,000 keys a side)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/timed_rows.h"
#include "core/document/join/join_core.h"
#include "core/document/join/join_keys.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;
constexpr uint64_t KeySpace = 10'000'000'000ull;
constexpr uint64_t KeyStep = 3486784401ull;  // 3^20: coprime to 10^10, so i -> i * step is one-to-one

uint64_t KeyValue(uint64_t i)
{
    return static_cast<uint64_t>((static_cast<unsigned __int128>(i) * KeyStep) % KeySpace);
}

void KeyText(uint64_t value, char16_t out[11])
{
    out[0] = u'K';
    for (int d = 10; d >= 1; --d, value /= 10)
        out[d] = char16_t(u'0' + value % 10);
}

/// Digests of the keys of values, on every core.
template <class KEY, class TFill>
void Fill(std::vector<KEY>& keys, TFill&& fill)
{
    std::vector<std::thread> threads;
    const size_t n = keys.size(), per = (n + size_t(g_nCores) - 1) / size_t(g_nCores);
    for (int t = 0; t < g_nCores; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = size_t(t) * per; i < std::min(n, size_t(t + 1) * per); ++i)
                fill(i, keys[i]);
        });
    for (auto& th : threads)
        th.join();
}

void DigestOf(uint64_t value, uint64_t out[4])
{
    char16_t text[11];
    KeyText(value, text);
    unsigned char digest[32];
    ::sha256_DontCareByteOrder(reinterpret_cast<const unsigned char*>(text), sizeof text, digest);
    std::memcpy(out, digest, 32);
}

/// Line j of the second document holds the value of first line order[j].
const std::vector<uint32_t>& SecondOrder(size_t n)
{
    static std::vector<uint32_t> order;
    if (order.size() != n) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), std::mt19937_64(42));
    }
    return order;
}

struct CWholeKeys {
    std::vector<HASH_INFO256_Y> first, second;
};

/// n keys a side: first line i holds key i, the second document's lines are shuffled.
void MakeWholeKeys(size_t n, CWholeKeys& keys)
{
    keys.first.resize(n);
    keys.second.resize(n);
    Fill(keys.first, [](size_t i, HASH_INFO256_Y& k) {
        DigestOf(KeyValue(i), k.m_aHash);
        k.m_nY = int64_t(i);
    });
    const auto& order = SecondOrder(n);
    Fill(keys.second, [&](size_t j, HASH_INFO256_Y& k) {
        DigestOf(KeyValue(order[j]), k.m_aHash);
        k.m_nY = int64_t(j);
    });
    SortJoinKeys(keys.second.data(), keys.second.data() + n, true);
}

const CWholeKeys& WholeKeys(size_t n)
{
    static CWholeKeys keys;
    if (keys.first.size() != n)
        MakeWholeKeys(n, keys);
    return keys;
}

struct CSplitKeys {
    std::vector<HASH_INFO256_YX> first, second;
};

/// lines lines a side, three values a cell: value v of line i is key 3i + v, and the
/// second document's lines are shuffled.
const CSplitKeys& SplitKeys(size_t lines)
{
    static CSplitKeys keys;
    if (keys.first.size() == 3 * lines)
        return keys;
    keys.first.resize(3 * lines);
    keys.second.resize(3 * lines);
    Fill(keys.first, [](size_t i, HASH_INFO256_YX& k) {
        DigestOf(KeyValue(i), k.m_aHash);
        k.m_nY = int64_t(i / 3);
        k.m_nX = int32_t(i % 3);
    });
    const auto& order = SecondOrder(lines);
    Fill(keys.second, [&](size_t j, HASH_INFO256_YX& k) {
        DigestOf(KeyValue(3 * uint64_t(order[j / 3]) + j % 3), k.m_aHash);
        k.m_nY = int64_t(j / 3);
        k.m_nX = int32_t(j % 3);
    });
    SortJoinKeys(keys.second.data(), keys.second.data() + keys.second.size(), true);
    return keys;
}

template <class K1, class K2>
bool RunMatch(const std::vector<K1>& first, const std::vector<K2>& second, int64_t lines1, int64_t lines2,
              uint8_t kind, uint32_t flags, int tasks, size_t* pairsOut, CDocProgress* progress = nullptr,
              const CFuzzyCore* fuzzy = nullptr, bool countFirst = false)
{
    CJoinCsvCore core;
    core.m_pFuzzy = fuzzy;
    core.m_pProgress = progress;
    CJoinMatchInput<K1, K2> in;
    in.pKey1 = first.data();
    in.nKey1 = first.size();
    in.pKey2 = second.data();
    in.nKey2 = second.size();
    in.nFlags = flags;
    in.nKind = kind;
    in.nLines1 = lines1;
    in.nLines2 = lines2;
    CJoinMatchSeams seams;
    seams.nTasks = tasks;
    seams.bCountFirst = countFirst;
    JoinPairs pairs;
    std::vector<uint8_t> claimed;
    const ov::HRESULT status = core.MatchKeyArrays(pairs, in, &claimed, nullptr, &seams);
    if (pairsOut)
        *pairsOut = pairs.size();
    return status >= 0;
}

/// counted: the pairs counted before they are listed, as a run whose product might not fit
/// its memory counts them.
void Equal(benchmark::State& state, int tasks, uint32_t flags, bool counted)
{
    const CWholeKeys& k = WholeKeys(size_t(g_nLines));
    const std::string name = std::string("equal") + (flags & ovJoinUniqueKey1 ? " unique1" : "") +
                             (counted ? " counted" : "") + ", " + std::to_string(tasks) + " tasks";
    for (auto _ : state) {
        size_t pairs = 0;
        if (!Timed(state, name, [&] {
                return RunMatch(k.first, k.second, g_nLines, g_nLines, JoinKindEqual, flags, tasks, &pairs, nullptr,
                                nullptr, counted);
            }))
            return state.SkipWithError("the run failed");
        if (pairs != size_t(g_nLines))
            return state.SkipWithError("every key has one partner");
    }
}

void SplitBoth(benchmark::State& state, bool split)
{
    const size_t lines = size_t(g_nLines / 3);
    for (auto _ : state) {
        size_t pairs = 0;
        bool ok = false;
        if (split) {
            const CSplitKeys& k = SplitKeys(lines);
            ok = Timed(state, "split both, 3 values, lines / 3", [&] {
                return RunMatch(k.first, k.second, int64_t(lines), int64_t(lines), JoinKindSplitBoth, 0, g_nCores,
                                &pairs);
            });
            ok = ok && pairs == 3 * lines;
        } else {
            // Whole cells over the same lines.
            static CWholeKeys whole;
            if (whole.first.size() != lines)
                MakeWholeKeys(lines, whole);
            ok = Timed(state, "equal, lines / 3", [&] {
                return RunMatch(whole.first, whole.second, int64_t(lines), int64_t(lines), JoinKindEqual, 0,
                                g_nCores, &pairs);
            });
        }
        if (!ok)
            return state.SkipWithError("the run failed");
    }
}

struct CTextKeys {
    std::vector<std::u16string> texts1, texts2;
    std::vector<LINE_STR_LEN> first, second;
};

CTextKeys MakeTextKeys(size_t n1, size_t len1, size_t n2, size_t min2, size_t max2, uint64_t seed)
{
    CTextKeys k;
    std::mt19937_64 rng(seed);
    const auto word = [&](size_t length) {
        std::u16string w(length, u'a');
        for (auto& c : w)
            c = char16_t(u'a' + rng() % 26);
        return w;
    };
    for (size_t i = 0; i < n1; ++i)
        k.texts1.push_back(word(len1));
    for (size_t i = 0; i < n2; ++i)
        k.texts2.push_back(word(min2 + rng() % (max2 - min2 + 1)));
    for (size_t i = 0; i < n1; ++i)
        k.first.push_back({k.texts1[i].data(), k.texts1[i].size(), int64_t(i)});
    for (size_t i = 0; i < n2; ++i)
        k.second.push_back({k.texts2[i].data(), k.texts2[i].size(), int64_t(i)});
    SortByLengthString(k.second.data(), k.second.data() + n2);
    return k;
}

void Contain(benchmark::State& state, int tasks)
{
    static const CTextKeys k = MakeTextKeys(1'000'000, 12, 100'000, 3, 6, 7);
    for (auto _ : state) {
        size_t pairs = 0;
        if (!Timed(state, "contain, " + std::to_string(tasks) + " tasks", [&] {
                return RunMatch(k.first, k.second, 1'000'000, 100'000, JoinKindContain, 0, tasks, &pairs);
            }))
            return state.SkipWithError("the run failed");
        state.counters["pairs"] = double(pairs);
    }
}

/// Cancels at its first report and notes when.
class CCancelFirst : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        if (m_cancelled == std::chrono::steady_clock::time_point{})
            m_cancelled = std::chrono::steady_clock::now();
        return false;
    }
    std::chrono::steady_clock::time_point m_cancelled{};
};

void Fuzzy(benchmark::State& state, bool cancel)
{
    // The cancelled run is long enough (about 4 s on a quiet machine) for the waiter's
    // first report, which comes after half a second.
    static const CTextKeys k = MakeTextKeys(10'000, 8, 10'000, 6, 10, 9);
    static const CTextKeys longer = MakeTextKeys(30'000, 8, 30'000, 6, 10, 9);
    const CTextKeys& keys = cancel ? longer : k;
    static const CFuzzyCore fuzzy;
    for (auto _ : state) {
        CCancelFirst progress;
        size_t pairs = 0;
        bool ok = Timed(state, cancel ? "fuzzy collect, cancelled" : "fuzzy collect 10,000 x 10,000", [&] {
            return RunMatch(keys.first, keys.second, int64_t(keys.first.size()), int64_t(keys.second.size()),
                            JoinKindFuzzy, 0, g_nCores, &pairs, cancel ? &progress : nullptr, &fuzzy);
        });
        if (cancel) {
            const double latency =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.m_cancelled).count();
            state.counters["cancel_to_return_ms"] = latency * 1000;
            ok = !ok && progress.m_cancelled != std::chrono::steady_clock::time_point{};
        } else {
            state.counters["tests_per_s"] = 1e8 / ov::bench::BestWall("fuzzy collect 10,000 x 10,000");
        }
        if (!ok)
            return state.SkipWithError(cancel ? "the cancel was not seen" : "the run failed");
    }
}

/// The two documents sorted by key, for the peer.
const std::string& SortedFile(char side)
{
    static std::string paths[2];
    std::string& path = paths[side == 'b'];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (std::string("join_") + side + ".sorted")).string();
    std::vector<uint64_t> values(static_cast<size_t>(g_nLines));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = KeyValue(i);
    std::sort(values.begin(), values.end());
    std::ofstream out(path, std::ios::binary);
    char line[64];
    for (uint64_t v : values) {
        const int n = std::snprintf(line, sizeof line, "K%010llu,%c%llu\n", static_cast<unsigned long long>(v), side,
                                    static_cast<unsigned long long>(v % 997));
        out.write(line, n);
    }
    return path;
}

void JoinPeer(benchmark::State& state)
{
    const std::string command = "LC_ALL=C join -t, '" + SortedFile('a') + "' '" + SortedFile('b') + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: join -t, of the sorted documents", command))
            return state.SkipWithError("join failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/join", JoinPeer);
    add("Equal/all", Equal, g_nCores, 0u, false);
    add("Equal/one", Equal, 1, 0u, false);
    add("Equal/unique1/all", Equal, g_nCores, ovJoinUniqueKey1, false);
    add("Equal/counted/all", Equal, g_nCores, 0u, true);
    add("Equal/counted/one", Equal, 1, 0u, true);
    add("SplitBoth/equal", SplitBoth, false);
    add("SplitBoth/split3", SplitBoth, true);
    add("Contain/all", Contain, g_nCores);
    add("Contain/one", Contain, 1);
    add("Fuzzy/collect", Fuzzy, false);
    add("Fuzzy/cancel", Fuzzy, true);
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    const std::string all = std::to_string(g_nCores) + " tasks";
    std::printf("equal / join %.3f (aim <= 0.15); one task / all %.2f (aim >= 8); unique1 / plain %.2f (aim <= 1.2)\n",
                Ratio(BestWall("equal, " + all), BestWall("peer: join -t, of the sorted documents")),
                Ratio(BestWall("equal, 1 tasks"), BestWall("equal, " + all)),
                Ratio(BestWall("equal unique1, " + all), BestWall("equal, " + all)));
    std::printf("split both, 3 values / equal %.2f (aim <= 3); contain one task / all %.2f (aim >= 8)\n",
                Ratio(BestWall("split both, 3 values, lines / 3"), BestWall("equal, lines / 3")),
                Ratio(BestWall("contain, 1 tasks"), BestWall("contain, " + all)));
    std::printf("equal counted / plain: %.2f on %d tasks, %.2f on one (aim <= 2: one more search a key)\n",
                Ratio(BestWall("equal counted, " + all), BestWall("equal, " + all)), g_nCores,
                Ratio(BestWall("equal counted, 1 tasks"), BestWall("equal, 1 tasks")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
