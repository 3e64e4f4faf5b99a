#pragma once
// The filter bar's model, no toolkit: the button table, the filter band's default list, the
// placed items and their row layout, which buttons are enabled and on, what a click, a menu
// command or a key does to the filter's inputs and asks of the bar's owner, the shared
// settings (flags, incremental filtering, the history), and the extract options with the
// model of their sheet.

#include "app/find/filter_conditions.h"
#include "app/find/find_bar_model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// One row of the filter bar's item table.
struct CFilterButton {
    /// 0 the text box, 1 its syntax menu, 2 the column chooser, 3 apply, 4 abort,
    /// 5 incremental, 6 a flag, 7 advanced, 8 bookmark, 9 newline menu, 10 extract menu,
    /// 11 filter limit, 12 and 13 the line boxes, 14 a separator.
    int32_t kind = 0;
    /// The command identifier (null for a separator).
    const char* commandID = nullptr;
    /// Index in the toolbar icon strip.
    int32_t imageIndex = 0;
    /// The find-flag bit the button toggles, 0 for none.
    uint64_t findFlag = 0;
};

inline constexpr int32_t OVFilterSeparatorKind = 14;
/// The flags a filter bar keeps: bits 1, 2, 6, 8, 22, 30, 37 to 44 and 48.
inline constexpr uint64_t OVFilterKeptFlags = 0x11FE040400146ull;
/// The flags with which the filter needs no text (whole line, newline, bookmarked only,
/// unbookmarked only).
inline constexpr uint64_t OVFilterNoTextFlags = 0x400000ull | (1ull << 37) | (1ull << 42) | (1ull << 43);
/// The most entries of the filter history, and the longest text it keeps.
inline constexpr size_t OVFilterHistoryLength = 20;
inline constexpr size_t OVFilterHistoryMaxUnits = 65536;

/// The 33 rows in bar order.
std::span<const CFilterButton> OVFilterButtons();
/// The row of a command identifier, null for one not in the table (or "|").
const CFilterButton* OVFilterButtonOf(std::string_view commandId);
/// Whether the row's button stays pressed (incremental, flags, advanced, newline, limit).
bool OVFilterButtonToggles(const CFilterButton& row);
/// The default button list of the filter band: the table's identifiers, "|" per separator.
std::vector<std::string> OVFilterBarDefaultButtons();
/// The items placed from a band list: "ID_FILTER" first when missing, each identifier once,
/// unknown ones skipped, "|" never first, doubled or last.
std::vector<std::string> OVArrangeFilterBarItems(const std::vector<std::string>& band);

/// One placed item as the layout sees it.
struct CFilterBarLayoutItem {
    enum class EKind { TextBox, Separator, Other } kind = EKind::Other;
    /// The item's own width (every kind but the text box and separators).
    int32_t width = 0;
    /// Room after it: 2 after a combo box and the column chooser.
    int32_t gap = 0;
    bool hidden = false;
};
/// The layout of the filter bar's row (`layoutBar`): from the first item that does not fit
/// (the first one included) every item is clipped, and the chevron shows when they do not
/// all fit.
CFindBarLayout OVLayoutFilterBar(const std::vector<CFilterBarLayoutItem>& items, int32_t barWidth, int32_t gripWidth,
                                 int32_t iconSize);
/// The width the bar wants (`naturalWidth`).
int32_t OVFilterBarNaturalWidth(const std::vector<CFilterBarLayoutItem>& items, int32_t gripWidth);

/// The flags after the flag button of bit turned on or off: regular expression, escape
/// sequences and number range exclude each other; fuzzy excludes the first and the last;
/// bookmarked only and unbookmarked only exclude each other.
uint64_t OVFilterFlagsAfterClick(uint64_t flags, uint64_t bit, bool on);
/// The flags after a newline kind (or the newline option, bit 37) flipped: turning the
/// option on with no kind chosen chooses all four.
uint64_t OVFilterFlagsAfterNewlineToggle(uint64_t flags, uint64_t bit);
/// A context-line count typed in a box: 0 to 99, text that is no number 0.
int32_t OVFilterLinesOf(std::string_view text);

