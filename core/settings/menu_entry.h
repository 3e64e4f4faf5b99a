#pragma once
// One entry of a customised menu: a flat list of entries, each carrying its
// depth, forms the menu's tree.

#include <cstdint>
#include <string>

namespace ov {

/// Kinds of menu entry.
enum : uint8_t {
    MenuSeparator = 1,
    MenuCommand = 2,
    MenuPopup = 3,   ///< a submenu: the entries that follow one level deeper are its items
    MenuPlugin = 4,
    MenuTool = 5,
    MenuMacro = 6,
    MenuSnippet = 7,
};

struct CMenuEntry {
    std::u16string m_sName;  ///< popup title or custom text; empty shows the command's title
    std::u16string m_sFile;  ///< plug-in, tool, macro or snippet the entry runs
    uint16_t m_nCommand = 0;
    uint8_t m_nLevel = 0;    ///< depth in the tree, 0 at the top
    uint8_t m_nKind = 0;

    bool operator==(const CMenuEntry&) const = default;
};

}  // namespace ov
