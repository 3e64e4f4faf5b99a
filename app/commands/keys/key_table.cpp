// The built-in key table (see key_table.h); its rows are in key_table.inc.

#include "app/commands/keys/key_table.h"

#include "app/shell/strings.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

// Each OV_KEY_ROW in the included list expands to one braced initializer here, so adding a row
// there extends every function below. A null third argument stays a null windowsKeys.
constexpr COVKeyTableRow Rows[] = {
#define OV_KEY_ROW(command, defaultKeys, windowsKeys) {command, defaultKeys, windowsKeys},
#include "app/commands/keys/key_table.inc"
#undef OV_KEY_ROW
};

// Filled from Rows at compile time, so the IDs keep the order and number of the rows, and the span
// handed out by OVKeyTableCommands points at static storage.
constexpr auto Commands = [] {
    std::array<std::string_view, std::size(Rows)> ids {};
    for (size_t i = 0; i < std::size(Rows); ++i)
        ids[i] = Rows[i].command;
    return ids;
}();

void ReportBadName(std::u16string_view name)
{
    // The lock guards the set and the output together, since cells may be read from several
    // threads.
    static std::mutex lock;
    static std::set<std::u16string, std::less<>> reported;
    std::lock_guard guard(lock);
    if (reported.emplace(name).second)
        std::fprintf(stderr, "key table: \"%s\" is no key name; it is left out\n", U16ToUtf8(name).c_str());
}

}  // namespace

std::vector<OVKeyString> KeysOfColumn(std::u16string_view cell, std::vector<OVKeyString>* nativeKeys)
{
    std::vector<OVKeyString> keys;
    size_t begin = 0;
    // With "~F2 ~F4" (size 7) begin goes 0, 4, 8 and the loop ends. An empty cell gives one empty
    // piece, which is skipped.
    while (begin <= cell.size()) {
        size_t end = cell.find(u' ', begin);
        if (end == std::u16string_view::npos)
            end = cell.size();
        std::u16string_view piece = cell.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        // A lone "*" is the key itself, not the mark, hence the size test.
        const bool native = piece.size() > 1 && piece[0] == u'*';
        if (native)
            piece.remove_prefix(1);
        std::optional<OVKeyString> key = OVKeyOfName(piece);
        if (!key) {
            ReportBadName(piece);
            continue;
        }
        // Copied before the move below: a native key belongs to both lists.
        if (native && nativeKeys)
            nativeKeys->push_back(*key);
        keys.push_back(std::move(*key));
    }
    return keys;
}

std::span<const std::string_view> OVKeyTableCommands() { return Commands; }

std::span<const COVKeyTableRow> OVKeyTableRows() { return Rows; }

std::map<std::string, std::vector<OVKeyString>, std::less<>> OVKeyTableKeys(bool windowsStyle)
{
    std::map<std::string, std::vector<OVKeyString>, std::less<>> keys;
    for (const COVKeyTableRow& row : Rows) {
        // Null falls back to the default cell, while an empty Windows-style cell is used as it is
        // and gives no keys.
        const std::u16string_view cell = windowsStyle && row.windowsKeys ? row.windowsKeys : row.defaultKeys;
        keys.emplace(row.command, KeysOfColumn(cell));
    }
    return keys;
}

const std::map<OVKeyString, std::string_view>& OVKeyTableNativeKeys()
{
    static const std::map<OVKeyString, std::string_view> native = [] {
        std::map<OVKeyString, std::string_view> map;
        for (const COVKeyTableRow& row : Rows) {
            std::vector<OVKeyString> keys;
            // Only the marked keys matter here; the full list is dropped. If two rows mark the
            // same key, the earlier row keeps it.
            KeysOfColumn(row.defaultKeys, &keys);
            for (OVKeyString& key : keys)
                map.emplace(std::move(key), row.command);
        }
        return map;
    }();
    return native;
}

std::vector<OVKeyString> OVKeyTableReservedKeys()
{
    return KeysOfColumn(u"~Tab ~BackTab ~F2 ~F4 ~@Del ~@t ~@Left ~@Right");
}
