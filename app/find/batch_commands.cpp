#include "app/find/batch_commands.h"

#include "app/dialogs/progress/progress_model.h"
#include "app/find/batch_panel.h"
#include "app/find/find_errors.h"
#include "app/find/find_panel.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"

#include <array>
#include <memory>
#include <utility>

namespace {

constexpr int32_t NotFound = 1;
constexpr uint32_t NoSelection = 0xA0000012u;
constexpr uint32_t Refused = 0x80004005u;
constexpr uint32_t Cancelled = 0x80004004u;
constexpr uint64_t ExprOrRange = ovFindReplaceRegExp | ovExFindNumberRange;

/// The commands that check the list first.
constexpr std::array<std::string_view, 7> CheckedCommands = {
    "IDC_MULTI_FIND_DOWN", "IDC_MULTI_FIND_UP", "IDC_MULTI_REPLACE_ALL", "IDC_BATCH_REPLACE_ALL",
    "IDC_BATCH_BOOKMARK",  "IDC_BATCH_EXTRACT", "IDC_FILTER_ALL"};

std::string Entry(uint32_t number, std::string_view english)
{
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

std::string InvalidText()
{
    return OVLocalized("A regular expression or a number range is not valid.");
}

/// An invalid regular expression or number range: the statuses the panel words itself.
bool BadPattern(int32_t status)
{
    const uint32_t code = uint32_t(status);
    return code == 0x80070057u || code == 0xA0000039u || code == 0xA0000040u;
}

bool Usable(const OVBatchItem& item)
{
    return item.enabled && !item.linkFile && !item.find.empty();
}

/// Ends the combined undo step opened on a view on every path out of its loop.
class CCombinedUndo {
public:
    CCombinedUndo(IOVBatchHost& host, uint64_t view, bool open)
    {
        if (open)
            m_status = host.BeginCombinedUndo(view, m_end);
    }
    ~CCombinedUndo()
    {
        if (m_end)
            m_end();
    }
    CCombinedUndo(const CCombinedUndo&) = delete;
    CCombinedUndo& operator=(const CCombinedUndo&) = delete;
    /// 0, or why the step could not be opened.
    int32_t Status() const { return m_status; }

private:
    std::function<void()> m_end;
    int32_t m_status = 0;
};

/// Closes the count's progress frame on every path.
class CCountProgress {
public:
    CCountProgress(IOVBatchHost& host, size_t items) : m_host(host) { m_host.BeginCountProgress(items); }
    ~CCountProgress() { m_host.EndCountProgress(); }
    CCountProgress(const CCountProgress&) = delete;
    CCountProgress& operator=(const CCountProgress&) = delete;

private:
    IOVBatchHost& m_host;
};

}  // namespace

std::vector<CBasicDoc::CMultiItem> OVFindPanelBatch::MultiItems(const std::vector<OVBatchItem>& items, uint64_t orFlags)
{
    std::vector<CBasicDoc::CMultiItem> out;
    out.reserve(items.size());
    for (const OVBatchItem& item : items)
        out.push_back(CBasicDoc::CMultiItem{item.find, item.replace, item.Flags() | orFlags});
    return out;
}

uint64_t OVFindPanelBatch::EachFlags(uint64_t panelFlags, uint64_t itemFlags, bool allDocuments)
{
    uint64_t flags = ItemFlags(panelFlags, OVBatchEachMask, itemFlags);
    if (allDocuments)
        flags &= ~ovFindReplaceSelOnly;
    return flags;
}

std::vector<OVFilterCondition> OVFindPanelBatch::FilterConditions(const std::vector<OVBatchItem>& items)
{
    std::vector<OVFilterCondition> conditions;
    conditions.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        conditions.push_back(OVFilterCondition::ConditionWithString(
            items[i].find, items[i].Flags() | 0x1 | (i > 0 ? ovFindLogicalOr : 0)));
    return conditions;
}

std::string OVFindPanelBatch::GroupedCount(int64_t count)
{
    // The locale's grouping, as the progress window shows numbers; plain digits if ICU fails.
    const std::u16string grouped = ov::OVProgressGroupedNumber(count);
    return grouped.empty() ? std::to_string(count) : U16ToUtf8(grouped);
}

std::string OVFindPanelBatch::ReplacedText(int64_t total)
{
    return OVLocalizedWith(total == 1 ? "%lld string was replaced." : "%lld strings were replaced.", GroupedCount(total));
}

std::string OVFindPanelBatch::FoundText(int64_t total)
{
    return OVLocalizedWith("%lld matches were found.", GroupedCount(total));
}

// ---- the check ---------------------------------------------------------------------------

void OVFindPanelBatch::CheckBatch(bool checkReplace, std::function<void(bool ok)> done)
{
    const uint64_t view = m_host.DocumentView();
    if (!view) {
        done(false);
        return;
    }
    if (m_host.Option("IDC_SEL_ONLY") && !m_host.HasSearchRange(view)) {
        m_host.ShowFindError(view, int32_t(NoSelection));
        done(false);
        return;
    }
    // The flags are taken once: a CR answer for one item does not change the later ones' test.
    CheckFrom(0, checkReplace, m_host.PanelFlags() & OVBatchCheckMask, std::move(done));
}

void OVFindPanelBatch::CheckFrom(size_t index, bool checkReplace, uint64_t base, std::function<void(bool)> done)
{
    // A copy: the CR question's answer comes back after the list may have changed.
    const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    for (size_t i = index; i < items.size(); ++i) {
        const OVBatchItem& item = items[i];
        if (!Usable(item))
            continue;
        const uint64_t flags = base | item.Flags();
        std::optional<std::string> invalid = OVFindPanel::InvalidString(item.find, flags);
        if (checkReplace && !invalid && (item.replace.empty() || !(flags & ExprOrRange)))
            invalid = Entry(588, "The Replace with string must not be empty, and regular expressions or number ranges "
                                 "must be used.");
        if (invalid) {
            StopAt(i, *invalid);
            done(false);
            return;
        }
        if (m_host.AsksBeforeSearch(item.find, flags)) {
            m_host.AskBeforeSearch(item.find, flags,
                                   [this, i, checkReplace, base, done = std::move(done)](bool go) mutable {
                                       if (!go) {
                                           StopAt(i, {});
                                           done(false);
                                           return;
                                       }
                                       CheckFrom(i + 1, checkReplace, base, std::move(done));
                                   });
            return;
        }
    }
    done(true);
}

void OVFindPanelBatch::StopAt(size_t index, const std::string& message)
{
    if (int64_t(index) < m_host.RowCount())
        m_host.SelectRow(int64_t(index));
    if (!message.empty()) {
        m_host.Beep();
        m_host.ShowMessage(message, true);
    }
}

// ---- the count ---------------------------------------------------------------------------

bool OVFindPanelBatch::CountBatch()
{
    if (m_host.ReplacePage() || !m_host.Option("IDC_COUNT"))
        return false;
    const uint64_t view = m_host.DocumentViewOrNil();
    if (!view)
        return false;
    const uint64_t base = m_host.PanelFlags() & OVBatchCheckMask;
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    bool counted = false;
    {
        // One step per item; a cancel leaves the counts not yet made at -1.
        CCountProgress progress(m_host, items.size());
        bool cancelled = false;
        for (size_t i = 0; i < items.size(); ++i) {
            OVBatchItem& item = items[i];
            if (!cancelled && !m_host.CountStep(i))
                cancelled = true;
            if (cancelled || !Usable(item)) {
                item.SetCount(-1);
                continue;
            }
            int64_t count = 0;
            const int32_t status = m_host.CountString(view, item.find, base | item.Flags(), &count);
            counted = true;
            // Cancelled inside the item: it and the rest stay uncounted.
            cancelled = uint32_t(status) == Cancelled;
            item.SetCount(status == 0 ? count : status == NotFound ? 0 : -1);
        }
    }
    OVBatchPanel::Shared().SetItems(std::move(items));
    m_host.ShowBatchItems();
    return counted;
}

// ---- the commands ------------------------------------------------------------------------

bool OVFindPanelBatch::BatchCommand(std::string_view id, bool splitArrow)
{
    if (m_host.ListCommand(id))
        return true;
    if (id == "IDC_BATCH_EXTRACT" && splitArrow) {
        m_host.PopUpExtractMenu();
        return true;
    }
    if (id == "IDC_ABORT_FILTER") {
        Filter(true);
        return true;
    }
    bool checked = false;
    for (std::string_view each : CheckedCommands)
        checked = checked || id == each;
    if (!checked)
        return false;
    const std::string command(id);
    CheckBatch(command == "IDC_BATCH_EXTRACT" && m_host.ReplacePage(), [this, command](bool ok) {
        if (!ok)
            return;
        if (command == "IDC_MULTI_FIND_DOWN" || command == "IDC_MULTI_FIND_UP")
            FindAny(command == "IDC_MULTI_FIND_DOWN");
        else if (command == "IDC_MULTI_REPLACE_ALL")
            ReplaceOnePass();
        else if (command == "IDC_BATCH_REPLACE_ALL" || command == "IDC_BATCH_BOOKMARK")
            ReplaceEach(command == "IDC_BATCH_BOOKMARK");
        else if (command == "IDC_BATCH_EXTRACT")
            Extract();
        else
            Filter(false);
    });
    return true;
}

std::optional<OVFindPanelBatch::CRun> OVFindPanelBatch::Start()
{
    const uint64_t view = m_host.DocumentView();
    if (!view)
        return std::nullopt;
    std::optional<std::vector<OVBatchItem>> items = m_host.EnabledItems();
    if (!items) {
        m_host.ShowMessage(m_host.BatchPanelMessage(), true);
        return std::nullopt;
    }
    return CRun{view, std::move(*items)};
}

std::vector<uint64_t> OVFindPanelBatch::Views(uint64_t view)
{
    return m_host.Option("IDC_OPEN_DOC") ? m_host.GroupDocumentViews(view) : std::vector<uint64_t>{view};
}

void OVFindPanelBatch::FindAny(bool next)
{
    const std::optional<CRun> run = Start();
    if (!run)
        return;
    const auto& [view, items] = *run;
    const bool around = m_host.Option("IDC_AROUND");
    const int32_t status = m_host.FindBatch(view, MultiItems(items), next, around);
    if (status == 0) {
        m_host.ShowMessage({}, false);
    } else if (status == NotFound) {
        m_host.ShowMessage(around ? OVLocalized("None of the strings can be found.")
                           : next ? OVLocalized("None of the strings can be found below the current position.")
                                  : OVLocalized("None of the strings can be found above the current position."),
                           true);
    } else if (BadPattern(status)) {
        m_host.ShowMessage(InvalidText(), true);
    } else {
        m_host.ShowFindError(view, status);
    }
    // The status after the count, which sets the highlight of each item it counts: it then
    // says why the highlight left cannot show a line, if it cannot.
    CountBatch();
    if (status == 0)
        m_host.ShowFoundStatus(view);
    m_host.CloseIfFinished();
}

void OVFindPanelBatch::ShowStopped(uint64_t view, uint64_t first, int32_t status, int64_t total)
{
    if (uint32_t(status) == NoSelection) {
        m_host.ShowFindError(first, status);
        return;
    }
    // The tabs before this one were changed: the message says how much, and the failing tab
    // comes forward.
    if (view != first)
        m_host.SelectView(view);
    const bool own = uint32_t(status) == Refused || BadPattern(status);
    if (!own && total == 0) {
        // Not a pattern fault (a document still being read, memory, a cancel): its own words.
        m_host.ShowFindError(view, status);
        return;
    }
    std::string text = uint32_t(status) == Refused ? OVLocalized("The document cannot be changed.")
                       : own                       ? InvalidText()
                                                   : OVReplaceErrorText(status);
    if (total > 0)
        text = OVLocalizedWith(total == 1 ? "%lld string was replaced before the error:"
                                          : "%lld strings were replaced before the error:",
                               GroupedCount(total)) +
               " " + text;
    m_host.Beep();
    m_host.ShowMessage(text, true);
}

void OVFindPanelBatch::ReplaceOnePass()
{
    const std::optional<CRun> run = Start();
    if (!run)
        return;
    const auto& [view, items] = *run;
    const bool all = m_host.Option("IDC_OPEN_DOC");
    const uint64_t flags = !all && m_host.Option("IDC_SEL_ONLY") ? ovFindReplaceSelOnly : 0;
    // The items keep their own flags, unmerged with the panel's.
    const std::vector<CBasicDoc::CMultiItem> multi = MultiItems(items);
    int64_t total = 0;
    for (const uint64_t each : Views(view)) {
        int64_t count = 0;
        const int32_t status = m_host.ReplaceBatch(each, multi, flags, &count);
        if (status < 0) {
            // What the failing document may have done is not counted: its step was taken back.
            ShowStopped(each, view, status, total);
            return;
        }
        total += count;
    }
    m_host.ShowMessage(ReplacedText(total), false);
    // The replace set the batch's highlight: the status bar says why it cannot show a line
    // too long for one of its expressions (a range may be replaced where a line outside it
    // cannot be highlighted).
    m_host.ShowFoundStatus(view, ReplacedText(total));
    m_host.CloseIfFinished();
}

void OVFindPanelBatch::ReplaceEach(bool bookmark)
{
    const std::optional<CRun> run = Start();
    if (!run)
        return;
    const auto& [view, items] = *run;
    const bool all = m_host.Option("IDC_OPEN_DOC");
    const uint64_t panel = m_host.PanelFlags();
    int64_t total = 0;
    for (const uint64_t each : Views(view)) {
        // One undo step per document for a replace; the owner closes it on every way out.
        const CCombinedUndo undo(m_host, each, !bookmark && !items.empty());
        if (undo.Status() < 0) {
            ShowStopped(each, view, undo.Status(), total);
            return;
        }
        for (const OVBatchItem& item : items) {
            const uint64_t flags = EachFlags(panel, item.Flags(), all);
            int64_t count = 0;
            const int32_t status = bookmark ? m_host.BookmarkAllString(each, item.find, flags, &count)
                                            : m_host.ReplaceAllString(each, item.find, item.replace, flags, &count);
            if (status < 0) {
                if (bookmark && uint32_t(status) != NoSelection) {
                    if (BadPattern(status))
                        m_host.ShowMessage(InvalidText(), true);
                    else
                        m_host.ShowFindError(each, status);
                    return;
                }
                // The failing item's changes that stay are counted with the others.
                if (!bookmark)
                    total += count;
                ShowStopped(each, view, status, total);
                return;
            }
            if (status == 0)
                total += count;
        }
    }
    if (bookmark) {
        const bool counted = CountBatch();
        m_host.ShowMessage(FoundText(total), false);
        // The count set the highlight of the items it counted: why it cannot show a line.
        if (counted)
            m_host.ShowFoundStatus(view, FoundText(total));
    } else {
        m_host.ShowMessage(ReplacedText(total), false);
    }
    m_host.CloseIfFinished();
}

void OVFindPanelBatch::Extract()
{
    const std::optional<CRun> run = Start();
    if (!run)
        return;
    const auto& [view, items] = *run;
    const uint64_t into = m_host.NewExtractDocument(view);
    if (!into)
        return;
    const std::u16string separator = m_host.BatchSeparator().value_or(std::u16string());
    int64_t count = 0;
    const int32_t status = m_host.ExtractBatch(view, MultiItems(items), m_host.ReplacePage(),
                                               m_host.PanelFlags() & ~ovFindReplaceSelOnly, separator, into, &count);
    if (status != 0) {
        // The new document is never shown: it goes, so that no unseen document stays open.
        m_host.DropExtracted(into);
    }
    if (status < 0) {
        if (BadPattern(status))
            m_host.ShowMessage(InvalidText(), true);
        else
            m_host.ShowFindError(view, status);
        return;
    }
    m_host.ShowMessage(FoundText(count), status != 0);
    // The count set the highlight of the items it counted: why it cannot show a line.
    if (CountBatch() && status == 0)
        m_host.ShowFoundStatus(view, FoundText(count));
    if (status == 0) {
        if (!m_host.ShowExtracted(into)) {
            // Made and filled but not shown: say so rather than leave the user looking for it.
            m_host.Beep();
            m_host.ShowMessage(OVLocalized("The extracted text cannot be shown in a new document."), true);
            return;
        }
        m_host.CloseIfFinished();
    }
}

void OVFindPanelBatch::Filter(bool abort)
{
    const uint64_t view = m_host.DocumentView();
    if (!view)
        return;
    std::optional<std::vector<OVBatchItem>> items;
    if (!abort) {
        items = m_host.EnabledItems();
        if (!items) {
            m_host.ShowMessage(m_host.BatchPanelMessage(), true);
            return;
        }
    }
    if (!m_host.FilterBarShown(view))
        m_host.ShowFilterBar(view);
    if (abort) {
        // The bar's own abort: the filter goes with the conditions and the string.
        m_host.AbortFilter(view);
    } else {
        m_host.SetFilterConditions(view, FilterConditions(*items));
        m_host.ApplyFilter(view);
    }
    m_host.ShowMessage(m_host.FilterMessage(view), false);
    m_host.CloseIfFinished();
}
