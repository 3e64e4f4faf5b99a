// File association speed: finding the configuration of 1,000,000 seeded file
// names (about 70 % with a built-in extension) over the built-in list, and
// with ten regular-expression associations in front of it (each compiled per
// name); and loading a 2,000-entry customised menu.

#include "core/settings/file_association.h"
#include "core/settings/menu_store.h"
#include "core/settings/settings_store.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Times the lookup of a file name's configuration and the loading of a stored menu. The lookups
// draw on one shared list of names, built on first use from the default associations and a fixed
// seed, so the benchmarks see the same input. One pair runs the same list, with its expressions in
// front, through the plain function and through a finder object that lives across iterations. The
// menu benchmark saves its entries to a memory store once and then loads them repeatedly.
constexpr size_t NameCount = 1000000;

const std::vector<std::u16string>& FileNames()
{
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> extensions;
        for (const ov::CFileAssociation& a : ov::MakeDefaultAssociations()) {
            // Keeps only patterns that begin with an asterisk and a dot: *.cpp gives cpp, while
            // other forms are passed over.
            if (a.m_sPattern.rfind(u"*.", 0) == 0)
                extensions.push_back(a.m_sPattern.substr(2));
        }
        const std::u16string others[] = {u"xyz", u"log", u"dat", u"bak", u"tmp", u"csv"};
        // The standard fixes mt19937's output, and the remainders below avoid library
        // distributions, whose results may differ between implementations.
        std::mt19937 random(1000000);
        std::vector<std::u16string> list;
        list.reserve(NameCount);
        for (size_t i = 0; i < NameCount; ++i) {
            // Stems have 4 to 19 letters, with upper and lower case mixed at random.
            std::u16string name(4 + random() % 16, u'a');
            for (char16_t& unit : name)
                unit = static_cast<char16_t>(random() % 2 ? u'a' + random() % 26 : u'A' + random() % 26);
            name += u'.';
            // Remainders 0 to 6 of ten pick a built-in extension, the rest one of the six others.
            // The 6 must follow the size of that array.
            name += random() % 10 < 7 ? extensions[random() % extensions.size()] : others[random() % 6];
            list.push_back(std::move(name));
        }
        return list;
    }();
    return names;
}

void RunLookups(benchmark::State& state, const std::vector<ov::CFileAssociation>& list, size_t count)
{
    const std::vector<std::u16string>& names = FileNames();
    size_t at = 0;
    for (auto _ : state) {
        // The position carries over between iterations and wraps at the end, so a count of 100,000
        // goes through all the names in ten iterations instead of repeating the first ones.
        for (size_t i = 0; i < count; ++i, at = (at + 1) % names.size())
            benchmark::DoNotOptimize(ov::FindAssociatedConfig(list, names[at].c_str(), u"Text"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_FindAssociatedConfigBuiltIn(benchmark::State& state)
{
    RunLookups(state, ov::MakeDefaultAssociations(), NameCount);
}
BENCHMARK(BM_FindAssociatedConfigBuiltIn)->Unit(benchmark::kMillisecond);

std::vector<ov::CFileAssociation> TenRegexFirst()
{
    std::vector<ov::CFileAssociation> list;
    // Makes ten expressions that differ in one digit, from ^(readme|changes)0 to
    // ^(readme|changes)9. The seeded stems are letters only, so no name has the digit before its
    // dot and none of the ten can match.
    for (int i = 0; i < 10; ++i)
        list.push_back({u"^(readme|changes)" + std::u16string(1, char16_t(u'0' + i)) + u"\\.(md|txt)$", u"Rx",
                        ov::AssociationEnabled | ov::AssociationRegex});
    // The built-in entries go in after the expressions, which keeps the expressions at the front
    // of the list.
    for (ov::CFileAssociation& a : ov::MakeDefaultAssociations())
        list.push_back(std::move(a));
    return list;
}

// Each expression is compiled for every name (the lookup keeps nothing).
void BM_FindAssociatedConfigTenRegexFirst(benchmark::State& state)
{
    // A tenth of the names per iteration, as each lookup is far dearer here.
    RunLookups(state, TenRegexFirst(), 100000);
}
BENCHMARK(BM_FindAssociatedConfigTenRegexFirst)->Unit(benchmark::kMillisecond);

// The same list with the expressions compiled once.
void BM_AssociationFinderTenRegexFirst(benchmark::State& state)
{
    const std::vector<std::u16string>& names = FileNames();
    // Built outside the loop, so it is not timed. An iteration here covers all 1,000,000 names
    // against 100,000 in the benchmark above; compare items per second, not the time of an
    // iteration.
    ov::CAssociationFinder finder(TenRegexFirst());
    for (auto _ : state) {
        for (const std::u16string& name : names)
            benchmark::DoNotOptimize(finder.Find(name.c_str(), u"Text"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_AssociationFinderTenRegexFirst)->Unit(benchmark::kMillisecond);

void BM_LoadMenu2000(benchmark::State& state)
{
    std::vector<ov::CMenuEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        // Entries 0, 10, 20 and so on are popups, 200 in all, and the nine after each are
        // commands. Names repeat every 26 entries.
        const bool popup = i % 10 == 0;
        entries.push_back({u"Entry " + std::u16string(1, char16_t(u'a' + i % 26)), popup ? u"" : u"tool.jsov",
                           static_cast<uint16_t>(i), static_cast<uint8_t>(popup ? 0 : 1),
                           static_cast<uint8_t>(popup ? ov::MenuPopup : ov::MenuCommand)});
    }
    ov::CMemorySettings store;
    // After SkipWithError the timed loop below does not run, so a refused menu gives an error and
    // no figure. LoadMenu must ask for the same menu number, 5.
    if (!ov::SaveMenu(store, 5, &entries))
        state.SkipWithError("menu refused");
    // One vector serves all the loads, so its storage can be used again from one iteration to the
    // next.
    std::vector<ov::CMenuEntry> loaded;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ov::LoadMenu(store, 5, loaded));
        // DoNotOptimize covers only the return value; this makes the compiler treat the loaded
        // entries as read as well.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadMenu2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
