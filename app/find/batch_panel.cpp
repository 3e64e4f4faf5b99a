// The shared batch list store and the batch separator options.

#include "app/find/batch_panel.h"

#include "app/find/find_panel.h"
#include "app/find/syntax_menu.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/settings/cut_units.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace {

// Made on first use and empty until SetErrorPresenter fills it. Calling an empty std::function
// throws, so test it before each call.
OVBatchPanel::CPresenter& Presenter()
{
    static OVBatchPanel::CPresenter presenter;
    return presenter;
}

}  // namespace

// The instance is never deleted, so the reference stays valid even while static objects are
// destroyed at exit.
OVBatchPanel& OVBatchPanel::Shared()
{
    static OVBatchPanel* shared = new OVBatchPanel;
    return *shared;
}

OVBatchPanel::OVBatchPanel()
{
    Load();
}

void OVBatchPanel::Load()
{
    // Cleared before anything is read, so an absent, unparsable or non-array value leaves an empty
    // list instead of the previous one.
    m_items.clear();
    const std::optional<std::string> json = OVUserDefaults::Standard().Json(OVBatchItemsKey);
    if (!json)
        return;
    rapidjson::Document doc;
    doc.Parse(json->data(), json->size());
    if (doc.HasParseError() || !doc.IsArray())
        return;
    m_items.reserve(doc.Size());
    for (const rapidjson::Value& element : doc.GetArray()) {
        std::optional<OVBatchItem> item = OVBatchItem::ItemWithDictionary(element);
        // An entry that gives no item is dropped alone and the rest still load. An item whose find
        // and replace strings are both empty can be saved but does not come back here.
        if (item && !(item->find.empty() && item->replace.empty()))
            m_items.push_back(std::move(*item));
    }
}

// Disabled and empty items are included, so position n here is item n of StoredItems.
std::vector<std::u16string> OVBatchPanel::ItemFinds() const
{
    std::vector<std::u16string> finds;
    finds.reserve(m_items.size());
    for (const OVBatchItem& item : m_items)
        finds.push_back(item.find);
    return finds;
}

void OVBatchPanel::SetItems(std::vector<OVBatchItem> items)
{
    m_items = std::move(items);
    // Saved before the listeners run, so one that reads the defaults finds the new list there.
    Save();
    Changed();
}

void OVBatchPanel::ReloadFromDefaults()
{
    // Save is not called: entries that Load skipped stay in the defaults until the next SetItems
    // or Save writes the list over them.
    Load();
    Changed();
}

void OVBatchPanel::Save() const
{
    // Written as it streams (no document of 100,000 objects first), and stored as written
    // (the store does not read it again); the same keys and values as OVBatchItem::Dictionary.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The length is passed along, so a NUL character inside a find string does not end the text
    // early.
    const auto text = [&writer](const std::u16string& s) {
        const std::string utf8 = U16ToUtf8(s);
        writer.String(utf8.data(), rapidjson::SizeType(utf8.size()));
    };
    writer.StartArray();
    for (const OVBatchItem& item : m_items) {
        writer.StartObject();
        writer.Key("find");
        text(item.find);
        writer.Key("replace");
        text(item.replace);
        // These keys are the stored format. Renaming one here alone would lose that option in
        // lists already saved.
        const std::pair<const char*, bool> flags[] = {
            {"enabled", item.enabled},          {"case", item.matchCase},     {"word", item.matchWord},
            {"regex", item.regularExpression},  {"escape", item.escapeSequence}, {"numberRange", item.numberRange},
            {"fuzzy", item.fuzzy},              {"link", item.linkFile}};
        for (const auto& [key, on] : flags) {
            writer.Key(key);
            writer.Bool(on);
        }
        // Title and otherFlags are written only when set, so an entry without them is normal.
        if (!item.title.empty()) {
            writer.Key("title");
            text(item.title);
        }
        if (item.otherFlags) {
            writer.Key("otherFlags");
            writer.Uint64(item.otherFlags);
        }
        writer.EndObject();
    }
    writer.EndArray();
    OVUserDefaults::Standard().SetWrittenJson(OVBatchItemsKey, std::string(buffer.GetString(), buffer.GetSize()));
}