/// What the bar's owner is to do after a click, a key or a command.
enum class EFilterBarAction {
    None,
    Changed,         ///< an input changed (`filterBarChanged:`)
    Apply,           ///< filter now (`filterBarApply:`)
    Abort,           ///< clear the filter and its inputs (`filterBarAbort:`)
    Escape,          ///< Escape in the text box (`filterBarEscape:`)
    Close,           ///< close the bar (`filterBarClose:`)
    Advanced,        ///< the advanced filter (`filterBarAdvanced:`)
    Bookmark,        ///< bookmark the matching lines
    Extract,         ///< extract the matching lines
    ExtractMatches,  ///< extract only the matched texts
    ExtractOptions,  ///< the extract options sheet
    SyntaxMenu,      ///< pop the syntax menu up (the bar's own)
    NewlineMenu,     ///< pop the newline menu up (the bar's own)
    ExtractMenu,     ///< pop the extract menu up (the bar's own)
    FuzzyConfirm,    ///< fuzzy was turned on: confirm its options, else put the flags back
    NumberRange,     ///< number range was turned on: ask for the range, else turn it off
};

/// The state of one command of the bar.
struct CFilterBarCommandState {
    bool enabled = false;
    bool checked = false;
};

/// The shared settings of every filter bar, in the user defaults.
struct OVFilterBarSettings {
    /// "OVFilterFlags" masked with the kept flags.
    static uint64_t Flags();
    static void SetFlags(uint64_t flags);
    /// "OVFilterIncremental", on when absent.
    static bool Incremental();
    /// Stores the option and tells every listener ("OVFilterIncrementalChanged").
    static void SetIncremental(bool on);
    /// A listener of the incremental option; the id removes it.
    static uint64_t AddIncrementalListener(std::function<void()> listener);
    static void RemoveIncrementalListener(uint64_t id);
    /// "OVFilterHistory", newest first.
    static std::vector<std::u16string> History();
    /// Moves text to the front of the history (an equal entry removed first), keeping 20;
    /// an empty text or one longer than 65,536 units is not kept.
    static void AddRecent(const std::u16string& text);
};

/// The extract options of the bar's extract command.
struct OVFilterExtractOptions {
    /// Bit 0 of "OVFilterExtractFlags": every match of a line (else the first).
    static bool AllMatches();
    /// "OVFilterExtractDelimiter", backslash and "t" when absent.
    static std::u16string Delimiter();
};

/// The model of the extract options sheet ("IDD_FILTER_EXTRACT_OPTIONS").
struct OVFilterExtractOptionsDialog {
    bool radioAll = false;     ///< "IDC_RADIO_ALL" (its opposite "IDC_RADIO_FIRST")
    std::u16string delimiter;  ///< "IDC_DELIMITER"
    bool delimiterEnabled = false;

    /// Filled from the stored options.
    OVFilterExtractOptionsDialog();
    void FillAll(bool all, std::u16string text);
    /// The delimiter is enabled exactly with every match.
    void ShowHide();
    /// "IDC_RESET" fills the first match and backslash "t"; any other control shows and hides.
    void DialogCommand(std::string_view control);
    /// Stores the options.
    void DialogOK();
};

/// What the bar's enabling reads of its owner.
struct CFilterBarContext {
    /// The owner answers whether the document is filtered (`filterBarFilterMode:`)...
    bool answersFilterMode = false;
    /// ...and this is its answer.
    bool filtered = false;
    /// The filter-limit host setting.
    bool filterLimit = false;
};

/// The inputs of one filter bar and the rules that change them (`OVFilterBar` without its
/// widgets).
class COVFilterBarModel {
public:
    /// Starts with the stored flags.
    COVFilterBarModel();

    uint64_t Flags() const { return m_nFlags; }
    /// Stores flags masked with the kept flags (`setFilterFlags:`).
    void SetFlags(uint64_t flags) { m_nFlags = flags & OVFilterKeptFlags; }
    const std::u16string& Text() const { return m_strText; }
    void SetText(std::u16string text) { m_strText = std::move(text); }

    /// The advanced conditions that stand in for the text box, or none.
    const std::optional<std::vector<OVFilterCondition>>& Conditions() const { return m_Conditions; }
    /// Sets or clears them; with conditions the text is emptied.
    void SetConditions(std::optional<std::vector<OVFilterCondition>> conditions);
    /// The text box's placeholder: "Filter", or the count of enabled conditions.
    std::string Placeholder() const;

