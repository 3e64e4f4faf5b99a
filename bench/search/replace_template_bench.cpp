// Replacement templates: expansions of "$2-$1" and of "\U$1\E (?1yes:no)" over matches of
// "(\w+)=(\w+)" made beforehand (one compiled expression a subject, so the timing holds
// the expansion alone), against the same output built by hand with std::u16string::append
// from the group offsets; and a template with a date format, reported on its own.

#include "bench/support/bench_main.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/replace_template.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CRegexDeleter {
    // Each regex comes from NewRegexHost, so it goes back through DeleteRegexHost instead of a
    // plain delete.
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

// The two vectors run in parallel: regexes[i] holds the match found in subjects[i], and its group
// offsets index into that string. Neither vector may be reordered or changed on its own.
struct CMatches {
    std::vector<std::u16string> subjects;
    std::vector<std::unique_ptr<CRegex, CRegexDeleter>> regexes;

    CMatches()
    {
        // The count must stay a power of two and equal to the mask 1023 plus one, which the timed
        // loops use to wrap their index.
        const int n = 1024;
        subjects.reserve(n);
        for (int i = 0; i < n; ++i) {
            // For i = 13 the product is 102947, reduced to 2947, which gives "key2947=value13".
            const std::string s = "key" + std::to_string(i * 7919 % 100000) + "=value" + std::to_string(i);
            subjects.emplace_back(s.begin(), s.end());
        }
        // Searching starts only once every subject is in place, so the pointers handed to the
        // search are not moved by a growing vector.
        for (const std::u16string& s : subjects) {
            regexes.emplace_back(NewRegexHost(ovFindReplaceCase, u"(\\w+)=(\\w+)", nullptr, false));
            ov::RegexSearch(*regexes.back(), s.data(), s.data() + s.size(), s.data(), false);
        }
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their loops, which
// keeps compiling and searching out of the timing.
const CMatches& Matches()
{
    static const CMatches m;
    return m;
}

void BM_Expand(benchmark::State& state, const char16_t* templ)
{
    const CMatches& m = Matches();
    std::u16string out;
    size_t i = 0;
    for (auto _ : state) {
        ExpandReplaceString(out, m.regexes[i].get(), templ, false, nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
        // Steps to the next match and wraps from 1023 to 0.
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Appends nothing when the regex reports no such group.
void AppendGroup(std::u16string& out, const CRegex& regex, const std::u16string& subject, int group)
{
    int start = 0, length = 0;
    if (ov::RegexGroup(regex, group, start, length))
        out.append(subject, size_t(start), size_t(length));
}

// Builds by hand what "$2-$1" yields: "key0=value0" becomes "value0-key0".
void BM_ReferenceSwap(benchmark::State& state)
{
    const CMatches& m = Matches();
    std::u16string out;
    size_t i = 0;
    for (auto _ : state) {
        out.clear();
        AppendGroup(out, *m.regexes[i], m.subjects[i], 2);
        out += u'-';
        AppendGroup(out, *m.regexes[i], m.subjects[i], 1);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ReferenceUpperConditional(benchmark::State& state)
{
    const CMatches& m = Matches();
    std::u16string out;
    size_t i = 0;
    for (auto _ : state) {
        out.clear();
        AppendGroup(out, *m.regexes[i], m.subjects[i], 1);
        // Upper-cases in place before the suffix is added, so only the group changes: "key0" ends
        // as "KEY0 yes".
        MakeUpperFast(out.data(), out.data(), long(out.size()));
        int start = 0, length = 0;
        out += ov::RegexGroup(*m.regexes[i], 1, start, length) ? u" yes" : u" no";
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ExpandDate(benchmark::State& state)
{
    const CMatches& m = Matches();
    // Read once, outside the loop, so the clock call is not timed. The context keeps only a
    // pointer to it, so it must outlive the loop.
    const ov::CLocalTime time = ov::GetLocalTimeNow();
    CReplaceContext context;
    context.m_pLocalTime = &time;
    std::u16string out;
    size_t i = 0;
    for (auto _ : state) {
        ExpandReplaceString(out, m.regexes[i].get(), u"$1 \\Dyyyy-MM-dd\\E", false, nullptr, &context);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// Each template is registered next to its hand-built reference, so the two rates print together.
BENCHMARK_CAPTURE(BM_Expand, Swap, u"$2-$1");
BENCHMARK(BM_ReferenceSwap);
BENCHMARK_CAPTURE(BM_Expand, UpperConditional, u"\\U$1\\E (?1yes:no)");
BENCHMARK(BM_ReferenceUpperConditional);
BENCHMARK(BM_ExpandDate);

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
