/*
 * Turns a key string into what the pane does with it and lists the command names and numbers the
 * application can register. A key goes through the key table to a command name; that name is
 * looked up first among the moves, then in the combined list, and a name found in neither gives no
 * action. Both lookups use 0 for "not found", so an entry numbered 0 could never be reached. The
 * combined list is built once and afterwards only read, while a process-wide flag lets a single
 * call do the registering.
 */
#include "app/pane/pane_keys.h"

#include "app/commands/keys/key_table.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

/// The pane's commands beyond the caret keys (their numbers are the application's).
constexpr CPaneCommand Commands[] = {
    {"ID_HOME", ov::ID_HOME},           {"ID_END", ov::ID_END},
    {"ID_ESCAPE", 4187},                {"ID_TAB", 4188},
    {"ID_SHIFT_TAB", 4189},             {"ID_BACK", ov::ID_BACK},
    {"ID_DELETE", ov::ID_DELETE},       {"ID_INSERT_CR", 4145},
    {"ID_INSERT_LF", 4146},             {"ID_DELETE_LINE", 4190},
    {"ID_LINE_OPEN_ABOVE", 4195},       {"ID_LINE_OPEN_BELOW", 4196},
    {"ID_EDIT_UNDO", 4124},             {"ID_EDIT_REDO", 4125},
    {"ID_EDIT_CUT", 4126},              {"ID_EDIT_COPY", 4127},
    {"ID_EDIT_PASTE", 4129},            {"ID_EDIT_SELECT_ALL", 4136},
    {"ID_DUPLICATE_LINE", 4328},        {"ID_JOIN_LINES", 4378},
    {"ID_DELETE_CR_WRAP", 4144},
};

/// The view core's moves by name (`ov::CBasicView::Key` numbers): the pane runs them by key.
constexpr CPaneCommand Moves[] = {
    {"ID_RIGHT", ov::ID_RIGHT},
    {"ID_SHIFT_RIGHT", ov::ID_SHIFT_RIGHT},
    {"ID_LEFT", ov::ID_LEFT},
    {"ID_SHIFT_LEFT", ov::ID_SHIFT_LEFT},
    {"ID_RIGHT_WORD", ov::ID_RIGHT_WORD},
    {"ID_SHIFT_RIGHT_WORD", ov::ID_SHIFT_RIGHT_WORD},
    {"ID_LEFT_WORD", ov::ID_LEFT_WORD},
    {"ID_SHIFT_LEFT_WORD", ov::ID_SHIFT_LEFT_WORD},
    {"ID_UP", ov::ID_UP},
    {"ID_SHIFT_UP", ov::ID_SHIFT_UP},
    {"ID_DOWN", ov::ID_DOWN},
    {"ID_SHIFT_DOWN", ov::ID_SHIFT_DOWN},
    {"ID_PAGEUP", ov::ID_PAGEUP},
    {"ID_SHIFT_PAGEUP", ov::ID_SHIFT_PAGEUP},
    {"ID_PAGEDOWN", ov::ID_PAGEDOWN},
    {"ID_SHIFT_PAGEDOWN", ov::ID_SHIFT_PAGEDOWN},
    {"ID_HOME", ov::ID_HOME},
    {"ID_SHIFT_HOME", ov::ID_SHIFT_HOME},
    {"ID_LOGICAL_HOME", ov::ID_LOGICAL_HOME},
    {"ID_SHIFT_LOGICAL_HOME", ov::ID_SHIFT_LOGICAL_HOME},
    {"ID_END", ov::ID_END},
    {"ID_SHIFT_END", ov::ID_SHIFT_END},
    {"ID_LOGICAL_END", ov::ID_LOGICAL_END},
    {"ID_SHIFT_LOGICAL_END", ov::ID_SHIFT_LOGICAL_END},
    {"ID_TOP", ov::ID_TOP},
    {"ID_SHIFT_TOP", ov::ID_SHIFT_TOP},
    {"ID_BOTTOM", ov::ID_BOTTOM},
    {"ID_SHIFT_BOTTOM", ov::ID_SHIFT_BOTTOM},
    {"ID_HOME_TEXT", ov::ID_HOME_TEXT},
    {"ID_SHIFT_HOME_TEXT", ov::ID_SHIFT_HOME_TEXT},
    {"ID_LOGICAL_HOME_TEXT", ov::ID_LOGICAL_HOME_TEXT},
    {"ID_SHIFT_LOGICAL_HOME_TEXT", ov::ID_SHIFT_LOGICAL_HOME_TEXT},
    {"ID_RIGHT_EDGE", ov::ID_RIGHT_EDGE},
    {"ID_SHIFT_RIGHT_EDGE", ov::ID_SHIFT_RIGHT_EDGE},
    {"ID_LEFT_EDGE", ov::ID_LEFT_EDGE},
    {"ID_SHIFT_LEFT_EDGE", ov::ID_SHIFT_LEFT_EDGE},
    {"ID_TOP_EDGE", ov::ID_TOP_EDGE},
    {"ID_SHIFT_TOP_EDGE", ov::ID_SHIFT_TOP_EDGE},
    {"ID_BOTTOM_EDGE", ov::ID_BOTTOM_EDGE},
    {"ID_SHIFT_BOTTOM_EDGE", ov::ID_SHIFT_BOTTOM_EDGE},
    {"ID_NEXT_PAREN", ov::ID_NEXT_PAREN},
    {"ID_SHIFT_NEXT_PAREN", ov::ID_SHIFT_NEXT_PAREN},
    {"ID_OUTLINE_NEXT_NODE", ov::ID_OUTLINE_NEXT_NODE},
    {"ID_SHIFT_NEXT_NODE", ov::ID_SHIFT_NEXT_NODE},
    {"ID_OUTLINE_PREV_NODE", ov::ID_OUTLINE_PREV_NODE},
    {"ID_SHIFT_PREV_NODE", ov::ID_SHIFT_PREV_NODE},
    {"ID_NEXT_TAG", ov::ID_NEXT_TAG},
    {"ID_SHIFT_NEXT_TAG", ov::ID_SHIFT_NEXT_TAG},
    {"ID_BOX_EXTEND_RIGHT", ov::ID_BOX_EXTEND_RIGHT},
    {"ID_BOX_EXTEND_LEFT", ov::ID_BOX_EXTEND_LEFT},
    {"ID_BOX_EXTEND_UP", ov::ID_BOX_EXTEND_UP},
    {"ID_BOX_EXTEND_DOWN", ov::ID_BOX_EXTEND_DOWN},
    {"ID_CSV_NEXT_CELL", ov::ID_CSV_NEXT_CELL},
    {"ID_CSV_PREV_CELL", ov::ID_CSV_PREV_CELL},
    {"ID_CSV_UP", ov::ID_CSV_UP},
    {"ID_CSV_DOWN", ov::ID_CSV_DOWN},
    {"ID_NEXT_LOGICAL_LINE", ov::ID_NEXT_LOGICAL_LINE},
    {"ID_PREV_LOGICAL_LINE", ov::ID_PREV_LOGICAL_LINE},
    {"ID_DELETE", ov::ID_DELETE},
    {"ID_BACK", ov::ID_BACK},
};