    /// The chooser's titles: "All Columns" first, then the document's columns.
    const std::vector<std::string>& ChooserTitles() const { return m_Titles; }
    /// New column titles (none for a document without columns); the chosen title stays
    /// chosen when it is still among them, else "All Columns" is.
    void SetColumns(const std::vector<std::string>& titles);
    /// Chooses the chooser's index (0 "All Columns").
    void ChooseColumn(size_t index) { m_nChosen = index < m_Titles.size() ? index : 0; }
    size_t ChosenIndex() const { return m_nChosen; }
    /// The chosen column from 0, -1 for "All Columns".
    int32_t Column() const { return int32_t(m_nChosen) - 1; }
    bool ChooserEnabled() const { return m_Titles.size() > 1 && !m_Conditions; }

    /// Whether a command of the bar is enabled and on (`showOptions`).
    CFilterBarCommandState CommandState(std::string_view commandId, const CFilterBarContext& context) const;
    /// A click on the button of row, its state now on (`buttonClicked:`): the flags change
    /// and are stored; what the owner does next.
    EFilterBarAction ButtonClicked(const CFilterButton& row, bool on);
    /// Flips a newline bit (`toggleNewlineFlag:`), stores the flags; the owner is told.
    EFilterBarAction ToggleNewlineFlag(uint64_t bit);
    /// The commands a menu or key can reach: the newline kinds (with the newline option
    /// on and no conditions) and the three extract commands.
    bool CanPerformMenuCommand(std::string_view commandId) const;
    EFilterBarAction PerformMenuCommand(std::string_view commandId);

    /// The last message shown on the bar.
    const std::string& Message() const { return m_sMessage; }
    void ShowMessage(std::string text) { m_sMessage = std::move(text); }

private:
    uint64_t m_nFlags = 0;
    std::u16string m_strText;
    std::optional<std::vector<OVFilterCondition>> m_Conditions;
    std::vector<std::string> m_Titles;
    size_t m_nChosen = 0;
    std::string m_sMessage;
};

/// The filter runs of one document: a run asked for while one is under way (by a source the
/// run's progress pump dispatches: the busy-retry timer, an automation or macro call; the
/// pump itself consumes every key and click) or while the filter was busy is never dropped. The latest
/// inputs are kept and run as soon as the running filter ends, the last ones winning.
template <class TInputs>
class COVFilterRunQueue {
public:
    /// run filters with inputs and answers the core's status; busy is the status of a
    /// filter held by another run; retry asks its owner to call Retry later.
    COVFilterRunQueue(std::function<int32_t(const TInputs&)> run, std::function<void()> retry)
        : m_Run(std::move(run)), m_Retry(std::move(retry))
    {
    }
    static constexpr int32_t Busy = int32_t(0x800700AAu);

    /// Asks for a run with inputs: at once when none is under way, else after it.
    void Request(TInputs inputs)
    {
        if (m_bRunning)
            ++m_nDuringRun;
        m_Latest = std::move(inputs);
        m_bPending = true;
        Drain();
    }
    /// Runs the kept inputs after a busy refusal.
    void Retry()
    {
        m_bWaiting = false;
        Drain();
    }
    /// Forgets inputs not run yet.
    void Cancel() { m_bPending = false; }
    bool Running() const { return m_bRunning; }
    bool Pending() const { return m_bPending; }
    /// The status of the last run that ended.
    int32_t LastStatus() const { return m_nLast; }
    /// How many requests arrived while a run was under way.
    uint64_t RequestsDuringRun() const { return m_nDuringRun; }

private:
    void Drain()
    {
        if (m_bRunning || m_bWaiting)
            return;
        m_bRunning = true;
        while (m_bPending) {
            m_bPending = false;
            const TInputs inputs = m_Latest;
            const int32_t status = m_Run(inputs);
            if (status == Busy) {
                if (!m_bPending)  // newer inputs asked for meanwhile win
                    m_bPending = true;
                m_bWaiting = true;
                break;
            }
            m_nLast = status;
        }
        m_bRunning = false;
        if (m_bWaiting && m_Retry)
            m_Retry();
    }

    std::function<int32_t(const TInputs&)> m_Run;
    std::function<void()> m_Retry;
    TInputs m_Latest{};
    bool m_bPending = false, m_bRunning = false, m_bWaiting = false;
    int32_t m_nLast = 0;
    uint64_t m_nDuringRun = 0;
};
