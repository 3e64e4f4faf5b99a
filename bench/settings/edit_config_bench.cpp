// .editorconfig reading speed: a tree 12 folders deep holding 4 `.editorconfig` files of 20
// sections each; one Read of a file at the bottom and Reads of 10,000 different files of the
// tree, each with section globs compiled anew (cache:0) and kept per thread (cache:1); one
// section glob translated, compiled and matched; and the globs that make a backtracking
// matcher run away, against 4,096-unit subjects (they end at the retry limit), alone and as a
// file of 1,000 sections.

#include "core/runtime/host/host_settings.h"
#include "core/settings/edit_config.h"

#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Levels = 12;

// The 20 sections of each file: names, suffixes, alternatives, ranges, paths with "**".
const char* const Sections[] = {
    "*", "*.{c,h}", "src/**/*.c", "file{1..99}.txt", "*.md", "[Mm]akefile", "**/test/*.py",
    "*.{js,ts,jsx,tsx}", "lib/**", "{a,b,c}/*.txt", "*.min.js", "docs/*.rst", "*.[ch]pp", "build/**",
    "*.{json,yml,yaml}", "/README*", "**.go", "v{1..9}/*.c", "*.sh", "*.?s",
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The tree under a private folder, removed at exit: folders l1/l2/.../l12 with a file at
// the top (root = true) and at levels 4, 8 and 12.
struct CTree {
    CTree()
    {
        std::string pattern = (fs::temp_directory_path() / "ov-editorconfig-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        root = pattern;
        fs::path folder = root;
        for (int level = 0; level <= Levels; ++level) {
            if (level > 0)
                folder /= "l" + std::to_string(level);
            fs::create_directories(folder);
            folders.push_back(folder.string());
            if (level % 4 == 0)
                WriteConfig(folder / ".editorconfig", level);
        }
    }
    ~CTree()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }

    static void WriteConfig(const fs::path& path, int level)
    {
        std::ofstream out(path, std::ios::binary);
        out << "# level " << level << "\n" << (level == 0 ? "root = true\n" : "") << "\n";
        int n = 0;
        for (const char* section : Sections) {
            out << "[" << section << "]\nindent_size = " << 1 + (n + level) % 8 << "\ntab_width = " << 2 + n % 6
                << "\n\n";
            ++n;
        }
    }

    fs::path root;
    std::vector<std::string> folders;
};

CTree& Tree()
{
    static CTree tree;
    return tree;
}

void ReadTwelveLevelsDown(benchmark::State& state)
{
    const std::u16string path = Wide(Tree().folders.back() + "/src/x/main.c");
    CEditConfig::CacheGlobs(state.range(0) != 0);
    CEditConfig config;
    for (auto _ : state) {
        config.Read(path.c_str());
        benchmark::DoNotOptimize(config.m_nEcIndentSize);
    }
    if (config.m_aFiles.size() != 4)
        state.SkipWithError("the tree did not apply");
}
BENCHMARK(ReadTwelveLevelsDown)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 different files spread over the 13 folders of the tree, one Read each.
void Read10000Files(benchmark::State& state)
{
    const char* const suffixes[] = {".c", ".h", ".txt", ".md", ".py", ".js", ".json", ".go", ".sh", ".cpp"};
    std::vector<std::u16string> paths;
    for (int i = 0; i < 10000; ++i) {
        const std::string& folder = Tree().folders[size_t(i) % Tree().folders.size()];
        paths.push_back(Wide(folder + "/sub" + std::to_string(i % 7) + "/file" + std::to_string(i) +
                             suffixes[i % 10]));
    }
    CEditConfig::CacheGlobs(state.range(0) != 0);
    CEditConfig config;
    for (auto _ : state) {
        for (const std::u16string& path : paths)
            config.Read(path.c_str());
        benchmark::DoNotOptimize(config.m_nEcIndentSize);
    }
}
BENCHMARK(Read10000Files)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One section glob: translation, compile and match.
void MatchOneGlob(benchmark::State& state)
{
    const std::u16string glob = u"/home/user/project/src/**/*.{c,h}";
    const std::u16string path = u"/home/user/project/src/core/text/buffer.c";
    for (auto _ : state)
        benchmark::DoNotOptimize(CEditConfig::MatchGlob(glob.c_str(), path.c_str(), nullptr));
}
BENCHMARK(MatchOneGlob)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The globs of a hostile file against 4,096-unit subjects: a name of "a" alone, and a path
// of "/a" folders.
void HangPattern(benchmark::State& state)
{
    static const char16_t* const globs[] = {
        u"*a*a*a*a*a*a*a*a*a*a*b",
        u"**/**/**/**/**/**/**/*.c",
        u"**a**a**a**a**a**a**a**a**b",
        u"{*a,*a*a}{*a,*a*a}{*a,*a*a}{*a,*a*a}*b",
    };
    const char16_t* glob = globs[state.range(0)];
    std::u16string subject(4096, u'a');
    if (state.range(1)) {
        subject.clear();
        while (subject.size() < 4096)
            subject += u"/a";
    }
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = CEditConfig::MatchGlob(glob, subject.c_str(), nullptr));
    state.SetLabel(result == -1 ? "limit reached" : result == 0 ? "no match" : "match");
}
BENCHMARK(HangPattern)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"glob", "slashes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A hostile file of 1,000 runaway sections read for a file with a long name: the read stops
// matching after a few of them.
void ReadHostileFile(benchmark::State& state)
{
    CTree& tree = Tree();
    const fs::path folder = tree.root / "hostile";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / ".editorconfig", std::ios::binary);
        out << "root = true\n";
        for (int i = 0; i < 1000; ++i)
            out << "[*a*a*a*a*a*a*a*a*a*a*b" << i % 10 << "]\nindent_size = 3\n";
    }
    const std::u16string path = Wide((folder / std::string(250, 'a')).string());
    CEditConfig config;
    for (auto _ : state) {
        config.Read(path.c_str());
        benchmark::DoNotOptimize(config.m_nEcIndentSize);
    }
}
BENCHMARK(ReadHostileFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
