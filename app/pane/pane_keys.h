#pragma once
// What a key the keyboard service passed on does in the pane (the native keys of the key
// table, which the text view handles by itself, and Return), and the pane's key commands for
// the command registry (its commands and the view core's moves).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

/// Key values as the toolkit reports them (X keysyms; the GTK layer checks they agree).
namespace ov::keys {
constexpr uint32_t Tab = 0xff09, IsoLeftTab = 0xfe20, Return = 0xff0d, KpEnter = 0xff8d, Escape = 0xff1b,
                   BackSpace = 0xff08, Delete = 0xffff, KpDelete = 0xff9f, Insert = 0xff63;
constexpr uint32_t Home = 0xff50, Left = 0xff51, Up = 0xff52, Right = 0xff53, Down = 0xff54, PageUp = 0xff55,
                   PageDown = 0xff56, End = 0xff57;
constexpr uint32_t KpHome = 0xff95, KpLeft = 0xff96, KpUp = 0xff97, KpRight = 0xff98, KpDown = 0xff99,
                   KpPageUp = 0xff9a, KpPageDown = 0xff9b, KpEnd = 0xff9c;
/// Modifier bits as the toolkit's state mask holds them.
constexpr uint32_t ShiftMask = 1u << 0, ControlMask = 1u << 2, AltMask = 1u << 3;
}  // namespace ov::keys

/// What a key does in the pane.
struct CPaneKeyAction {
    enum Kind : uint8_t { None, MoveKey, TypeUnit, Command };
    Kind kind = None;
    /// MoveKey: the `ov::CBasicView::Key` code; TypeUnit: the unit for `Type`.
    uint32_t code = 0;
    /// Command: the pane command's name ("ID_TAB" ...).
    std::string_view command;
};

/// The action of a key string: a native key's command (a move as its `ov::CBasicView::Key`
/// code, else a pane command), Return or Enter typing "\r"; None for any other key, which
/// goes on to the input method.
CPaneKeyAction OVPaneKeyAction(std::u16string_view key);
/// The `ov::CBasicView::Key` number of a move's name ("ID_LEFT" ... "ID_BACK"), 0 for none.
uint32_t OVPaneMoveNumber(std::string_view name);

/// One pane command: its name and its number.
struct CPaneCommand {
    std::string_view name;
    uint32_t id;
};
/// The pane's key and text commands, then the view core's moves.
std::span<const CPaneCommand> OVPaneKeyCommands();
/// The number of a pane command's name, 0 when it is none.
uint32_t OVPaneCommandId(std::string_view name);

/// Registers the pane's commands through add, once per process (`installKeyCommands`);
/// false when they were registered already.
using OVCommandRegistrar = std::function<void(std::string_view name, uint32_t id)>;
bool OVInstallPaneKeyCommands(const OVCommandRegistrar& add);
