#pragma once
// OVBatchPanel: the one shared owner of the batch list. It loads the list from the user
// defaults ("OVBatchItems", an array of the items' dictionary forms), hands out copies, takes
// modified lists back and saves them at once, and expands the list into the items to apply,
// reading linked files and keeping their error and the message that reports it.
// OVBatchOptions: the separator batch extraction writes before each item's matches, and the
// model of its dialog. Main thread only.

#include "app/find/batch_items.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _GtkWindow;

class OVBatchPanel {
public:
    /// The shared instance, made on first use with the list loaded.
    static OVBatchPanel& Shared();

    /// Copies of the items, in order.
    std::vector<OVBatchItem> Items() const { return m_items; }
    /// The items themselves, to read only (valid until the next change of the list).
    const std::vector<OVBatchItem>& StoredItems() const { return m_items; }
    /// The find texts of the items, in order (the syntax menu's "Select from Batch List").
    std::vector<std::u16string> ItemFinds() const;
    size_t Count() const { return m_items.size(); }
    /// Stores copies of items and saves; the listeners hear of it.
    void SetItems(std::vector<OVBatchItem> items);
    /// Empties the list and loads it again from "OVBatchItems", without saving (settings
    /// sync calls it after it received the list); the listeners hear of it.
    void ReloadFromDefaults();
    /// Writes the dictionary forms of all items to "OVBatchItems".
    void Save() const;

    /// The items to apply: enabled items with a find string, each linked-file item replaced
    /// by its file's pairs; none when a linked file cannot be read (its error kept).
    std::optional<std::vector<OVBatchItem>> EnabledItems();
    /// The same; a failure becomes the message (an error) and is presented on window through
    /// the installed presenter, or beeps without a window or presenter.
    std::optional<std::vector<OVBatchItem>> EnabledItemsShowingErrorIn(_GtkWindow* window);
    /// The error of the last EnabledItems, none after a success.
    const std::optional<COVBatchError>& LinkError() const { return m_linkError; }
    const std::string& Message() const { return m_message; }
    bool MessageIsError() const { return m_messageIsError; }
    void ShowMessage(std::string text, bool error);
    /// Shows the Find panel on its batch replace page; beeps when it cannot.
    void ShowPanel();

    /// How a link error is presented on a window (the toolkit's alert).
    using CPresenter = std::function<void(_GtkWindow* window, const std::string& description)>;
    static void SetErrorPresenter(CPresenter presenter);

    /// Listeners of every change of the list (SetItems, ReloadFromDefaults).
    uint64_t AddChangeListener(std::function<void()> listener);
    void RemoveChangeListener(uint64_t token);

private:
    OVBatchPanel();
    void Load();
    void Changed();

    std::vector<OVBatchItem> m_items;
    std::optional<COVBatchError> m_linkError;
    std::string m_message;
    bool m_messageIsError = false;
    std::vector<std::pair<uint64_t, std::function<void()>>> m_listeners;
    uint64_t m_nextToken = 1;
};

/// The user-defaults key of the list.
inline constexpr std::string_view OVBatchItemsKey = "OVBatchItems";

/// The separator of batch extraction.
struct OVBatchOptions {
    static constexpr size_t MaxSeparatorUnits = 259;
    static constexpr std::u16string_view DefaultSeparator = u"===== $(Find) =====";
    /// "OVBatchSepEnabled", true when absent or not a boolean.
    static bool SeparatorEnabled();
    /// "OVBatchSep", DefaultSeparator when absent or not a string.
    static std::u16string Separator();
    /// The separator when it is enabled, else none.
    static std::optional<std::u16string> BatchSeparator();
    /// Stores both; the separator cut to MaxSeparatorUnits (a surrogate pair kept whole).
    static void Store(bool enabled, std::u16string_view separator);
};

/// The model of the batch options dialog ("IDD_BATCH_OPTIONS": "IDC_ENABLE_SEP", "IDC_SEP",
/// "IDC_BROWSE", "IDC_RESET").
class OVBatchOptionsDialog {
public:
    /// Starts with the stored values.
    OVBatchOptionsDialog();
    void FillEnabledSeparator(bool enabled, std::u16string separator);
    bool Enabled() const { return m_enabled; }
    const std::u16string& SeparatorText() const { return m_separator; }
    void SetEnabled(bool on) { m_enabled = on; }
    void SetSeparatorText(std::u16string text) { m_separator = std::move(text); }
    /// Whether "IDC_SEP" and "IDC_BROWSE" are enabled: exactly when "IDC_ENABLE_SEP" is on.
    bool SeparatorControlsEnabled() const { return m_enabled; }
    /// "IDC_RESET": on and the default separator.
    void Reset();
    /// Inserts text at [start, end) of the separator (units; made whole and clamped); the
    /// caret after it.
    int64_t InsertIntoSeparator(std::u16string_view text, int64_t start, int64_t end);
    /// OK: stores the state; true.
    bool DialogOK() const;

private:
    bool m_enabled = true;
    std::u16string m_separator;
};
