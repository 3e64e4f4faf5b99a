/*
 * Builds the default table of actions and moves a table to and from two parallel arrays in the
 * settings store. Saving leaves out each item equal to its default, so loading first resets the
 * table and then lays the stored items over it. Both directions therefore depend on
 * DefaultActiveItem: changing a default also changes what an existing store means for the items it
 * leaves out. The path at index i belongs to the five numbers starting at 5 * i, an order both
 * functions must share.
 */
#include "core/runtime/config/active_items.h"

#include "core/settings/settings_store.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t DefaultActions[11][2] = {
    {0, 1}, {0, 7}, {0, 8}, {5, 4}, {0, 4}, {0, 2}, {0, 2}, {9, 0}, {9, 0}, {0, 10}, {0, 10},
};
constexpr uint8_t ActionRun = 4;
constexpr uint8_t ActionMacro = 5;
constexpr uint8_t MaxAction = 11;
constexpr const char16_t* WebSearchTemplate = u"https://www.google.com/search?q=$(ActiveString)";
constexpr const char16_t* IpTipMacro = u"$(AppDir)\\Macros\\IPTip.jsov";

// Linux paths are case-sensitive: a path differing from the default only in
// case is the user's and is stored.
bool IsDefault(const ov::CActiveItem& item, const ov::CActiveItem& def)
{
    return item.m_nAction == def.m_nAction && item.m_nFlags == def.m_nFlags && item.m_nID == def.m_nID &&
           item.m_sPath == def.m_sPath;
}

// The item as the loader gives it back: an action above 11 counts as none.
ov::CActiveItem Normal(const ov::CActiveItem& item)
{
    ov::CActiveItem normal = item;
    if (normal.m_nAction > MaxAction)
        normal.m_nAction = 0;
    return normal;
}

} // namespace

namespace ov {

CActiveItem DefaultActiveItem(int row, int column)
{
    CActiveItem item;
    // Rows from 11 and columns from 2 lie outside the table and keep action 0 with an empty path,
    // as does any index out of range.
    if (row >= 0 && row < 11 && column >= 0 && column < 2)
        item.m_nAction = DefaultActions[row][column];
    if (item.m_nAction == ActionRun)
        item.m_sPath = WebSearchTemplate;
    else if (item.m_nAction == ActionMacro)
        item.m_sPath = IpTipMacro;
    return item;
}

void CActiveItems::SetDefaults()
{
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Actions; ++column)
            m_item[row][column] = DefaultActiveItem(row, column);
    }
}

bool operator==(const CActiveItems& a, const CActiveItems& b)
{
    for (int row = 0; row < CActiveItems::Rows; ++row) {
        if (!std::equal(std::begin(a.m_item[row]), std::end(a.m_item[row]), std::begin(b.m_item[row])))
            return false;
    }
    return true;
}

void SaveActiveItems(ISettingsStore& store, const CActiveItems& items)
{
    std::vector<int64_t> numbers;
    std::vector<std::u16string> paths;
    for (int row = 0; row < CActiveItems::Rows; ++row) {
        for (int column = 0; column < CActiveItems::Actions; ++column) {
            // Normalising comes before the comparison: action 12 at row 0, column 0 becomes 0 and,
            // with the other fields at their defaults, is not stored. At row 0, column 1, where
            // the default is 1, it is stored as 0.
            const CActiveItem item = Normal(items.m_item[row][column]);
            if (IsDefault(item, DefaultActiveItem(row, column)))
                continue;
            numbers.insert(numbers.end(), {row, column, item.m_nAction, item.m_nFlags, item.m_nID});
            // An empty path is pushed too; skipping it would shift the later paths onto the wrong
            // items.
            paths.push_back(item.m_sPath);
        }
    }
    store.SetIntArray("app.ActiveS", numbers);
    store.SetStringArray("app.ActiveSPath", paths);
}

bool LoadActiveItems(const ISettingsStore& store, CActiveItems& items)
{
    // The reset precedes the reads, so a false answer leaves the defaults and not the caller's
    // earlier items.
    items.SetDefaults();
    std::vector<int64_t> numbers;
    std::vector<std::u16string> paths;
    if (!store.GetIntArray("app.ActiveS", numbers) || !store.GetStringArray("app.ActiveSPath", paths))
        return false;
    // The loop ends at the first item lacking its path or any of its five numbers: two paths with
    // nine numbers apply one item.
    for (size_t i = 0; i < paths.size() && numbers.size() >= 5 * i + 5; ++i) {
        // As unsigned values, negative numbers become huge, so the single upper checks below
        // reject them as well.
        const uint64_t row = static_cast<uint64_t>(numbers[5 * i]);
        const uint64_t column = static_cast<uint64_t>(numbers[5 * i + 1]);
        const uint64_t action = static_cast<uint64_t>(numbers[5 * i + 2]);
        // Items applied before the bad one stay, and the answer is still true.
        if (row >= CActiveItems::Rows || column >= CActiveItems::Actions)
            break;
        if (action > MaxAction)
            continue;
        CActiveItem& item = items.m_item[row][column];
        item.m_nAction = static_cast<uint8_t>(action);
        // Flags and identifier are not range-checked; the casts keep their low 8 and 16 bits, so
        // stored flags of 257 load as 1.
        item.m_nFlags = static_cast<uint8_t>(numbers[5 * i + 3]);
        item.m_nID = static_cast<uint16_t>(numbers[5 * i + 4]);
        item.m_sPath = paths[i];
    }
    return true;
}

} // namespace ov
