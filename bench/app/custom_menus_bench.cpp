// The customisable menus, each beside a peer in the same run:
// - OVDefaultMenu of the context menu (the named menu read, numbers looked up, availability
//   asked, the list cleaned; aim: at most 1 ms) against reading the named menu alone;
// - OVMenuOfEntries of a stored list of 1,000 entries (popups, separators, commands; aim:
//   at most 5 ms) against appending 1,000 ready items to a menu;
// - pasteText: of 10,000 lines into an empty editor (aim: at most twice the peer) against
//   splitting the same text into lines and fields with g_strsplit.
// The resources come from the build tree (share/orvane beside the program).

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/menus/custom_menus.h"
#include "app/commands/menus/menu_editor.h"
#include "app/shell/strings.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <random>

namespace {

struct CFixture {
    CFixture()
    {
        OVLoadStringTable();
        OVRegisterEditorCommands(CCommandRegistry::Shared());
        mainMenu = OVBaseMenu();
        CCommandRegistry::Shared().SetMainMenu(&mainMenu);
        // A stored list: runs of commands under popups two levels deep, with separators.
        std::mt19937 random(1000);
        const uint16_t commands[] = {OVCommandNumberOfID("ID_EDIT_COPY"), OVCommandNumberOfID("ID_EDIT_CUT"),
                                     OVCommandNumberOfID("ID_INDENT"), OVCommandNumberOfID("ID_EDIT_COMMENT")};
        uint8_t level = 0;
        while (stored.size() < 1000) {
            ov::CMenuEntry entry;
            const unsigned pick = random() % 10;
            if (pick == 0 && level < 2) {
                entry.m_nKind = ov::MenuPopup;
                entry.m_sName = u"Popup";
                entry.m_nLevel = level++;
            } else {
                if (pick == 1 && level > 0)
                    --level;
                entry.m_nLevel = level;
                entry.m_nKind = pick == 2 ? ov::MenuSeparator : ov::MenuCommand;
                entry.m_nCommand = pick == 2 ? 0 : commands[random() % 4];
            }
            stored.push_back(entry);
        }
        OVMenuEditor editor;
        editor.SetEntries(stored, OVCustomMenuContext);
        while (pasteText.size() < 10000 * 24) {
            pasteText += editor.TextOfItemAt(-1);
        }
        // Exactly 10,000 lines.
        size_t at = 0;
        for (int line = 0; line < 10000; ++line)
            at = pasteText.find(u'\n', at) + 1;
        pasteText.resize(at);
        pasteUtf8 = U16ToUtf8(pasteText);
    }
    COVMenu mainMenu;
    std::vector<ov::CMenuEntry> stored;
    std::u16string pasteText;
    std::string pasteUtf8;
};

CFixture& Fixture()
{
    static CFixture fixture;
    return fixture;
}

void BM_DefaultContextMenu(benchmark::State& state)
{
    Fixture();
    size_t entries = 0;
    for (auto _ : state) {
        const std::vector<ov::CMenuEntry> list = OVDefaultMenu(OVCustomMenuContext, false);
        entries = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_DefaultContextMenu)->Unit(benchmark::kMicrosecond);

void BM_Peer_NamedMenuRead(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        std::optional<std::vector<COVMenuEntry>> menu = OVDialogTemplate::MenuNamed("IDR_CONTEXT_MENU");
        benchmark::DoNotOptimize(menu);
    }
}
BENCHMARK(BM_Peer_NamedMenuRead)->Unit(benchmark::kMicrosecond);

void BM_MenuOfStoredEntries(benchmark::State& state)
{
    const CFixture& fixture = Fixture();
    const std::vector<ov::CMenuEntry> reference = OVDefaultMenu(OVCustomMenuContext, true);
    size_t items = 0;
    for (auto _ : state) {
        const COVMenu menu = OVMenuOfEntries(fixture.stored, reference);
        items = menu.items.size();
        benchmark::DoNotOptimize(menu.items.data());
    }
    state.counters["entries"] = double(fixture.stored.size());
    state.counters["top items"] = double(items);
}
BENCHMARK(BM_MenuOfStoredEntries)->Unit(benchmark::kMicrosecond);

void BM_Peer_AppendReadyItems(benchmark::State& state)
{
    const CFixture& fixture = Fixture();
    COVMenuItem item;
    item.title = "Copy";
    item.action = "copy:";
    item.identifier = "ID_EDIT_COPY";
    for (auto _ : state) {
        COVMenu menu;
        for (size_t i = 0; i < fixture.stored.size(); ++i)
            menu.items.push_back(item);
        benchmark::DoNotOptimize(menu.items.data());
    }
}
BENCHMARK(BM_Peer_AppendReadyItems)->Unit(benchmark::kMicrosecond);

void BM_PasteText(benchmark::State& state)
{
    const CFixture& fixture = Fixture();
    size_t pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OVMenuEditor editor;
        editor.SetEntries({}, OVCustomMenuContext);
        state.ResumeTiming();
        if (!editor.PasteText(fixture.pasteText))
            state.SkipWithError("the paste failed");
        pasted = editor.Entries().size();
    }
    state.counters["lines"] = double(pasted);
}
BENCHMARK(BM_PasteText)->Unit(benchmark::kMillisecond);

void BM_Peer_SplitFields(benchmark::State& state)
{
    const CFixture& fixture = Fixture();
    size_t lines = 0;
    for (auto _ : state) {
        gchar** split = g_strsplit(fixture.pasteUtf8.c_str(), "\r\n", -1);
        lines = 0;
        for (gchar** line = split; *line; ++line) {
            gchar** fields = g_strsplit(*line, "\t", -1);
            benchmark::DoNotOptimize(fields);
            g_strfreev(fields);
            ++lines;
        }
        g_strfreev(split);
    }
    state.counters["lines"] = double(lines - 1);
}
BENCHMARK(BM_Peer_SplitFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
