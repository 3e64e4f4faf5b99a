#pragma once
// The tab commands' model (no toolkit): the stored arrangement ("OVTabSort",
// "OVTabSortDescending", "OVTabAutoArrange"), the comparison and sorting of a window's tabs by
// name, type, modification date or last use, the order of a move, the tabs a side close
// takes, the commands' validation, and the wheel that switches tabs.

#include "app/commands/command_validation.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// What the sort knows of one tab.
struct COVTabEntry {
    uint64_t id = 0;
    std::string name;                  // the display name (file-name bytes, maybe not UTF-8)
    std::string path;                  // the file, empty for an untitled document
    std::optional<int64_t> modified;   // the file's modification time (ns); none when unknown
    uint64_t activation = 0;           // the activation number, 0 for never activated
};

/// The sort keys.
enum : int64_t { OVTabSortName = 0, OVTabSortType = 1, OVTabSortModified = 2, OVTabSortAccessed = 3 };

/// Negative when a sorts before b, positive after, 0 equal, by key (0 name and any other
/// value, 1 type, 2 modified, 3 accessed); inserted is the id of a tab just added (0: none):
/// an untitled one sorts first but by date.
int OVCompareTabs(const COVTabEntry& a, const COVTabEntry& b, int64_t key, uint64_t inserted = 0);

class OVUserDefaults;

class OVTabMenu {
public:
    /// The store the arrangement lives in (null: the process's standard one).
    static void UseDefaults(OVUserDefaults* defaults);
    /// The stored sort key, read within 0 … 3.
    static int64_t Sort();
    static void SetSort(int64_t key);
    static bool Descending();
    static void SetDescending(bool descending);
    static bool AutoArrange();
    static void SetAutoArrange(bool on);

    /// The tabs' ids in sorted order: a stable sort by key, ties of type and date by name,
    /// every comparison reversed when descending.
    static std::vector<uint64_t> SortedTabsOf(std::span<const COVTabEntry> tabs, int64_t key, bool descending,
                                              uint64_t inserted = 0);
    /// Whether a tab just added to a window of tabs arranges them (`autoArrangeInserted:`):
    /// auto-arrange on, more than one tab, and a key other than last use.
    static bool ArrangesInserted(size_t tabs);
    /// The order after moving the tab at index one place left (by < 1) or right; none when
    /// it cannot move (no wrap-around).
    static std::optional<std::vector<uint64_t>> MovedOrder(std::span<const uint64_t> tabs, uint64_t id, int64_t by);
    /// The tabs a side close takes: those after id (side > 0), else before it; none when id
    /// is not among them.
    static std::vector<uint64_t> TabsToSide(std::span<const uint64_t> tabs, uint64_t id, int64_t side);
};

/// What the commands' validation knows of the window's selected tab.
struct COVTabContext {
    size_t tabs = 0;        // the window's tabs
    int64_t index = -1;     // the selected tab's index, -1 for none
    bool hasFile = false;   // its document has a file
};
/// The state of one of the tab commands' actions; none for another action.
std::optional<COVCommandState> OVTabMenuValidate(std::string_view action, int64_t tag, const COVTabContext& context);

/// The wheel over a tab (`TabWheel`): precise (touchpad) deltas add up until their sum
/// reaches 24 points; a wheel's step counts at once. Answers the tab change: -1 (previous)
/// for a positive delta or sum, +1 for a negative one, 0 for none yet.
class COVTabWheel {
public:
    int Step(double delta, bool precise);

private:
    double m_sum = 0;
};
