#pragma once
// Active strings: what happens when the user activates a link-like piece of
// text, per kind of active string and way of activation, and the record's
// keys ("app.ActiveS", "app.ActiveSPath") in the settings store.

#include <cstdint>
#include <string>

namespace ov {

class ISettingsStore;

/// One action of an active string.
struct CActiveItem {
    uint8_t m_nAction = 0;   ///< action code 0..11 (codes of 12 and above count as 0)
    uint8_t m_nFlags = 0;    ///< bit 0: select the active string
    uint16_t m_nID = 0;      ///< command run by action 11
    std::u16string m_sPath;  ///< path or template; "$(ActiveString)" stands for the string

    bool operator==(const CActiveItem&) const = default;
};

/// 22 kinds of active string (rows) by 5 ways of activation (columns).
struct CActiveItems {
    static constexpr int Rows = 22;
    static constexpr int Actions = 5;

    CActiveItem m_item[Rows][Actions];

    CActiveItems() { SetDefaults(); }
    /// Sets every row and action to its default.
    void SetDefaults();
};

/// All 110 actions equal in code, flags, identifier and path.
bool operator==(const CActiveItems& a, const CActiveItems& b);

/// The default of one action (row 0..21, column 0..4).
CActiveItem DefaultActiveItem(int row, int column);

/// Writes the actions that differ from their defaults (paths compared
/// exactly; an action above 11 written as 0): five integers each (row, column, action, flags,
/// identifier) under "app.ActiveS" and the paths under "app.ActiveSPath".
void SaveActiveItems(ISettingsStore& store, const CActiveItems& items);
/// Resets to the defaults, then applies the stored actions. False when a key
/// is missing. A bad row or column ends the load; a bad action skips one item.
bool LoadActiveItems(const ISettingsStore& store, CActiveItems& items);

} // namespace ov