/// Every pane command: the commands above, then the moves not among them.
const std::vector<CPaneCommand>& AllCommands()
{
    // Built on the first call and kept for the life of the process, so spans and references to it
    // stay valid. The initialization of a function-local static is thread-safe.
    static const std::vector<CPaneCommand> all = [] {
        std::vector<CPaneCommand> list(std::begin(Commands), std::end(Commands));
        // Names such as ID_HOME and ID_BACK stand in both tables. The check by name keeps the
        // entry from Commands and skips the move, so each of these is registered once. A quadratic
        // search is enough for tables this short and runs only once.
        for (const CPaneCommand& move : Moves)
            if (std::none_of(list.begin(), list.end(), [&](const CPaneCommand& c) { return c.name == move.name; }))
                list.push_back(move);
        return list;
    }();
    return all;
}

// Shared by all panes of the process, hence atomic: it is claimed by an exchange, not by a
// separate test and set.
std::atomic<bool> g_bCommandsInstalled{false};

}  // namespace

CPaneKeyAction OVPaneKeyAction(std::u16string_view key)
{
    // Tested before the table, so Return types its unit whatever the native keys hold for it.
    if (key == u"\r")
        return {CPaneKeyAction::TypeUnit, u'\r', {}};
    const auto& natives = OVKeyTableNativeKeys();
    const auto native = natives.find(OVKeyString(key));
    if (native == natives.end())
        return {};
    // Moves are asked first because some names are in both tables: ID_DELETE comes back as MoveKey
    // with its number, not as Command. Reversing the two tests would send those keys down the
    // command path.
    if (const uint32_t move = OVPaneMoveNumber(native->second))
        return {CPaneKeyAction::MoveKey, move, {}};
    // The combined list holds the moves too, but they have already returned above. What arrives
    // here is a name such as ID_TAB, whose number 4188 serves only as proof that it exists: the
    // action carries the name and leaves code at 0.
    if (OVPaneCommandId(native->second) != 0)
        return {CPaneKeyAction::Command, 0, native->second};
    // The table knows the key, but its command is not one of the pane's, so the result is the same
    // None as for an unknown key.
    return {};
}

// Searches Moves alone, so ID_TAB gives 0 here although OVPaneCommandId knows it. OVPaneKeyAction
// depends on that difference to tell the two kinds apart.
uint32_t OVPaneMoveNumber(std::string_view name)
{
    for (const CPaneCommand& move : Moves)
        if (move.name == name)
            return move.id;
    return 0;
}

std::span<const CPaneCommand> OVPaneKeyCommands() { return AllCommands(); }

// Finds moves as well as commands, so a nonzero result does not by itself mean that the name is no
// move.
uint32_t OVPaneCommandId(std::string_view name)
{
    for (const CPaneCommand& c : AllCommands()) {
        if (c.name == name)
            return c.id;
    }
    return 0;
}

bool OVInstallPaneKeyCommands(const OVCommandRegistrar& add)
{
    // The exchange returns the previous value, so of several simultaneous callers exactly one goes
    // on. The flag is up before the first add, so false means that another call has taken the job,
    // not that it has finished it.
    if (g_bCommandsInstalled.exchange(true))
        return false;
    for (const CPaneCommand& c : AllCommands())
        add(c.name, c.id);
    return true;
}
