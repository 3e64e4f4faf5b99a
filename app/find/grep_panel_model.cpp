/*
 * Keeps the state of a find-in-files panel in four views, numbered 0 to 3, of which the odd ones
 * have the replace controls. Setters write the same value to the views that have the control, and
 * getters read the current view, so the shown mode can change without losing input. A click goes
 * through ControlClicked, which updates the batch state and returns an action for the caller to
 * carry out. WithFolder then saves the settings, checks the input and obtains access to the
 * folders, and FileOfFolder, Pairs and CoreCodePage turn the panel's values into search input.
 * Replace text, advanced flags, dates and unlisted code pages live in fields, because the views
 * cannot hold them in every mode.
 */
#include "app/find/grep_panel_model.h"

#include "app/find/batch_panel.h"
#include "app/find/fuzzy_options.h"
#include "app/find/number_range.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>
#include <unistd.h>

namespace {

// The one is 64 bits wide before the shift because flags go up to bit 53; shifting a plain int
// that far would be undefined.
constexpr uint64_t Bit(int n)
{
    return uint64_t(1) << n;
}
constexpr uint64_t CaseBit = Bit(1), EscapeBit = Bit(2), WordBit = Bit(6), RegexBit = Bit(8), RecursiveBit = Bit(10),
                   IgnoreFilesBit = Bit(14), NumberRangeBit = Bit(44), FuzzyBit = Bit(48), LinkFileBit = Bit(53);
// These bits are ORed onto a code page number in CoreCodePage. The lowest is 0x20000, so numbers
// up to 65535 do not collide with them.
constexpr uint32_t DetectAll = 0x100000, DetectCharset = 0x80000, DetectUtf8 = 0x40000, DetectUnicode = 0x20000;
// Stands in when no ignore list has been stored. FilesToIgnoreText falls back to it, while
// FilesToIgnore does not.
constexpr const char* DefaultIgnore = "_*;*.bak";
constexpr const char* Combo = "IDC_COMBO_CODE";

/// The check boxes and radio buttons that copyFrom:to: carries across.
constexpr const char* CarriedChecks[] = {"IDC_CASE",      "IDC_ONLY_WORD",      "IDC_RECURSIVE",     "IDC_CLOSE_FINISHED",
                                         "IDC_NONE",      "IDC_REG_EXP",        "IDC_ESCAPE",        "IDC_NUMBER_RANGE",
                                         "IDC_ENABLE_MAX_MATCHES", "IDC_FUZZY", "IDC_DETECT_ALL",    "IDC_DETECT_CHARSET",
                                         "IDC_DETECT_UTF8", "IDC_SAVE_SETTINGS"};

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

std::string Entry(uint32_t number, std::string_view english)
{
    // An empty resource text means the entry has no translation to show, so the English wording
    // passed by the caller is used.
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

std::string Trim(std::string_view text)
{
    // Strips ASCII white space only; a text of nothing else becomes empty, which callers treat as
    // not given.
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

/// The number of a maximum-matches text, saturating to 1 … 2,147,483,647; none when the text
/// is not a whole number.
std::optional<int64_t> MatchesOfText(const std::string& raw)
{
    const std::string text = Trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text or a sign with no digit after it is not a number.
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        // Capping after each digit keeps the next step small: at most 2,147,483,647 * 10 + 9,
        // which fits in 64 bits however many digits are typed.
        value = std::min<int64_t>(OVGrepPanelModel::MaxMatchesLimit, value * 10 + (text[i] - '0'));
    }
    // Negative numbers and zero become 1, so "-5" and "0" both give 1, while "12x" has already
    // returned none.
    return negative ? 1 : std::max<int64_t>(1, value);
}

bool HasLineBreak(const std::u16string& text)
{
    // Counts the Unicode next-line, line and paragraph separators as well as CR and LF, since
    // SetFindString turns multi-line on for any of them.
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

/// A path with "." and ".." resolved and symbolic links followed where it exists.
std::filesystem::path Resolved(const std::string& folder)
{
    std::error_code error;
    // Works for folders that do not exist as well: the existing leading part is resolved and the
    // rest is normalized. Errors come back in the code instead of being thrown.
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::path(folder), error);
    if (error)
        path = std::filesystem::path(folder).lexically_normal();
    std::string text = path.string();
    // Trailing slashes would make "/a/" and "/a" compare as different folders. The size test
    // leaves the root "/" alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/// Whether a folder above path (an absolute resolved path) is one of listed.
bool ParentListed(const std::string& path, const std::unordered_set<std::string>& listed)
{
    // Cuts the path at each slash from the right: "/a/b/c" looks up "/a/b", then "/a", then "/".
    // The size test keeps "/" from being found as its own parent.
    for (size_t slash = path.rfind('/'); slash != std::string::npos && path.size() > 1; slash = path.rfind('/', slash - 1)) {
        if (listed.count(slash == 0 ? std::string("/") : path.substr(0, slash)))
            return true;
        // Going on from position 0 would wrap slash - 1 round to npos and start the search from
        // the end again without stopping.
        if (slash == 0)
            break;
    }
    return false;
}

}  // namespace

// ---- headless views -----------------------------------------------------------------------

COVGrepDialogViews::COVGrepDialogViews()
{
    // A missing template still yields an empty model, so no entry of m_models is null and the
    // accessors can dereference without a test.
    for (size_t i = 0; i < m_models.size(); ++i) {
        const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(OVGrepTemplates[i]);
        m_models[i] = dialog ? std::make_unique<COVDialogModel>(*dialog) : std::make_unique<COVDialogModel>();
    }
}

void COVGrepDialogViews::SetPopUpTags(std::string_view id, std::vector<int64_t> tags)
{
    // One tag list serves all four views. A tag's position in it is the index of the pop-up's
    // item, so the order must match the items shown.
    m_tags[std::string(id)] = std::move(tags);
    for (auto& model : m_models)
        if (model->Value(id))
            model->SetSelected(id, m_tags[std::string(id)].empty() ? -1 : 0);
}

bool COVGrepDialogViews::Has(int view, std::string_view id) const
{
    return m_models[size_t(view)]->Value(id) != nullptr;
}

bool COVGrepDialogViews::Shown(int view, std::string_view id) const
{
    const COVControlValue* value = m_models[size_t(view)]->Value(id);
    return value && value->visible;
}

bool COVGrepDialogViews::Check(int view, std::string_view id) const
{
    // Only the value 1 counts as ticked; any other value reads as off.
    return m_models[size_t(view)]->Check(id) == 1;
}

void COVGrepDialogViews::SetCheck(int view, std::string_view id, bool on)
{
    // The model's setters loop over all four views without asking which controls each has, so
    // writes to an absent control are dropped here.
    if (Has(view, id))
        m_models[size_t(view)]->SetCheck(id, on ? 1 : 0);
}

std::string COVGrepDialogViews::Text(int view, std::string_view id) const
{
    return m_models[size_t(view)]->Text(id);
}

void COVGrepDialogViews::SetText(int view, std::string_view id, const std::string& text)
{
    if (Has(view, id))
        m_models[size_t(view)]->SetText(id, text);
}

void COVGrepDialogViews::SetEnabled(int view, std::string_view id, bool enabled)
{
    if (Has(view, id))
        m_models[size_t(view)]->SetEnabled(id, enabled);
}

bool COVGrepDialogViews::IsPopUp(int view, std::string_view id) const
{
    // A control counts as a pop-up once SetPopUpTags has registered a list for its name, even an
    // empty one.
    return Has(view, id) && m_tags.find(id) != m_tags.end();
}

std::optional<int64_t> COVGrepDialogViews::SelectedTag(int view, std::string_view id) const
{
    const auto tags = m_tags.find(id);
    if (!Has(view, id) || tags == m_tags.end())
        return std::nullopt;
    const int32_t selected = m_models[size_t(view)]->Selected(id);
    // No selection is -1, and an index past the list has no tag; both give none rather than
    // reading outside the vector.
    if (selected < 0 || size_t(selected) >= tags->second.size())
        return std::nullopt;
    return tags->second[size_t(selected)];
}

bool COVGrepDialogViews::SelectTag(int view, std::string_view id, int64_t tag)
{
    const auto tags = m_tags.find(id);
    if (!Has(view, id) || tags == m_tags.end())
        return false;
    const auto at = std::find(tags->second.begin(), tags->second.end(), tag);
    // An unlisted tag leaves the selection as it was. SetCodePage depends on the false result to
    // notice code pages the pop-up cannot show.
    if (at == tags->second.end())
        return false;
    m_models[size_t(view)]->SetSelected(id, int32_t(at - tags->second.begin()));
    return true;
}

std::u16string COVGrepDialogViews::FindText(int view) const
{
    // The multi-line box is read only in multi-line mode and when the view has one; otherwise the
    // single-line box holds the text.
    return Utf8ToU16(Text(view, m_multiline && Has(view, "IDC_FIND_MULTI") ? "IDC_FIND_MULTI" : "IDC_FIND"));
}

void COVGrepDialogViews::SetFindText(int view, const std::u16string& text)
{
    // Both boxes get the text, so whichever one FindText picks after a layout change is up to
    // date.
    SetText(view, "IDC_FIND", U16ToUtf8(text));
    SetText(view, "IDC_FIND_MULTI", U16ToUtf8(text));
}

bool COVGrepDialogViews::HasReplace(int view) const
{
    return Has(view, "IDC_REPLACE");
}

std::u16string COVGrepDialogViews::ReplaceText(int view) const
{
    // Views without a replace box give an empty text, so callers that need the text in find mode
    // must use the model's ReplaceString.
    if (!HasReplace(view))
        return {};
    return Utf8ToU16(Text(view, m_multiline && Has(view, "IDC_FIND_MULTI_R") ? "IDC_FIND_MULTI_R" : "IDC_REPLACE"));
}

void COVGrepDialogViews::SetReplaceText(int view, const std::u16string& text)
{
    SetText(view, "IDC_REPLACE", U16ToUtf8(text));
    SetText(view, "IDC_FIND_MULTI_R", U16ToUtf8(text));
}

// ---- the model ----------------------------------------------------------------------------

OVGrepPanelModel::OVGrepPanelModel(IOVGrepViews& views, COVGrepPanelHooks hooks) : m_views(views), m_hooks(std::move(hooks))
{
}

void OVGrepPanelModel::ShowHide()
{
    if (m_hooks.showHide)
        m_hooks.showHide();
}

void OVGrepPanelModel::SetMode(bool replace, bool batch)
{
    // Changes the mode alone. The contents of the views are not carried over; SwitchTo does that
    // around this call.
    m_bReplace = replace;
    m_bBatch = batch;
}

void OVGrepPanelModel::CopyFrom(int from, int to)
{
    if (from == to)
        return;
    m_views.SetFindText(to, m_views.FindText(from));
    // Replace text and backup settings exist in the odd views only, so they are copied only from
    // one replace view to another. SwitchTo carries the replace text in the other cases.
    if (from % 2 == 1 && to % 2 == 1) {
        m_views.SetReplaceText(to, m_views.ReplaceText(from));
        for (const char* id : {"IDC_BACKUP", "IDC_KEEP_OPEN"})
            m_views.SetCheck(to, id, m_views.Check(from, id));
        m_views.SetText(to, "IDC_BACKUP_PATH", m_views.Text(from, "IDC_BACKUP_PATH"));
    }
    for (const char* id : {"IDC_FILE", "IDC_PATH", "IDC_MAX_MATCHES"})
        m_views.SetText(to, id, m_views.Text(from, id));
    for (const char* id : CarriedChecks)
        m_views.SetCheck(to, id, m_views.Check(from, id));
    // The choice is carried by tag, not by position. With nothing selected in the source, the
    // target keeps its own selection.
    if (const std::optional<int64_t> tag = m_views.SelectedTag(from, Combo))
        m_views.SelectTag(to, Combo, *tag);
}

bool OVGrepPanelModel::SwitchTo(bool replace, bool batch)
{
    if (replace == m_bReplace && batch == m_bBatch)
        return false;
    // Read before the mode changes, because ReplaceString takes the text from the view in replace
    // mode and from m_sReplace in find mode.
    const std::u16string kept = ReplaceString();
    // Has to run before SetMode, while CurrentView still names the view the user has been editing.
    CopyFrom(CurrentView(), ViewOf(replace, batch));
    // Skipped when batch stays the same, as SetUseBatch also clears the bulk find and bulk replace
    // choices.
    if (batch != m_bBatch)
        SetUseBatch(batch);
    SetMode(replace, batch);
    // Puts the text in m_sReplace and both replace views. Going from find to replace, this is what
    // fills the box, as CopyFrom left it out.
    SetReplaceString(kept);
    return true;
}

void OVGrepPanelModel::SetMultiline(bool multiline)
{
    if (multiline == m_bMultiline)
        return;
    // Both texts are taken before LayOut, which can change the box they are read from, and are
    // written back afterwards.
    const std::u16string find = FindString(), replace = ReplaceString();
    // Set before the texts are written back, so that turning multi-line on does not re-enter here
    // from SetFindString. Turning it off with a line break in the find text does re-enter, and
    // multi-line comes back on.
    m_bMultiline = multiline;
    m_views.LayOut(multiline);
    SetFindString(find);
    SetReplaceString(replace);
    if (m_views.WindowVisible() && m_hooks.resize)
        m_hooks.resize();
}

// ---- properties ---------------------------------------------------------------------------

std::u16string OVGrepPanelModel::FindString() const
{
    return m_views.FindText(CurrentView());
}

void OVGrepPanelModel::SetFindString(const std::u16string& text)
{
    // The layout switches first, because SetMultiline writes the old find text back; the loop
    // below then replaces it with the new one.
    if (!m_bMultiline && HasLineBreak(text))
        SetMultiline(true);
    for (int view = 0; view < 4; ++view)
        m_views.SetFindText(view, text);
}

std::u16string OVGrepPanelModel::ReplaceString() const
{
    // Find views have no replace box, so in find mode the text last set is answered from the
    // field.
    return m_bReplace ? m_views.ReplaceText(CurrentView()) : m_sReplace;
}

void OVGrepPanelModel::SetReplaceString(const std::u16string& text)
{
    m_sReplace = text;
    for (int view : {1, 3})
        m_views.SetReplaceText(view, text);
}

uint64_t OVGrepPanelModel::FindFlags() const
{
    const int v = CurrentView();
    uint64_t flags = 0;
    if (m_views.Check(v, "IDC_CASE"))
        flags |= CaseBit;
    if (m_views.Check(v, "IDC_ESCAPE"))
        flags |= EscapeBit;
    if (m_views.Check(v, "IDC_ONLY_WORD"))
        flags |= WordBit;
    // Kept in variables because the fuzzy test below depends on both.
    const bool regex = m_views.Check(v, "IDC_REG_EXP"), range = m_views.Check(v, "IDC_NUMBER_RANGE");
    if (regex)
        flags |= RegexBit;
    if (m_views.Check(v, "IDC_RECURSIVE"))
        flags |= RecursiveBit;
    if (range)
        flags |= NumberRangeBit;
    // A tick left in a hidden box, or next to a regular expression or number range, does not
    // count. The box keeps its tick, so fuzzy returns when the other option is turned off.
    if (m_views.Check(v, "IDC_FUZZY") && m_views.Shown(v, "IDC_FUZZY") && !regex && !range)
        flags |= FuzzyBit;
    // Advanced options have no check box read here, so their bits come from the field that
    // SetFindFlags filled.
    return flags | m_advancedFlags;
}

void OVGrepPanelModel::SetFindFlags(uint64_t flags)
{
    // Bits in AdvancedMask are stored here rather than shown in the views; AdvancedMarked later
    // compares this value.
    m_advancedFlags = flags & AdvancedMask;
    const bool escape = flags & EscapeBit, regex = flags & RegexBit, range = flags & NumberRangeBit;
    for (int v = 0; v < 4; ++v) {
        m_views.SetCheck(v, "IDC_CASE", flags & CaseBit);
        m_views.SetCheck(v, "IDC_ONLY_WORD", flags & WordBit);
        m_views.SetCheck(v, "IDC_REG_EXP", regex);
        // Regular expression wins over escape, and escape over number range, so exactly one of the
        // four radio buttons ends up on. With both the regex and escape bits set, only
        // "IDC_REG_EXP" is ticked.
        m_views.SetCheck(v, "IDC_ESCAPE", escape && !regex);
        m_views.SetCheck(v, "IDC_NUMBER_RANGE", range && !escape && !regex);
        m_views.SetCheck(v, "IDC_NONE", !escape && !regex && !range);
        m_views.SetCheck(v, "IDC_RECURSIVE", flags & RecursiveBit);
        m_views.SetCheck(v, "IDC_FUZZY", flags & FuzzyBit);
    }
    ShowHide();
}

std::string OVGrepPanelModel::FileSpec() const
{
    return m_views.Text(CurrentView(), "IDC_FILE");
}

void OVGrepPanelModel::SetFileSpec(const std::string& text)
{
    for (int v = 0; v < 4; ++v)
        m_views.SetText(v, "IDC_FILE", text);
}

std::string OVGrepPanelModel::Folder() const
{
    return m_views.Text(CurrentView(), "IDC_PATH");
}

void OVGrepPanelModel::SetFolder(const std::string& text)
{
    for (int v = 0; v < 4; ++v)
        m_views.SetText(v, "IDC_PATH", text);
}

uint32_t OVGrepPanelModel::CodePage() const
{
    const int v = CurrentView();
    const bool popUp = m_views.IsPopUp(v, Combo);
    // Without a pop-up or a selection the answer is AutoDetect.
    const int64_t tag = popUp ? m_views.SelectedTag(v, Combo).value_or(AutoDetect) : AutoDetect;
    if (m_nOtherCodePage == 0)
        return uint32_t(tag);
    // A code page missing from the pop-up stays in force while the selection is still the one
    // noted when it was set. Once the user picks another item, the tags differ and the picked code
    // page is returned.
    return !popUp || tag == m_nOtherCodePageTag ? m_nOtherCodePage : uint32_t(tag);
}

void OVGrepPanelModel::SetCodePage(uint32_t codePage)
{
    bool listed = false;
    // Every view is tried, without stopping at the first match, so that the pop-ups stay in step.
    for (int v = 0; v < 4; ++v)
        if (m_views.IsPopUp(v, Combo) && m_views.SelectTag(v, Combo, codePage))
            listed = true;
    const int current = CurrentView();
    // Remembered only if no view lists it and the current view has a pop-up; in other cases 0
    // drops any earlier unlisted code page.
    m_nOtherCodePage = !listed && m_views.IsPopUp(current, Combo) ? codePage : 0;
    // Read after the SelectTag calls above, so that it is the tag CodePage will compare against.
    m_nOtherCodePageTag = m_views.SelectedTag(current, Combo).value_or(0);
    ShowHide();
}

void OVGrepPanelModel::SetCommandLineCodePage(uint32_t codePage)
{
    // Goes through the normal setter and then marks the value as given, which makes CoreCodePage
    // pass it on without detection bits.
    SetCodePage(codePage);
    m_nGivenCodePage = codePage;
}

void OVGrepPanelModel::EncodingTouched()
{
    // The first touch of an encoding control is what enables "IDC_SAVE_SETTINGS" in ApplyShowHide.
    // It also ends the special treatment of a code page from the command line.
    m_bCanSaveSettings = true;
    m_nGivenCodePage = 0;
}

uint32_t OVGrepPanelModel::DetectFlags() const
{
    const int v = CurrentView();
    return (m_views.Check(v, "IDC_DETECT_ALL") ? DetectAll : 0) | (m_views.Check(v, "IDC_DETECT_CHARSET") ? DetectCharset : 0) |
           (m_views.Check(v, "IDC_DETECT_UTF8") ? DetectUtf8 : 0);
}

void OVGrepPanelModel::SetDetectFlags(uint32_t flags)
{
    for (int v = 0; v < 4; ++v) {
        m_views.SetCheck(v, "IDC_DETECT_ALL", flags & DetectAll);
        m_views.SetCheck(v, "IDC_DETECT_CHARSET", flags & DetectCharset);
        m_views.SetCheck(v, "IDC_DETECT_UTF8", flags & DetectUtf8);
    }
}

void OVGrepPanelModel::SetUseBatch(bool on)
{
    m_bUseBatch = on;
    // Both bulk choices are reset on each call, even when the batch value does not change, so
    // SetBulkFind has to come after this.
    m_bulkFind = m_bulkReplace = false;
}

int64_t OVGrepPanelModel::MaxMatches() const
{
    const int v = CurrentView();
    // 0 says that the limit is off. It cannot be mistaken for a limit, since a number read from
    // the text is at least 1.
    if (!m_views.Check(v, "IDC_ENABLE_MAX_MATCHES"))
        return 0;
    return MatchesOfText(m_views.Text(v, "IDC_MAX_MATCHES")).value_or(1);
}

void OVGrepPanelModel::SetMaxMatches(int64_t value)
{
    for (int v = 0; v < 4; ++v) {
        m_views.SetCheck(v, "IDC_ENABLE_MAX_MATCHES", value > 0);
        // A value of 0 or less unticks the box but leaves the typed number, so it is still there
        // when the limit is turned on again.
        if (value >= 1)
            m_views.SetText(v, "IDC_MAX_MATCHES", std::to_string(std::min(value, MaxMatchesLimit)));
    }
    // The number field's enabled state does not follow from the ticks set above, so it is brought
    // up to date here.
    MaxMatchesChanged();
}

bool OVGrepPanelModel::CloseWhenFinished() const
{
    return m_views.Check(CurrentView(), "IDC_CLOSE_FINISHED");
}

void OVGrepPanelModel::SetCloseWhenFinished(bool on)
{
    for (int v = 0; v < 4; ++v)
        m_views.SetCheck(v, "IDC_CLOSE_FINISHED", on);
}

std::optional<std::string> OVGrepPanelModel::BackupFolder() const
{
    const int v = CurrentReplaceView();
    std::string text = m_views.Text(v, "IDC_BACKUP_PATH");
    // A ticked box with an empty path counts as no backup. The path is used as typed, without
    // trimming.
    if (!m_views.Check(v, "IDC_BACKUP") || text.empty())
        return std::nullopt;
    return text;
}

void OVGrepPanelModel::SetBackupFolder(const std::optional<std::string>& folder)
{
    // No folder and an empty folder mean the same: the box is unticked and the path cleared in
    // both replace views.
    const std::string text = folder.value_or("");
    for (int v : {1, 3}) {
        m_views.SetCheck(v, "IDC_BACKUP", !text.empty());
        m_views.SetText(v, "IDC_BACKUP_PATH", text);
    }
    ShowHide();
}

bool OVGrepPanelModel::KeepOpen() const
{
    return m_views.Check(CurrentReplaceView(), "IDC_KEEP_OPEN");
}

void OVGrepPanelModel::SetKeepOpen(bool on)
{
    for (int v : {1, 3})
        m_views.SetCheck(v, "IDC_KEEP_OPEN", on);
}

std::string OVGrepPanelModel::FilesToIgnoreText() const
{
    return m_filesToIgnore.value_or(DefaultIgnore);
}

std::u16string OVGrepPanelModel::FilesToIgnore() const
{
    // The list applies only while the ignore option is on in the advanced flags. Otherwise the
    // result is empty, though FilesToIgnoreText still gives the text to show and save.
    if (!(m_advancedFlags & IgnoreFilesBit) || !m_filesToIgnore || m_filesToIgnore->empty())
        return {};
    return Utf8ToU16(*m_filesToIgnore);
}

OVGrepDate OVGrepPanelModel::StartOfDay(OVGrepDate date)
{
    const time_t t = time_t(date);
    tm local {};
    // Works in the user's time zone: 15:30 local time becomes 00:00 of the same local day. If the
    // conversion fails, the date is returned as it came.
    if (!localtime_r(&t, &local))
        return date;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // -1 lets mktime work out daylight saving for midnight itself, which on the day of a clock
    // change can differ from the time passed in.
    local.tm_isdst = -1;
    const time_t start = mktime(&local);
    return start == time_t(-1) ? date : OVGrepDate(start);
}

void OVGrepPanelModel::StoreDate(const char* key, std::optional<OVGrepDate> date, std::optional<OVGrepDate>& field)
{
    // Dates are written to the defaults at once, and SaveSettings does not repeat them. No date
    // removes the key, so that the next ReadSettings finds none.
    field = date ? std::optional<OVGrepDate>(StartOfDay(*date)) : std::nullopt;
    if (field)
        Defaults().SetDouble(key, double(*field));
    else
        Defaults().Remove(key);
    ShowHide();
}

void OVGrepPanelModel::SetDateMin(std::optional<OVGrepDate> date)
{
    StoreDate("OVGrepDateMin", date, m_dateMin);
}

void OVGrepPanelModel::SetDateMax(std::optional<OVGrepDate> date)
{
    StoreDate("OVGrepDateMax", date, m_dateMax);
}

int64_t OVGrepPanelModel::OutputHow() const
{
    const int64_t how = Defaults().Int("OVGrepOutputHow").value_or(0);
    // A stored value that is out of range or not offered reads as 0, without changing what is
    // stored.
    return how >= 0 && how <= 3 && OutputHowOffered(how) ? how : 0;
}

bool OVGrepPanelModel::OutputHowOffered(int64_t how)
{
    // 1 (the output bar), 2 and 3 (the files opened directly) are not offered yet.
    return how == 0;
}

void OVGrepPanelModel::SetOutputHow(int64_t how)
{
    // The replacement happens before storing, so the defaults and the pop-ups receive the same
    // value.
    if (!OutputHowOffered(how))
        how = 0;
    Defaults().SetInt("OVGrepOutputHow", how);
    for (int v = 0; v < 4; ++v)
        m_views.SelectTag(v, "IDC_OUTPUT_HOW", how);
    EnableOutputDisplay();
}

void OVGrepPanelModel::EnableOutputDisplay()
{
    const int64_t how = OutputHow();
    // Judged by OutputHow, the checked value, and not by the raw stored number.
    for (int v = 0; v < 4; ++v)
        m_views.SetEnabled(v, "IDC_OUTPUT_DISPLAY", how == 0 || how == 1);
}

int64_t OVGrepPanelModel::OutputDisplay() const
{
    const std::optional<int64_t> display = Defaults().Int("OVGrepOutputDisplay");
    // Nothing stored means 6, but a stored value outside 0 to 6 means 0: both -1 and 7 give 0.
    if (!display)
        return 6;
    return *display < 0 || *display > 6 ? 0 : *display;
}

void OVGrepPanelModel::SetOutputDisplay(int64_t display)
{
    Defaults().SetInt("OVGrepOutputDisplay", display);
    for (int v = 0; v < 4; ++v)
        m_views.SelectTag(v, "IDC_OUTPUT_DISPLAY", display);
}

// ---- settings -----------------------------------------------------------------------------

void OVGrepPanelModel::ReadSettings()
{
    OVUserDefaults& d = Defaults();
    SetFindString(Utf8ToU16(d.String("OVGrepFind").value_or("")));
    SetReplaceString(Utf8ToU16(d.String("OVGrepReplace").value_or("")));
    SetFileSpec(d.String("OVGrepFiles").value_or("*.*"));
    SetFolder(d.String("OVGrepFolder").value_or(""));
    // The default 0x600 is RecursiveBit (0x400) plus 0x200, the value for which AdvancedMarked
    // shows no mark.
    SetFindFlags(uint64_t(d.Int("OVGrepFlags").value_or(0x600)));
    m_filesToIgnore = d.String("OVGrepFilesToIgnore").value_or(DefaultIgnore);
    const auto date = [&](const char* key) -> std::optional<OVGrepDate> {
        const std::optional<double> value = d.Double(key);
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // together with numbers too large to be a date.
        if (!value || !(*value > -1e15 && *value < 1e15))
            return std::nullopt;
        return OVGrepDate(*value);
    };
    m_dateMin = date("OVGrepDateMin");
    m_dateMax = date("OVGrepDateMax");
    // Zero, negative numbers and values beyond 32 bits are ignored, and the pop-ups then keep the
    // selection they have.
    if (const std::optional<int64_t> codePage = d.Int("OVGrepCodePage"); codePage && *codePage > 0 && *codePage <= UINT32_MAX)
        SetCodePage(uint32_t(*codePage));
    m_bBatch = d.Bool("OVGrepBatch").value_or(false);
    SetUseBatch(m_bBatch);
    const std::string backupFolder = d.String("OVGrepBackupFolder").value_or("");
    const bool backup = d.Bool("OVGrepBackup").value_or(false);
    // Tick and path are set separately, because SetBackupFolder would tick the box for any path,
    // and a stored folder whose box is off must stay off.
    for (int v : {1, 3}) {
        m_views.SetText(v, "IDC_BACKUP_PATH", backupFolder);
        m_views.SetCheck(v, "IDC_BACKUP", backup);
    }
    SetKeepOpen(d.Bool("OVGrepKeepOpen").value_or(false));
    SetCloseWhenFinished(d.Bool("OVGrepCloseFinished").value_or(true));
    SetDetectFlags(uint32_t(d.Int("OVGrepDetectFlags").value_or(0)));
    int64_t matches = d.Int("OVGrepMaxMatches").value_or(10000);
    // Anything below 2 becomes 1 and large values are capped, so a stored 0 or -3 shows as 1.
    matches = matches < 2 ? 1 : std::min(matches, MaxMatchesLimit);
    const bool enable = d.Bool("OVGrepEnableMaxMatches").value_or(false);
    // Not done through SetMaxMatches, which ties the tick to the number; here the number is shown
    // even while the limit is off.
    for (int v = 0; v < 4; ++v) {
        m_views.SetText(v, "IDC_MAX_MATCHES", std::to_string(matches));
        m_views.SetCheck(v, "IDC_ENABLE_MAX_MATCHES", enable);
    }
    MaxMatchesChanged();
    EnableOutputDisplay();
}

void OVGrepPanelModel::SaveSettings()
{
    OVUserDefaults& d = Defaults();
    // Texts too long for the history are used whole but not remembered.
    const auto remember = [&](const char* key, const std::u16string& text) {
        // The length is counted in UTF-16 units. Removing the key keeps an older, shorter text
        // from coming back at the next start in place of this one.
        if (text.size() > MaxRememberedUnits)
            d.Remove(key);
        else
            d.SetString(key, U16ToUtf8(text));
    };
    remember("OVGrepFind", FindString());
    remember("OVGrepReplace", ReplaceString());
    d.SetString("OVGrepFiles", FileSpec());
    d.SetString("OVGrepFolder", Folder());
    d.SetInt("OVGrepFlags", int64_t(FindFlags()));
    const int v = CurrentView(), r = CurrentReplaceView();
    // With the box off, the encoding values stored earlier are left alone rather than removed.
    if (m_views.Check(v, "IDC_SAVE_SETTINGS")) {
        d.SetInt("OVGrepCodePage", int64_t(CodePage()));
        d.SetInt("OVGrepDetectFlags", int64_t(DetectFlags()));
    }
    d.SetBool("OVGrepCloseFinished", CloseWhenFinished());
    d.SetBool("OVGrepBatch", m_bBatch);
    d.SetBool("OVGrepBackup", m_views.Check(r, "IDC_BACKUP"));
    d.SetBool("OVGrepKeepOpen", KeepOpen());
    d.SetString("OVGrepFilesToIgnore", FilesToIgnoreText());
    d.SetBool("OVGrepEnableMaxMatches", m_views.Check(v, "IDC_ENABLE_MAX_MATCHES"));
    // Saved whether or not the limit is on. Text that is not a whole number is stored as 1.
    d.SetInt("OVGrepMaxMatches", MatchesOfText(m_views.Text(v, "IDC_MAX_MATCHES")).value_or(1));
    d.SetString("OVGrepBackupFolder", m_views.Text(r, "IDC_BACKUP_PATH"));
}

// ---- checks -------------------------------------------------------------------------------

std::optional<std::vector<OVBatchItem>> OVGrepPanelModel::BatchItems() const
{
    // None and an empty list are different answers: WithFolder reports the batch panel's message
    // for none, and the lack of a find string for an empty list.
    if (m_hooks.batchItems)
        return m_hooks.batchItems();
    return OVBatchPanel::Shared().EnabledItems();
}

std::optional<std::string> OVGrepPanelModel::InvalidPattern() const
{
    // Number ranges are read with the locale's decimal and thousands characters, so whether a
    // range is valid can depend on the locale.
    const CNumberLocale locale = BasicNumberLocale();
    for (const CFindReplacePair& pair : Pairs()) {
        // A pair with the link flag is not checked as a pattern, whatever its other flags say.
        if (pair.m_nFlags & LinkFileBit)
            continue;
        if (pair.m_nFlags & NumberRangeBit) {
            CNumRange range;
            // A result of 0 means that the range could not be read. Number ranges are tested
            // before regular expressions, so a pair with both flags is checked as a range.
            if (range.ParseStringChars(pair.m_strFind.c_str(), locale.m_wchDec, locale.m_wchThousand, pair.m_nFlags) == 0)
                return Entry(761, "An incorrect number/IP address range format was detected.");
        } else if (pair.m_nFlags & RegexBit) {
            // Compiled only to learn whether the pattern is valid. The object belongs to this
            // function, which must release it with DeleteRegexHost.
            CRegex* regex =
                NewRegexHost((pair.m_nFlags & 0x600000142ull) | 0x100000000ull, pair.m_strFind.c_str(), nullptr, false);
            if (!regex)
                return OVLocalized("The regular expression is not valid.");
            DeleteRegexHost(regex);
        }
    }
    // In regular expression mode the file specification is itself a pattern; an empty one is not
    // checked.
    if (m_bFileRegex && !FileSpec().empty()) {
        const std::u16string spec = Utf8ToU16(FileSpec());
        CRegex* regex = NewRegexHost(0x100, spec.c_str(), nullptr, false);
        if (!regex)
            return OVLocalized("The regular expression is not valid.");
        DeleteRegexHost(regex);
    }
    return std::nullopt;
}

void OVGrepPanelModel::Refuse(const std::string& text, bool alert)
{
    ShowMessage(text, true);
    // The text goes to the status message in every case. After that comes one signal: an alert if
    // the window is visible and a hook can show it, otherwise a beep.
    if (alert && m_views.WindowVisible() && m_hooks.tell)
        m_hooks.tell(text, "");
    else if (m_hooks.beep)
        m_hooks.beep();
    else
        OVBeep(2);
}

bool OVGrepPanelModel::CheckBulkReplace()
{
    // A bulk replace in batch mode goes ahead only with Keep Open on; every other combination
    // passes.
    if (!(m_bUseBatch && m_bulkReplace && !KeepOpen()))
        return true;
    Refuse(Entry(1176, "Please enable the Keep Modified Files Open option to continue."), true);
    return false;
}

void OVGrepPanelModel::ShowMessage(const std::string& text, bool error)
{
    // An empty text clears the stored message, but the hook is not called for it.
    m_sMessage = text;
    if (!text.empty() && m_hooks.statusMessage)
        m_hooks.statusMessage(text, error);
}

void OVGrepPanelModel::ShowResult(const std::string& text, uint64_t document)
{
    ShowMessage(text, false);
    // Document 0 stands for no document, and the result then appears in the panel alone.
    if (document && !text.empty() && m_hooks.documentMessage)
        m_hooks.documentMessage(document, text);
}

void OVGrepPanelModel::CloseIfFinished()
{
    if (CloseWhenFinished() && m_hooks.hide)
        m_hooks.hide();
}

// ---- folders ------------------------------------------------------------------------------

std::vector<std::string> OVGrepPanelModel::SplitFolders(const std::string& text)
{
    std::vector<std::string> folders;
    size_t start = 0;
    // The test includes text.size(), so an empty text runs one harmless pass. After the last
    // piece, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        // Each piece is trimmed before the home folder is expanded, and blank pieces are dropped:
        // "/a | | /b" gives "/a" and "/b".
        if (std::string piece = OVFolderAccess::WithHomeExpanded(Trim(std::string_view(text).substr(start, end - start))); !piece.empty())
            folders.push_back(std::move(piece));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> OVGrepPanelModel::DistinctFolders(const std::vector<std::string>& folders, bool recursive)
{
    std::vector<std::string> resolved;
    // Comparison uses resolved paths, but the result keeps the caller's spelling. The two vectors
    // run in parallel, so index i means the same folder in both.
    for (const std::string& folder : folders)
        resolved.push_back(Resolved(folder).string());
    // Holds all the folders before any is judged, so a subfolder is dropped even if it comes
    // before its parent. With subfolders, "/a/b", "/a", "/a" leaves "/a"; without them, "/a/b" and
    // "/a" stay.
    const std::unordered_set<std::string> listed(resolved.begin(), resolved.end());
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (size_t i = 0; i < folders.size(); ++i) {
        // An exact repeat keeps its first place; a folder inside another listed one goes
        // when subfolders are searched (its parents are looked up among the listed ones).
        if (!seen.insert(resolved[i]).second || (recursive && ParentListed(resolved[i], listed)))
            continue;
        kept.push_back(folders[i]);
    }
    return kept;
}

void OVGrepPanelModel::WithFolder(std::function<void(std::optional<std::string> folder)> done)
{
    // Editing has to end first, so that text still being typed reaches the views before it is read
    // below.
    m_views.EndEditing();
    const std::u16string find = FindString();
    const std::string typed = Folder();
    const std::string expanded = OVFolderAccess::WithHomeExpanded(typed);
    // Saved before the checks, so input that is refused is still remembered.
    SaveSettings();
    if (m_bUseBatch && !BatchItems()) {
        ShowMessage(m_hooks.batchMessage ? m_hooks.batchMessage() : OVBatchPanel::Shared().Message(), true);
        done(std::nullopt);
        return;
    }
    if (m_bUseBatch ? Pairs().empty() : find.empty()) {
        ShowMessage(OVLocalized(m_bUseBatch ? "The batch list has no string to find." : "Type the string to find."), true);
        done(std::nullopt);
        return;
    }
    if (Trim(expanded).empty()) {
        ShowMessage(OVLocalized("Choose the folder to search."), true);
        done(std::nullopt);
        return;
    }
    // Pattern checks come after the cheaper ones for missing input. Refusing also moves the focus
    // to the find box, where the pattern can be corrected.
    if (const std::optional<std::string> invalid = InvalidPattern()) {
        Refuse(*invalid, true);
        m_views.FocusFindBox();
        done(std::nullopt);
        return;
    }
    std::vector<std::string> folders = SplitFolders(typed);
    // Cleared before access is requested, so FileOfFolder cannot use the previous search's list
    // while the user is still deciding.
    m_folders.clear();
    // Numbers this request. Granting may finish much later, and by then another call may have
    // raised m_run.
    const uint64_t run = ++m_run;
    const bool recursive = FindFlags() & RecursiveBit;
    GrantFolders(folders, 0, [this, run, folders, recursive, done = std::move(done)](bool granted) {
        // If request 1 is still waiting when request 2 starts, m_run is 2 when 1 is answered.
        // Request 1 then reports none and leaves m_folders to request 2.
        if (run != m_run) {
            done(std::nullopt);
            return;
        }
        m_folders = granted ? DistinctFolders(folders, recursive) : std::vector<std::string>();
        // Only the first folder is handed over. FileOfFolder recognizes it and puts the whole list
        // back in.
        done(granted && !m_folders.empty() ? std::optional<std::string>(m_folders.front()) : std::nullopt);
    });
}

void OVGrepPanelModel::GrantFolders(std::vector<std::string> folders, size_t index, std::function<void(bool)> done)
{
    // Passes over folders already granted and stops at the first that needs asking. The answer
    // resumes at the next index, so requests appear one at a time and a refusal ends the run.
    for (; index < folders.size(); ++index) {
        const std::string& folder = folders[index];
        const bool granted = m_hooks.isGranted ? m_hooks.isGranted(folder) : OVFolderAccess::IsGranted(folder);
        if (granted)
            continue;
        std::string name = std::filesystem::path(folder).lexically_normal().filename().string();
        // A path with a trailing slash has an empty file name: for "/a/b/" the parent path is
        // "/a/b", whose last part gives "b".
        if (name.empty())
            name = std::filesystem::path(folder).lexically_normal().parent_path().filename().string();
        std::string reason = OVLocalized("Choose \u201c%@\u201d to let Orvane search the files in it.");
        if (const size_t at = reason.find("%@"); at != std::string::npos)
            reason.replace(at, 2, OVDisplayText(name));
        // Copies the list and the callback, because the answer may arrive after this call has
        // returned. The model is held by plain pointer and must still exist then.
        auto next = [this, folders, index, done](bool ok) {
            if (ok)
                GrantFolders(folders, index + 1, done);
            else
                done(false);
        };
        if (m_hooks.requestFolder)
            m_hooks.requestFolder(folder, reason, std::move(next));
        else
            OVFolderAccess::RequestFolder(folder, reason, std::move(next));
        return;
    }
    // Reached when no folder is left to ask for. An empty list, as from a text of "|" alone,
    // counts as not granted.
    done(!folders.empty());
}

std::u16string OVGrepPanelModel::FileOfFolder(const std::string& folder) const
{
    const std::string spec = FileSpec().empty() ? "*.*" : FileSpec();
    // The stored list is used only if the given folder is its first entry, as it is when it came
    // from WithFolder; any other folder is searched by itself.
    const std::vector<std::string> list =
        !m_folders.empty() && m_folders.front() == folder ? m_folders : std::vector<std::string> {folder};
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string path = list[i];
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        text += (i ? "|" : "") + path;
    }
    return Utf8ToU16(text) + u"/" + (m_bFileRegex ? u"(?#<)" : u"") + Utf8ToU16(spec);
}

std::vector<CFindReplacePair> OVGrepPanelModel::Pairs() const
{
    std::vector<CFindReplacePair> pairs;
    if (m_bUseBatch) {
        constexpr uint64_t ItemBits = CaseBit | EscapeBit | WordBit | RegexBit | NumberRangeBit | FuzzyBit | LinkFileBit;
        // These bits are removed from the panel's flags so that each item's own options decide.
        // The rest, such as searching subfolders, is shared by all the items.
        const uint64_t flags = FindFlags() & ~ItemBits;
        for (const OVBatchItem& item : BatchItems().value_or(std::vector<OVBatchItem>()))
            pairs.emplace_back(item.find, item.replace, flags | item.Flags());
        return pairs;
    }
    // An empty find text gives no pair at all, so callers can test for an empty list.
    if (const std::u16string find = FindString(); !find.empty())
        pairs.emplace_back(find, ReplaceString(), FindFlags());
    return pairs;
}

uint32_t OVGrepPanelModel::CoreCodePage() const
{
    const uint32_t codePage = CodePage();
    if (codePage == AutoDetect)
        return 0;
    // Code pages that are not in the pop-up or came from the command line are passed unchanged,
    // without any detection bits.
    if ((m_nOtherCodePage != 0 && m_nOtherCodePage == codePage) || (m_nGivenCodePage != 0 && m_nGivenCodePage == codePage))
        return codePage;
    // For 932 (0x3A4) with only the UTF-8 box ticked, the result is 0x3A4 | 0x40000 | 0x20000 =
    // 0x603A4. The Unicode bit is added whatever the boxes say.
    return codePage | DetectFlags() | DetectUnicode;
}

uint64_t OVGrepPanelModel::DateBound(std::optional<OVGrepDate> date)
{
    if (!date)
        return 0;
    // Changes seconds since 1970 into 100-nanosecond steps since 1601, the Windows file time
    // scale. Date 0 becomes 116,444,736,000,000,000.
    const double intervals = (double(*date) + 11644473600.0) * 10000000.0;
    // Dates before 1601 give 0, the same value as no bound.
    return intervals <= 0 ? 0 : uint64_t(intervals);
}

// ---- control dispatch and enabling --------------------------------------------------------

COVGrepClick OVGrepPanelModel::ControlClicked(std::string_view id, bool splitArrow, bool searching,
                                              const std::function<bool()>& batchCommand)
{
    // Comes before ShowHide, so that the refresh already sees the save box as allowed.
    if (id == Combo || id == "IDC_DETECT_ALL" || id == "IDC_DETECT_CHARSET" || id == "IDC_DETECT_UTF8")
        EncodingTouched();
    ShowHide();
    // In batch mode these options belong to a batch item as well as to the panel, so changing one
    // reports the item as modified.
    if (m_bBatch && (id == "IDC_CASE" || id == "IDC_ONLY_WORD" || id == "IDC_FUZZY" || id == "IDC_NONE" ||
                     id == "IDC_REG_EXP" || id == "IDC_ESCAPE" || id == "IDC_NUMBER_RANGE"))
        if (m_hooks.batchModified)
            m_hooks.batchModified();
    // The batch list is offered the click first, and a true result ends the handling with an empty
    // action.
    if (m_bBatch && batchCommand && batchCommand())
        return {};
    const int v = CurrentView();
    void* window = m_hooks.window ? m_hooks.window() : nullptr;
    COVGrepClick click;
    if (id == "IDC_NUMBER_RANGE") {
        if (m_views.Check(v, id) && OVNumberRange::ShowsDialog()) {
            // The answer arrives in the callback. A range replaces the find text, while cancelling
            // takes the number-range flag off again, which makes "IDC_NONE" the selected choice.
            OVNumberRange::BeginSheetForWindow(window, FindString(), [this](std::optional<std::u16string> range) {
                if (range)
                    SetFindString(*range);
                else
                    SetFindFlags(FindFlags() & ~NumberRangeBit);
            });
        }
    } else if (id == "IDOK" && m_bReplace) {
        // The replace views' default button is Replace All.
        click.action = EGrepAction::Unavailable;
    } else if (id == "IDOK") {
        // During a search this button reads Stop, so the batch setting of the running search is
        // left alone. The action is Find in both cases.
        if (!searching)
            SetUseBatch(false);
        click.action = EGrepAction::Find;
    } else if (id == "IDC_BATCH_FIND" || id == "IDC_BULK_FIND") {
        if (splitArrow) {
            click.action = EGrepAction::BatchExtractMenu;
        } else {
            if (!searching) {
                // This order matters: SetUseBatch clears the bulk choice that SetBulkFind then
                // sets.
                SetUseBatch(true);
                SetBulkFind(id == "IDC_BULK_FIND");
            }
            click.action = EGrepAction::Find;
        }
    } else if (id == "IDC_EXTRACT_ALL") {
        if (splitArrow) {
            click.action = EGrepAction::ExtractMenu;
        } else if (!searching) {
            SetUseBatch(false);
            click.action = EGrepAction::Extract;
        }
    } else if (id == "IDC_REPLACE_ALL" || id == "IDC_BATCH_REPLACE_ALL" || id == "IDC_MULTI_REPLACE_ALL" ||
               id == "IDC_BROWSE_BACKUP") {
        click.action = EGrepAction::Unavailable;
    } else if (id == "IDC_REPLACE_DLG" || id == "IDC_FIND_DLG") {
        // The two values are the replace and batch modes to show. The caller performs the switch;
        // the mode is unchanged here.
        click = {EGrepAction::ShowView, id == "IDC_REPLACE_DLG", false};
    } else if (id == "IDC_BATCH_FIND_DLG" || id == "IDC_BATCH_REPLACE_DLG") {
        click = {EGrepAction::ShowView, id == "IDC_BATCH_REPLACE_DLG", true};
    } else if (id == "IDC_BROWSE") {
        click.action = EGrepAction::PathMenu;
    } else if (id == "IDC_FILE_POPUP") {
        click.action = EGrepAction::FileMenu;
    } else if (id == "IDC_BROWSE_REG_EXP") {
        click.action = EGrepAction::SyntaxMenu;
    } else if (id == "IDC_BROWSE_REG_EXP_R") {
        click.action = EGrepAction::ReplaceSyntaxMenu;
    } else if (id == "IDC_ENABLE_MAX_MATCHES") {
        MaxMatchesChanged();
    } else if (id == "IDC_ADVANCED") {
        click.action = EGrepAction::Advanced;
    } else if (id == "IDC_FUZZY_OPTIONS") {
        OVFuzzyOptions::BeginSheetForWindow(window, {});
        click.action = EGrepAction::FuzzyOptions;
    } else if (id == "IDC_FUZZY") {
        // Turning fuzzy on may be declined in a dialog. Result 0 unticks the box in the view that
        // was clicked, captured as v in case another view is current by then.
        if (m_views.Check(v, id))
            OVFuzzyOptions::TurnOnForWindow(window, [this, v](int result) {
                if (result == 0)
                    m_views.SetCheck(v, "IDC_FUZZY", false);
                ShowHide();
            });
    } else if (id == "IDC_ADD_BATCH") {
        if (splitArrow)
            click.action = EGrepAction::AddBatchMenu;
        else if (FindString().empty())
            m_hooks.beep ? m_hooks.beep() : OVBeep(2);
        else
            click.action = EGrepAction::AddBatch;
    } else if (id == "IDCANCEL") {
        click.action = EGrepAction::Cancel;
    }
    return click;
}

void OVGrepPanelModel::MaxMatchesChanged()
{
    // Each view follows its own box, so a tick the user changes in one view does not affect the
    // number field of the others.
    for (int v = 0; v < 4; ++v) {
        const bool on = m_views.Check(v, "IDC_ENABLE_MAX_MATCHES");
        m_views.SetEnabled(v, "IDC_MAX_MATCHES", on);
        m_views.SetEnabled(v, "IDC_SPIN_MAX_MATCHES", on);
    }
}

bool OVGrepPanelModel::AdvancedMarked() const
{
    // 0x200 by itself is the unmarked state; any other value, even 0, or a date bound gives a
    // mark.
    return m_advancedFlags != 0x200 || m_dateMin || m_dateMax;
}

std::string OVGrepPanelModel::AdvancedTitle(const std::string& base, bool marked)
{
    return base.empty() || !marked ? base : base + " *";
}

void OVGrepPanelModel::ApplyShowHide(bool searching)
{
    MaxMatchesChanged();
    for (int v = 0; v < 4; ++v) {
        const bool keepOpen = m_views.Check(v, "IDC_KEEP_OPEN"), backup = m_views.Check(v, "IDC_BACKUP");
        // Keep Open and backup exclude each other: while files stay open the backup controls are
        // disabled, though the tick and the path are kept.
        m_views.SetEnabled(v, "IDC_BACKUP", !keepOpen);
        m_views.SetEnabled(v, "IDC_BACKUP_PATH", !keepOpen && backup);
        const bool range = m_views.Check(v, "IDC_NUMBER_RANGE"), regex = m_views.Check(v, "IDC_REG_EXP");
        m_views.SetEnabled(v, "IDC_ONLY_WORD", !range);
        // Mirrors the rule in FindFlags, where fuzzy does not count next to a number range or a
        // regular expression.
        m_views.SetEnabled(v, "IDC_FUZZY", !range && !regex);
        m_views.SetEnabled(v, "IDC_FUZZY_OPTIONS", !range && !regex && m_views.Check(v, "IDC_FUZZY"));
        const std::optional<int64_t> code = m_views.SelectedTag(v, Combo);
        // The detection boxes refine a chosen code page. With AutoDetect, CoreCodePage returns 0
        // and ignores them, so they are disabled.
        const bool fixed = m_views.Has(v, Combo) && code && *code != AutoDetect;
        for (const char* id : {"IDC_DETECT_ALL", "IDC_DETECT_CHARSET", "IDC_DETECT_UTF8"})
            m_views.SetEnabled(v, id, fixed);
        m_views.SetEnabled(v, "IDC_SAVE_SETTINGS", m_bCanSaveSettings);
        // Replace in files and its backup folder come later (the replace views' default
        // button is Replace All); extract waits while a search runs, Find reads Stop then.
        // The batch buttons follow the batch list (they stop a running search too).
        for (const char* id : ReplaceButtons)
            m_views.SetEnabled(v, id, false);
        m_views.SetEnabled(v, "IDOK", v % 2 == 0);
        m_views.SetEnabled(v, "IDC_EXTRACT_ALL", !searching);
    }
}

void OVGrepPanelModel::BoxTextChanged()
{
    if (m_hooks.batchModified)
        m_hooks.batchModified();
}

void OVGrepPanelModel::TextDidChange()
{
    // Unlike BoxTextChanged, which reports every change, this one reports only in batch mode.
    if (m_bBatch && m_hooks.batchModified)
        m_hooks.batchModified();
}

// ---- batch list owner ---------------------------------------------------------------------

uint64_t OVGrepPanelModel::FlagsWithBatchItem(uint64_t flags, uint64_t itemFlags)
{
    // The item's options replace the panel's, while other bits stay: subfolders and match case on,
    // with an item that has only the regex bit, gives subfolders and regex. The link bit is
    // dropped, since SetFindFlags shows it in no box.
    return (flags & ~(CaseBit | EscapeBit | WordBit | RegexBit | NumberRangeBit)) | (itemFlags & ~LinkFileBit);
}

void OVGrepPanelModel::BatchListSelectedItem(const OVBatchItem& item)
{
    SetFindString(item.find);
    // In find mode the item's replacement is not taken over, so the panel's own replace text
    // survives browsing the list.
    if (m_bReplace)
        SetReplaceString(item.replace);
    SetFindFlags(FlagsWithBatchItem(FindFlags(), item.Flags()));
}
