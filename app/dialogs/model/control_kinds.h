#pragma once
// The kinds of control a dialog template names, shared by the loader and the build step that
// joins the resources (which checks every "t" against this list).

#include <array>
#include <cstdint>
#include <string_view>

/// The kinds of control a template names; any other word gives a hidden placeholder.
enum class OVControlKind : uint8_t {
    Label, Edit, Combo, List, ListView, Tree, Button, SplitButton, Check, Radio, Group, Line, Link, UpDown,
    Slider, Tab, Progress, Icon, Placeholder
};

/// The template word of each kind but the placeholder, in the order of OVControlKind.
inline constexpr std::array<std::string_view, 18> OVControlKindWords = {
    "label", "edit", "combo", "list", "listview", "tree", "button", "splitbutton", "check",
    "radio", "group", "line", "link", "updown", "slider", "tab", "progress", "icon"};

/// The kind a template word names; the placeholder for any other word.
constexpr OVControlKind OVControlKindOfWord(std::string_view word)
{
    for (size_t i = 0; i < OVControlKindWords.size(); ++i)
        if (OVControlKindWords[i] == word)
            return OVControlKind(i);
    return OVControlKind::Placeholder;
}