std::optional<std::vector<OVBatchItem>> OVBatchPanel::EnabledItems()
{
    // Reset first, so after a success LinkError does not still report an earlier failure.
    m_linkError.reset();
    std::vector<OVBatchItem> items;
    for (const OVBatchItem& item : m_items) {
        // Tested before the link, so the file of a disabled linked item is not read and cannot
        // fail the call.
        if (!item.enabled || item.find.empty())
            continue;
        if (!item.linkFile) {
            items.push_back(item);
            continue;
        }
        COVBatchError error;
        std::optional<std::vector<OVBatchItem>> pairs = item.LinkedItemsWithError(&error);
        if (!pairs) {
            m_linkError = std::move(error);
            // One unreadable file discards the items gathered so far. No value means failure,
            // while an empty vector means that nothing is enabled.
            return std::nullopt;
        }
        // Pairs take the place of their link, keeping list order: A, a link with pairs x and y,
        // then B gives A, x, y, B.
        std::move(pairs->begin(), pairs->end(), std::back_inserter(items));
    }
    return items;
}

std::optional<std::vector<OVBatchItem>> OVBatchPanel::EnabledItemsShowingErrorIn(_GtkWindow* window)
{
    std::optional<std::vector<OVBatchItem>> items = EnabledItems();
    if (!items && m_linkError) {
        // Set before the presenter runs, so Message already holds the error by then, and it is
        // kept when only a beep follows.
        ShowMessage(m_linkError->description, true);
        if (window && Presenter())
            Presenter()(window, m_linkError->description);
        else
            OVBeep(2);
    }
    return items;
}

void OVBatchPanel::ShowMessage(std::string text, bool error)
{
    m_message = std::move(text);
    m_messageIsError = error;
}

void OVBatchPanel::ShowPanel()
{
    if (OVFindPanel::ShowReplaceBatch(true, true))
        return;
    ShowMessage(OVLocalized("The batch list cannot be shown: the Find panel is not available."), true);
    OVBeep(2);
}

void OVBatchPanel::SetErrorPresenter(CPresenter presenter)
{
    Presenter() = std::move(presenter);
}

uint64_t OVBatchPanel::AddChangeListener(std::function<void()> listener)
{
    m_listeners.emplace_back(m_nextToken, std::move(listener));
    // Tokens start at 1 and are not reused, so 0 can stand for "not registered".
    return m_nextToken++;
}

void OVBatchPanel::RemoveChangeListener(uint64_t token)
{
    std::erase_if(m_listeners, [token](const auto& l) { return l.first == token; });
}

void OVBatchPanel::Changed()
{
    // A listener may remove itself or another while it runs.
    const auto listeners = m_listeners;
    for (const auto& [token, listener] : listeners)
        if (std::any_of(m_listeners.begin(), m_listeners.end(), [t = token](const auto& l) { return l.first == t; }))
            listener();
}

// ---- separator options ---------------------------------------------------------------------

bool OVBatchOptions::SeparatorEnabled()
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    const std::optional<std::string> json = defaults.Json("OVBatchSepEnabled");
    // Compared as JSON text, so a stored number or a quoted "true" counts as not a boolean and
    // gives the default, true.
    if (!json || (*json != "true" && *json != "false"))
        return true;
    return *json == "true";
}

std::u16string OVBatchOptions::Separator()
{
    const std::optional<std::string> stored = OVUserDefaults::Standard().String("OVBatchSep");
    // A stored empty string is kept as an empty separator; the default is only for a missing
    // value.
    return stored ? Utf8ToU16(*stored) : std::u16string(DefaultSeparator);
}

std::optional<std::u16string> OVBatchOptions::BatchSeparator()
{
    if (!SeparatorEnabled())
        return std::nullopt;
    return Separator();
}

void OVBatchOptions::Store(bool enabled, std::u16string_view separator)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    defaults.SetBool("OVBatchSepEnabled", enabled);
    // The text is stored even when the separator is off, so turning it on again brings the text
    // back.
    defaults.SetString("OVBatchSep", U16ToUtf8(ov::CutUnits(separator, MaxSeparatorUnits)));
}

OVBatchOptionsDialog::OVBatchOptionsDialog()
{
    FillEnabledSeparator(OVBatchOptions::SeparatorEnabled(), OVBatchOptions::Separator());
}

void OVBatchOptionsDialog::FillEnabledSeparator(bool enabled, std::u16string separator)
{
    m_enabled = enabled;
    m_separator = std::move(separator);
}

void OVBatchOptionsDialog::Reset()
{
    FillEnabledSeparator(true, std::u16string(OVBatchOptions::DefaultSeparator));
}

int64_t OVBatchOptionsDialog::InsertIntoSeparator(std::u16string_view text, int64_t start, int64_t end)
{
    int64_t caret = 0;
    // The range goes in as start and length. An end before start, such as 5 and 3, gives length 0,
    // a plain insertion. The length limit is not applied here but in Store.
    m_separator = OVReplaceTextRange(m_separator, {start, std::max<int64_t>(0, end - start)}, text, &caret);
    return caret;
}

bool OVBatchOptionsDialog::DialogOK() const
{
    OVBatchOptions::Store(m_enabled, m_separator);
    return true;
}
