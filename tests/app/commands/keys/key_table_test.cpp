// The built-in key table as data: its counts, its cells, the native keys and the reserved keys.

#include "app/commands/keys/key_table.h"

#include "app/commands/command_numbers.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Checks the built-in key table through its rows, its per-style maps, its native keys and its
// reserved keys, and checks how KeysOfColumn splits a cell into key strings. A cell holds key
// names separated by spaces, and a leading * marks a native key. A row's Windows cell replaces the
// default one when its pointer is set, even if the cell is empty. The exact counts mean that a
// change to the table has to be matched here.
TEST(KeyTable, TheCountsOfTheTable)
{
    const auto rows = OVKeyTableRows();
    ASSERT_EQ(rows.size(), 198u);
    size_t withDefault = 0, defaultKeys = 0, ownWindows = 0;
    std::vector<OVKeyString> native;
    for (const COVKeyTableRow& row : rows) {
        // Native keys are appended to the same vector row after row, so its size after the loop is
        // the total for the table.
        const std::vector<OVKeyString> keys = KeysOfColumn(row.defaultKeys, &native);
        withDefault += keys.empty() ? 0 : 1;
        defaultKeys += keys.size();
        // Tests the pointer, not the text, so an empty Windows cell counts too.
        ownWindows += row.windowsKeys ? 1 : 0;
    }
    EXPECT_EQ(withDefault, 166u);
    EXPECT_EQ(defaultKeys, 194u);
    EXPECT_EQ(native.size(), 42u);
    EXPECT_EQ(ownWindows, 94u);
    // This lookup is keyed by key string, so matching the 42 collected above shows that no native
    // key is listed twice.
    EXPECT_EQ(OVKeyTableNativeKeys().size(), 42u);
    EXPECT_EQ(OVKeyTableCommands().size(), 198u);
    EXPECT_EQ(OVKeyTableCommands().front(), "ID_FILE_NEW");
    EXPECT_EQ(OVKeyTableCommands().back(), "ID_USER_MENU1");
}

TEST(KeyTable, EveryNameReadsAndNoKeyIsTwiceInAColumn)
{
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows style" : "default style");
        std::set<OVKeyString> seen;
        size_t pieces = 0, keys = 0;
        for (const COVKeyTableRow& row : OVKeyTableRows()) {
            const std::u16string_view cell = windows && row.windowsKeys ? row.windowsKeys : row.defaultKeys;
            for (size_t at = 0; at < cell.size();) {
                // Without the min, a last piece with no space after it would end at npos. Two
                // spaces in a row give end == at and count no piece: "@x  F1" has pieces at 0 and
                // 4, so two.
                const size_t end = std::min(cell.find(u' ', at), cell.size());
                pieces += end > at ? 1 : 0;
                at = end + 1;
            }
            for (const OVKeyString& key : KeysOfColumn(cell)) {
                ++keys;
                EXPECT_TRUE(seen.insert(key).second) << row.command;
            }
        }
        // KeysOfColumn skips names it can't read, so a misspelt name shows up only as fewer keys
        // than pieces.
        EXPECT_EQ(keys, pieces);
        const auto map = OVKeyTableKeys(windows);
        // Commands without a key still have an entry, which is why the lookups with at() in the
        // next tests can expect an empty list.
        EXPECT_EQ(map.size(), 198u);
    }
}

TEST(KeyTable, EveryCommandHasANumber)
{
    for (std::string_view id : OVKeyTableCommands())
        EXPECT_NE(ov::CommandRowOfID(id), nullptr) << id;
}

TEST(KeyTable, TheStylesAndTheNativeKeys)
{
    const auto mac = OVKeyTableKeys(false);
    const auto windows = OVKeyTableKeys(true);
    // A Windows-style cell of its own that is empty: no key in that style.
    for (const char* id : {"ID_INDENT", "ID_SHIFT_TAB"}) {
        EXPECT_FALSE(mac.at(id).empty()) << id;
        EXPECT_TRUE(windows.at(id).empty()) << id;
    }
    EXPECT_TRUE(mac.at("ID_EDIT_PASTE_ANSI").empty());
    EXPECT_EQ(windows.at("ID_APP_EXIT"), (std::vector<OVKeyString> {u"@w", u"@\uF707"}));
    EXPECT_EQ(mac.at("ID_JUMP_PREV"), (std::vector<OVKeyString> {u"@\"", u"$\uF707"}));
    EXPECT_EQ(mac.at("ID_FILE_SAVE"), windows.at("ID_FILE_SAVE"));
    // Native keys come from the default column even where the Windows style uses the key.
    EXPECT_EQ(OVKeyTableNativeKeys().at(u"@\uF702"), "ID_HOME");
    EXPECT_EQ(windows.at("ID_LEFT_WORD"), (std::vector<OVKeyString> {u"@\uF702"}));
    EXPECT_EQ(OVKeyTableNativeKeys().at(u"\x1b"), "ID_ESCAPE");
    EXPECT_EQ(OVKeyTableNativeKeys().count(u"\uF729"), 0u);  // Home is not native
}

TEST(KeyTable, TheNativeKeysAreBuiltOnceFromAnyThread)
{
    // Sized before the threads start, so each one writes its own slot without a lock; the slots
    // are read only after the joins.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &OVKeyTableNativeKeys(); });
    for (std::thread& t : threads)
        t.join();
    for (const void* p : seen)
        EXPECT_EQ(p, &OVKeyTableNativeKeys());
}

TEST(KeyTable, ABadNameIsSkippedAndTheRestRead)
{
    std::vector<OVKeyString> native;
    testing::internal::CaptureStderr();
    // The double space yields nothing, *Nope and F99 are dropped, and ^a lands in both lists
    // because a native key is still a key of its column.
    const auto keys = KeysOfColumn(u"@x  *Nope *^a F99 F1", &native);
    // Ends the first capture, which has to happen before the second begins.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(keys, (std::vector<OVKeyString> {u"@x", u"^a", u"\uF704"}));
    EXPECT_EQ(native, (std::vector<OVKeyString> {u"^a"}));
    EXPECT_NE(said.find("Nope"), std::string::npos);
    EXPECT_NE(said.find("F99"), std::string::npos);
    // Each bad name is said once.
    testing::internal::CaptureStderr();
    // Silent although the star is gone, so names are remembered without it, and across calls.
    KeysOfColumn(u"Nope");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KeyTable, TheDesktopsReservedKeys)
{
    // The order counts, as whole vectors are compared. U+F705 and U+F707 are F2 and F4, and U+0019
    // stands for Tab with Shift.
    EXPECT_EQ(OVKeyTableReservedKeys(), (std::vector<OVKeyString> {u"~\t", u"~\x19", u"~\uF705", u"~\uF707",
                                                                   u"~@\uF728", u"~@t", u"~@\uF702", u"~@\uF703"}));
}

}  // namespace
