#include "app/pane/pane_keys.h"

#include "core/view/basic_view.h"

#include <atomic>

namespace {

using namespace ov::keys;
constexpr uint32_t S = ShiftMask, C = ControlMask, A = AltMask;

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
    {"ID_DUPLICATE_LINE", 4328},
};

struct CKeyRow {
    uint32_t keyval;
    uint32_t modifiers;
    CPaneKeyAction action;
};

constexpr CPaneKeyAction Move(uint32_t code) { return {CPaneKeyAction::MoveKey, code, {}}; }
constexpr CPaneKeyAction Cmd(std::string_view name) { return {CPaneKeyAction::Command, 0, name}; }
constexpr CPaneKeyAction Unit(uint32_t unit) { return {CPaneKeyAction::TypeUnit, unit, {}}; }

// Keypad keys are folded onto the main ones before the lookup.
constexpr CKeyRow Rows[] = {
    {Left, 0, Move(ov::ID_LEFT)},           {Left, S, Move(ov::ID_SHIFT_LEFT)},
    {Left, C, Move(ov::ID_LEFT_WORD)},      {Left, C | S, Move(ov::ID_SHIFT_LEFT_WORD)},
    {Right, 0, Move(ov::ID_RIGHT)},         {Right, S, Move(ov::ID_SHIFT_RIGHT)},
    {Right, C, Move(ov::ID_RIGHT_WORD)},    {Right, C | S, Move(ov::ID_SHIFT_RIGHT_WORD)},
    {Up, 0, Move(ov::ID_UP)},               {Up, S, Move(ov::ID_SHIFT_UP)},
    {Down, 0, Move(ov::ID_DOWN)},           {Down, S, Move(ov::ID_SHIFT_DOWN)},
    {PageUp, 0, Move(ov::ID_PAGEUP)},       {PageUp, S, Move(ov::ID_SHIFT_PAGEUP)},
    {PageDown, 0, Move(ov::ID_PAGEDOWN)},   {PageDown, S, Move(ov::ID_SHIFT_PAGEDOWN)},
    {Home, 0, Move(ov::ID_HOME)},           {Home, S, Move(ov::ID_SHIFT_HOME)},
    {End, 0, Move(ov::ID_END)},             {End, S, Move(ov::ID_SHIFT_END)},
    {Home, C, Move(ov::ID_TOP)},            {Home, C | S, Move(ov::ID_SHIFT_TOP)},
    {End, C, Move(ov::ID_BOTTOM)},          {End, C | S, Move(ov::ID_SHIFT_BOTTOM)},
    {Left, A | S, Move(ov::ID_BOX_EXTEND_LEFT)},   {Right, A | S, Move(ov::ID_BOX_EXTEND_RIGHT)},
    {Up, A | S, Move(ov::ID_BOX_EXTEND_UP)},       {Down, A | S, Move(ov::ID_BOX_EXTEND_DOWN)},
    {BackSpace, 0, Move(ov::ID_BACK)},      {BackSpace, S, Move(ov::ID_BACK)},
    {Delete, 0, Move(ov::ID_DELETE)},
    {Return, 0, Unit(u'\r')},               {Return, S, Unit(u'\r')},
    {Tab, 0, Cmd("ID_TAB")},                {Tab, S, Cmd("ID_SHIFT_TAB")},
    {IsoLeftTab, S, Cmd("ID_SHIFT_TAB")},   {IsoLeftTab, 0, Cmd("ID_SHIFT_TAB")},
    {Escape, 0, Cmd("ID_ESCAPE")},
    {Return, C, Cmd("ID_LINE_OPEN_BELOW")}, {Return, C | S, Cmd("ID_LINE_OPEN_ABOVE")},
    {'a', C, Cmd("ID_EDIT_SELECT_ALL")},    {'c', C, Cmd("ID_EDIT_COPY")},
    {'x', C, Cmd("ID_EDIT_CUT")},           {'v', C, Cmd("ID_EDIT_PASTE")},
    {'z', C, Cmd("ID_EDIT_UNDO")},          {'z', C | S, Cmd("ID_EDIT_REDO")},
    {'y', C, Cmd("ID_EDIT_REDO")},          {'d', C, Cmd("ID_DUPLICATE_LINE")},
    {Insert, C, Cmd("ID_EDIT_COPY")},       {Insert, S, Cmd("ID_EDIT_PASTE")},
    {Delete, S, Cmd("ID_EDIT_CUT")},
};

uint32_t FoldKeypad(uint32_t keyval)
{
    switch (keyval) {
    case KpHome: return Home;
    case KpLeft: return Left;
    case KpUp: return Up;
    case KpRight: return Right;
    case KpDown: return Down;
    case KpPageUp: return PageUp;
    case KpPageDown: return PageDown;
    case KpEnd: return End;
    case KpDelete: return Delete;
    case KpEnter: return Return;
    default: break;
    }
    // Letters with Shift arrive as capitals.
    if (keyval >= 'A' && keyval <= 'Z')
        return keyval - 'A' + 'a';
    return keyval;
}

std::atomic<bool> g_bCommandsInstalled{false};

}  // namespace

CPaneKeyAction OVPaneKeyAction(uint32_t keyval, uint32_t modifiers)
{
    const uint32_t key = FoldKeypad(keyval);
    const uint32_t mods = modifiers & (ShiftMask | ControlMask | AltMask);
    for (const CKeyRow& row : Rows) {
        if (row.keyval == key && row.modifiers == mods)
            return row.action;
    }
    return {};
}

std::span<const CPaneCommand> OVPaneKeyCommands() { return Commands; }

uint32_t OVPaneCommandId(std::string_view name)
{
    for (const CPaneCommand& c : Commands) {
        if (c.name == name)
            return c.id;
    }
    return 0;
}

bool OVInstallPaneKeyCommands(const OVCommandRegistrar& add)
{
    if (g_bCommandsInstalled.exchange(true))
        return false;
    for (const CPaneCommand& c : Commands)
        add(c.name, c.id);
    return true;
}
