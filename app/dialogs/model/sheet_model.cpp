/*
 * Runs a property sheet's logic apart from any window: pages are built from dialog templates, and
 * a list of bindings joins their controls to settings through getters and setters. Fill shows each
 * setting and remembers what the control then holds; Take stores the listed pages again, while
 * ApplyChanges stores only values that differ from the remembered ones. Page order, hidden pages,
 * last page and window size live in JSON dictionaries, and a refused write is kept and tried again
 * later. Pages must exist before lists or pop-up titles are bound to them. Closing, questions and
 * focus go through the host, or a headless one when none is set.
 */
#include "app/dialogs/model/sheet_model.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/dialogs/model/filter_pages.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <glib.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

namespace {

// Each of these is a JSON object shared by all sheets, with one entry per sheet under its name
// from kSheetKeys. Writing one sheet's entry must therefore keep the entries of the others.
constexpr std::string_view kLastPages = "OVSheetLastPages";
constexpr std::string_view kSheetPages = "OVSheetPages";
constexpr std::string_view kDialogSizes = "OVDialogSizes";
/// Larger than any screen: a stored size past it (a damaged or hand-edited entry) is cut to it.
constexpr COVSize kLargestSheet {16384, 16384};

/// The one table of the sheets' stable names, in the order of OVSheetKind.
constexpr std::string_view kSheetKeys[] = {"OVCustomizeSheet",       "OVConfigPropertiesSheet",  "OVMacroPropertiesSheet",
                                           "OVProjectPropertiesSheet", "OVSnippetPropertiesSheet", "OVCompletionPropertiesSheet"};

/// The headless host: "No" to every question, closes counted by the sheet, nothing else.
class CHeadlessHost final : public IOVSheetHost {
public:
    // Index 1 is "No" in the Yes, No, Cancel order that SearchAllOptions passes. A question with a
    // single button gets 0, the only index it has.
    size_t Ask(const std::string&, const std::vector<std::string>& buttons) override { return buttons.size() > 1 ? 1 : 0; }
    void Close() override {}
    void ShowQuickLaunch(int32_t, bool, const std::string&) override {}
    void ShowFilterPages(std::shared_ptr<ov::COVFilterPages>) override {}
};

// The shape decides which bindings can attach items, what the search reads and what FillPage may
// disable. A read-only single-line edit counts as a label, and a combo that is not a pure
// drop-down list counts as a text field, so BindPopUp gives it no items.
OVSheetControlShape ShapeOfControl(const COVControlSpec& control)
{
    switch (control.kind) {
    case OVControlKind::Label:
        return OVSheetControlShape::Label;
    case OVControlKind::Edit:
        // Tested before the read-only style, so a read-only multi-line edit stays a text view and
        // does not become a label.
        if (control.Has(OVStyleMultiline))
            return OVSheetControlShape::TextView;
        return control.Has(OVStyleReadOnly) ? OVSheetControlShape::Label : OVSheetControlShape::Field;
    case OVControlKind::Combo:
        return control.Has(OVStyleDropDownList) ? OVSheetControlShape::PopUp : OVSheetControlShape::Field;
    case OVControlKind::Check:
        return OVSheetControlShape::Check;
    case OVControlKind::Radio:
        return OVSheetControlShape::Radio;
    case OVControlKind::Button:
    case OVControlKind::SplitButton:
    case OVControlKind::Link:
        return OVSheetControlShape::Button;
    case OVControlKind::Group:
        return OVSheetControlShape::Group;
    case OVControlKind::UpDown:
        return OVSheetControlShape::Stepper;
    case OVControlKind::Slider:
        return OVSheetControlShape::Slider;
    case OVControlKind::List:
    case OVControlKind::ListView:
    case OVControlKind::Tree:
        return OVSheetControlShape::ScrollList;
    // Controls of shape Other are left alone: FillPage does not disable them and RevealControlPage
    // does not give them the focus.
    default:
        return OVSheetControlShape::Other;
    }
}

/// A whole number, optionally signed, with blanks around it; anything else is no number. A
/// number beyond 64 bits reads as the nearest end (it is clamped to the range anyway).
std::optional<int64_t> ParseWholeNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    const bool negative = text.front() == '-';
    std::string_view digits = (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
    // A lone sign, "1 2" and "3.5" all fail here. Past this test the text holds digits only, so
    // from_chars consumes all of it and its end pointer carries no news.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t value = 0;
    // from_chars accepts a minus but no plus, so the sign is put back only when negative: "+12" is
    // parsed as "12" and "-12" as it stands.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    (void)end;
    // from_chars leaves the value untouched on overflow, so without this case 99999999999999999999
    // would come back as 0 instead of INT64_MAX.
    if (error == std::errc::result_out_of_range)
        return negative ? INT64_MIN : INT64_MAX;
    return value;
}

// Case folding for comparison only, not for display. Search words and the searched texts must both
// pass through here, or equal words in different case would not meet. GLib allocates the result,
// so it is copied and freed.
std::string Folded(std::string_view text)
{
    gchar* folded = g_utf8_casefold(text.data(), gssize(text.size()));
    std::string result = folded ? folded : "";
    g_free(folded);
    return result;
}

/// The search words: the text split at white space (space separators and the tab), folded.
std::vector<std::string> SearchWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const gunichar c = g_utf8_get_char_validated(p, gssize(text.data() + text.size() - p));
        // An invalid (-1) or cut-off (-2) sequence advances by a single byte, so the loop moves on
        // with damaged text too; that byte stays part of the current word.
        const char* next = (c == gunichar(-1) || c == gunichar(-2)) ? p + 1 : g_utf8_next_char(p);
        // The space separator category also covers the no-break space and the ideographic space,
        // so these split words as a plain space does.
        if (c == '\t' || c == '\n' || c == '\r' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR) {
            if (!word.empty())
                words.push_back(Folded(word));
            word.clear();
        } else {
            word.append(p, size_t(next - p));
        }
        p = next;
    }
    // The last word has no separator after it and would be lost without this.
    if (!word.empty())
        words.push_back(Folded(word));
    return words;
}

/// Trims blanks, colons, full stops, ellipses and fullwidth colons from both ends.
std::string TrimLabel(std::string_view text)
{
    static constexpr std::string_view kTrim[] = {" ", ":", ".", "\u2026", "\uFF1A"};
    // Cutting one mark can bare another, so the passes repeat until one cuts nothing. "Name: ..."
    // loses a full stop in each of three passes, then the blank and the colon in the fourth, and a
    // fifth pass finds nothing more in "Name".
    for (bool cut = true; cut && !text.empty();) {
        cut = false;
        for (std::string_view t : kTrim) {
            if (text.starts_with(t)) {
                text.remove_prefix(t.size());
                cut = true;
            }
            if (text.ends_with(t)) {
                text.remove_suffix(t.size());
                cut = true;
            }
        }
    }
    return std::string(text);
}

// Compact JSON text. Stored and StoreLastPage both build their text here, which is what lets the
// two be compared as plain strings.
std::string WriteJson(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The allocator overload copies the characters, so the value does not depend on how long the text
// lives.
rapidjson::Value JsonString(std::string_view text, rapidjson::Document::AllocatorType& allocator)
{
    return rapidjson::Value(text.data(), rapidjson::SizeType(text.size()), allocator);
}

// Tolerates damaged entries: a null pointer or a value that is no array gives an empty list, and
// elements that are not strings are skipped.
std::vector<std::string> StringsOfArray(const rapidjson::Value* array)
{
    std::vector<std::string> strings;
    if (array && array->IsArray())
        for (const rapidjson::Value& entry : array->GetArray())
            if (entry.IsString())
                strings.emplace_back(entry.GetString(), entry.GetStringLength());
    return strings;
}

// Turns row states into bits: row i is bit i, and rows past OVCheckListBits are ignored. Mixed
// rows (-1) go into the second mask and stay clear in the result: {1, -1, 0, 1} returns 9 and sets
// *mixed to 2. *mixed is only added to, so the caller must start it at 0.
uint64_t MaskOfChecks(const std::vector<int8_t>& checks, uint64_t* mixed)
{
    uint64_t checked = 0;
    for (size_t i = 0; i < checks.size() && i < OVCheckListBits; ++i) {
        if (checks[i] == -1)
            *mixed |= uint64_t(1) << i;
        else if (checks[i] != 0)
            checked |= uint64_t(1) << i;
    }
    return checked;
}

/// A typed getter as the binding's (none stays none).
template <class TGet>
std::function<OVSettingValue()> Getter(TGet get)
{
    // Wrapping an empty function would give a binding.get that looks present and throws when
    // called. Passing null on keeps tests such as !binding.get meaningful.
    if (!get)
        return nullptr;
    // The getter's return type picks the kind held by the value, and GotAs later asks for exactly
    // that kind. An int64_t getter behind a check binding would therefore show nothing.
    return [get = std::move(get)] { return OVSettingValue(get()); };
}

/// A typed setter as the binding's (none stays none).
template <class T, class TSet>
std::function<void(const OVSettingValue&)> Setter(TSet set)
{
    if (!set)
        return nullptr;
    // A value of another kind (ApplyTo is public) stores nothing.
    return [set = std::move(set)](const OVSettingValue& value) {
        if (const T* typed = std::get_if<T>(&value))
            set(*typed);
    };
}

/// What a binding's getter gives as a T; none when it has no getter or gives another kind (the
/// generic Bind misused), which then shows and stores nothing instead of ending the program
/// from inside a signal handler.
template <class T>
std::optional<T> GotAs(const OVPropertyBinding& binding)
{
    if (!binding.get)
        return std::nullopt;
    // Held in a local because get_if returns a pointer into it.
    const OVSettingValue value = binding.get();
    if (const T* typed = std::get_if<T>(&value))
        return *typed;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> COVMemorySheetDefaults::Json(std::string_view key) const
{
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool COVMemorySheetDefaults::SetJson(std::string_view key, std::string_view json)
{
    // A refused key reports failure and keeps its old value; the sheet then holds the new text
    // among its unwritten ones.
    if (refused.contains(key))
        return false;
    values.insert_or_assign(std::string(key), std::string(json));
    return true;
}

// The kind is used directly as an index, so a new kind needs its name at the same position in
// kSheetKeys. Changing a name there cuts the sheet off from whatever is stored under the old one.
std::string_view OVSheetKeyOf(OVSheetKind kind)
{
    return kSheetKeys[size_t(kind)];
}

// Width and height are maximised separately, so the area fits every page though no single page
// need have that size. Pages of 400 x 150 and 280 x 320 give a page area of 400 x 320, content of
// 594 x 384 and a page box of 400 x 326. With no pages the minimum of 300 x 200 applies.
COVSheetLayout OVSheetLayoutFor(const std::vector<COVSize>& pageSizes)
{
    COVSheetLayout layout;
    double width = 0, height = 0;
    for (const COVSize& size : pageSizes) {
        width = std::max(width, size.width);
        height = std::max(height, size.height);
    }
    layout.pageArea = {std::max(300.0, width), std::max(200.0, height)};
    layout.content = {layout.pageArea.width + 194, layout.pageArea.height + 64};
    layout.pageBox = {layout.pageArea.width, layout.content.height - 58};
    return layout;
}

// One page or registered sub-dialog: the template's controls plus what is attached to them at run
// time. m_views owns each through a unique_ptr, so a CPage pointer stays good when further pages
// are added.
struct COVSheetModel::CPage {
    std::string name;
    // May be empty; CaptionOf then falls back to the page's name.
    std::string caption;
    COVDialogModel controls;
    // Runs parallel to controls.Ids(): shapes[i] belongs to the i-th control in template order.
    // Code that looks at the neighbour before or after a control relies on this.
    std::vector<OVSheetControlShape> shapes;
    COVSize size;
    // Set when the page first becomes current; until then ShownSizeOf uses the template size.
    std::optional<COVSize> baseSize;
    // Titles by control id. An empty title is a separator: it takes up a row but has no entry in
    // the binding's values.
    std::map<std::string, std::vector<std::string>, std::less<>> popUpItems;
    // The same list objects that the bindings hold, so a check changed through one is seen through
    // the other.
    std::map<std::string, OVSheetList, std::less<>> lists;
    /// The column titles of each list (none: one column without a header).
    std::map<std::string, std::vector<std::string>, std::less<>> listTitles;
    /// Integer fields whose text is no number.
    std::set<std::string, std::less<>> invalid;
    /// A page of the list (not a registered sub-dialog).
    bool listed = true;

    explicit CPage(const OVDialogTemplate& dialog) : controls(dialog) {}
    // An unknown or empty id gives Other, so callers can test for a shape without first checking
    // that the control exists.
    OVSheetControlShape Shape(std::string_view id) const
    {
        const auto& ids = controls.Ids();
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() || id.empty() ? OVSheetControlShape::Other : shapes[size_t(it - ids.begin())];
    }
    /// The index of a control in template order; −1 for none.
    int64_t IndexOf(std::string_view id) const
    {
        if (id.empty())
            return -1;
        const auto& ids = controls.Ids();
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : int64_t(it - ids.begin());
    }
};

// The steps depend on each other: the page order needs m_pages, the current page needs the visible
// pages, and the stored size is judged against the finished layout.
COVSheetModel::COVSheetModel(OVSheetKind kind, const std::vector<std::string>& pageNames, std::string title, IOVSheetDefaults& defaults)
    : m_kind(kind), m_title(std::move(title)), m_defaults(defaults)
{
    std::vector<COVSize> sizes;
    for (const std::string& name : pageNames) {
        const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(name);
        // Names without a template and repeated names are dropped, so every name in m_pages has a
        // page. ShowSearch and LabeledControls dereference PageNamed on the strength of this.
        if (!dialog || PageNamed(name))
            continue;
        AddPage(*dialog, name, true);
        m_pages.push_back(name);
        sizes.push_back(dialog->Size());
    }
    m_layout = OVSheetLayoutFor(sizes);
    m_content = m_layout.content;
    LoadPageOrder();
    // There is no search text yet, so the list starts with all visible pages.
    m_shown = m_visible;
    // A text field holding exactly "*" is a placeholder of the template: hidden.
    for (auto& page : m_views)
        for (const std::string& id : page->controls.Ids())
            if (COVControlValue* value = page->controls.Value(id); value && value->kind == OVControlKind::Edit && value->text == "*")
                value->visible = false;
    if (!m_visible.empty()) {
        std::string last;
        if (const auto stored = Stored(kLastPages)) {
            rapidjson::Document document;
            document.Parse(stored->data(), stored->size());
            // Text that does not parse leaves the document null, so this one test also covers
            // damage.
            if (document.IsString())
                last.assign(document.GetString(), document.GetStringLength());
        }
        // A stored page that is now hidden or gone gives way to the first visible one.
        // SetCurrentPage also stores its choice, so opening a sheet can itself write to the store.
        SetCurrentPage(std::ranges::count(m_visible, last) ? last : m_visible.front());
    }
    // A stored size smaller than the content is ignored; a larger one is held within the
    // largest screen until the window knows its own (FitToWorkArea).
    if (const auto sizesJson = m_defaults.Json(kDialogSizes))
        if (const auto size = OVRestoredDialogSize(OVDialogSizeIn(*sizesJson, OVSheetKeyOf(m_kind)), m_layout.content, false, kLargestSheet))
            m_content = *size;
}

// Changes only the size in memory. WindowResized is what stores a size, so fitting to a small
// screen does not by itself overwrite the stored one.
void COVSheetModel::FitToWorkArea(COVSize workArea)
{
    if (const auto size = OVRestoredDialogSize(m_content, m_layout.content, false, workArea))
        m_content = *size;
}

// Defined here because CPage is complete only in this file, and destroying the unique_ptrs in
// m_views needs the complete type.
COVSheetModel::~COVSheetModel() = default;

// Gives a usable host in every case, so callers need no null test. The headless one is made on
// first need and then kept.
IOVSheetHost& COVSheetModel::Host()
{
    if (m_host)
        return *m_host;
    if (!m_headless)
        m_headless = std::make_unique<CHeadlessHost>();
    return *m_headless;
}

// Does not look for duplicates; both callers check PageNamed first. It also leaves m_pages alone,
// since the constructor alone decides which pages are listed.
void COVSheetModel::AddPage(const OVDialogTemplate& dialog, std::string name, bool listed)
{
    auto page = std::make_unique<CPage>(dialog);
    page->name = std::move(name);
    page->caption = dialog.Caption();
    page->size = dialog.Size();
    page->listed = listed;
    for (const COVControlSpec& control : dialog.Controls())
        page->shapes.push_back(ShapeOfControl(control));
    m_views.push_back(std::move(page));
}

// A registered view is filled by Fill and its bindings count in ChangedCount and ApplyChanges. It
// is not in m_pages, so Take, the page list and the search pass it by; TakePage with its name
// stores it. A name already in use keeps its present page.
void COVSheetModel::RegisterViewPage(const OVDialogTemplate& dialog, std::string page)
{
    if (!PageNamed(page))
        AddPage(dialog, std::move(page), false);
}

// The pointer belongs to m_views and must not be deleted; null means there is no such page.
COVSheetModel::CPage* COVSheetModel::PageNamed(std::string_view page)
{
    for (auto& p : m_views)
        if (p->name == page)
            return p.get();
    return nullptr;
}

const COVSheetModel::CPage* COVSheetModel::PageNamed(std::string_view page) const
{
    // The other overload only reads, so casting const away here changes nothing and saves a second
    // copy of the loop.
    return const_cast<COVSheetModel*>(this)->PageNamed(page);
}

COVDialogModel* COVSheetModel::ViewOfPage(std::string_view page)
{
    CPage* p = PageNamed(page);
    return p ? &p->controls : nullptr;
}

const COVDialogModel* COVSheetModel::ViewOfPage(std::string_view page) const
{
    const CPage* p = PageNamed(page);
    return p ? &p->controls : nullptr;
}

std::string COVSheetModel::CaptionOf(std::string_view page) const
{
    const CPage* p = PageNamed(page);
    if (!p)
        return {};
    return p->caption.empty() ? p->name : p->caption;
}

OVSheetControlShape COVSheetModel::ShapeOf(std::string_view page, std::string_view id) const
{
    const CPage* p = PageNamed(page);
    return p ? p->Shape(id) : OVSheetControlShape::Other;
}

const std::vector<std::string>& COVSheetModel::PopUpItems(std::string_view page, std::string_view id) const
{
    // The function returns a reference, so the answer for an unknown page or control has to
    // outlive the call.
    static const std::vector<std::string> kNone;
    const CPage* p = PageNamed(page);
    if (!p)
        return kNone;
    const auto it = p->popUpItems.find(id);
    return it == p->popUpItems.end() ? kNone : it->second;
}

bool COVSheetModel::DimmedForChanges(std::string_view page, std::string_view id) const
{
    // The key has the form page/id and must be built exactly as DimForChanges builds it.
    std::string key(page);
    key += '/';
    key += id;
    return m_dimmedForChanges.count(key) != 0;
}

std::vector<std::string> COVSheetModel::ListTitlesOf(std::string_view page, std::string_view id) const
{
    const CPage* p = PageNamed(page);
    if (!p)
        return {};
    const auto it = p->listTitles.find(id);
    return it == p->listTitles.end() ? std::vector<std::string>() : it->second;
}

// The caller gets the shared list itself, not a copy: checks set through it are what
// ValueOfBinding reads. Null when the page is unknown or the control has no list.
OVSheetList COVSheetModel::ListOf(std::string_view page, std::string_view id) const
{
    const CPage* p = PageNamed(page);
    if (!p)
        return nullptr;
    const auto it = p->lists.find(id);
    return it == p->lists.end() ? nullptr : it->second;
}

// ---- the three dictionaries ---------------------------------------------------------------------

std::optional<std::string> COVSheetModel::Stored(std::string_view dictionary) const
{
    // Returns this sheet's entry as JSON text, not as a plain value: a last page of General comes
    // back with its quotation marks. Callers parse it again or compare it with text from
    // WriteJson.
    const std::optional<std::string> json = m_defaults.Json(dictionary);
    if (!json)
        return std::nullopt;
    rapidjson::Document document;
    document.Parse(json->data(), json->size());
    // A damaged dictionary counts as nothing stored, so the sheet opens with its defaults.
    if (document.HasParseError() || !document.IsObject())
        return std::nullopt;
    const std::string_view key = OVSheetKeyOf(m_kind);
    // StringRef does not copy the characters, which is fine because the key points into the static
    // table.
    const auto it = document.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size()))));
    if (it == document.MemberEnd())
        return std::nullopt;
    return WriteJson(it->value);
}

// Reads the whole dictionary, replaces this sheet's entry and writes everything back, so the other
// sheets' entries survive. jsonValue must be valid JSON, such as WriteJson gives.
void COVSheetModel::Store(std::string_view dictionary, const std::string& jsonValue)
{
    rapidjson::Document document;
    const std::optional<std::string> json = m_defaults.Json(dictionary);
    if (json)
        document.Parse(json->data(), json->size());
    // Members can only be added to an object, so a missing or unreadable dictionary starts again
    // as an empty one.
    if (!json || document.HasParseError() || !document.IsObject())
        document.SetObject();
    // Built on the document's own allocator, so the value can be moved into the document without a
    // deep copy and lives as long as it does.
    rapidjson::Document value(&document.GetAllocator());
    value.Parse(jsonValue.data(), jsonValue.size());
    const std::string_view keyText = OVSheetKeyOf(m_kind);
    rapidjson::Value key = JsonString(keyText, document.GetAllocator());
    // AddMember does not look for an existing name and would leave two entries with the same key,
    // so a present one is overwritten in place.
    if (auto it = document.FindMember(key); it != document.MemberEnd())
        it->value = value.Move();
    else
        document.AddMember(key, value.Move(), document.GetAllocator());
    Write(dictionary, WriteJson(document));
}

// m_unwritten keeps at most one text per dictionary, the latest refused. Older texts are retried
// first, so an old one for the same dictionary can go in before the new one but not over it.
// Success removes the entry, and failure replaces it.
void COVSheetModel::Write(std::string_view dictionary, std::string json)
{
    RetryWrites();
    if (m_defaults.SetJson(dictionary, json))
        m_unwritten.erase(std::string(dictionary));
    else
        m_unwritten.insert_or_assign(std::string(dictionary), std::move(json));
}

void COVSheetModel::RetryWrites()
{
    // An erased iterator cannot be advanced, so the loop goes on from what erase returns. Texts
    // refused again stay for the next call.
    for (auto it = m_unwritten.begin(); it != m_unwritten.end();)
        it = m_defaults.SetJson(it->first, it->second) ? m_unwritten.erase(it) : std::next(it);
}

// Names the dictionaries whose latest text is still refused; empty when everything has reached the
// store.
std::vector<std::string> COVSheetModel::UnstoredSettings() const
{
    std::vector<std::string> keys;
    for (const auto& [key, json] : m_unwritten)
        keys.push_back(key);
    return keys;
}

void COVSheetModel::StoreLastPage(const std::string& page)
{
    // What failed before goes first, so that the check below compares with what is stored.
    RetryWrites();
    rapidjson::Document name;
    name.SetString(page.data(), rapidjson::SizeType(page.size()), name.GetAllocator());
    const std::string text = WriteJson(name);
    // Choosing the page that is already stored costs no write.
    if (Stored(kLastPages) != text)
        Store(kLastPages, text);
}

// Takes the size as given, without clamping. It goes through Write, so a refused size is kept and
// retried like any other text.
void COVSheetModel::WindowResized(COVSize content)
{
    m_content = content;
    Write(kDialogSizes, OVDialogSizesWith(m_defaults.Json(kDialogSizes).value_or("{}"), OVSheetKeyOf(m_kind), content));
}

// ---- pages ---------------------------------------------------------------------------------------

COVSize COVSheetModel::PageBoxSize() const
{
    // The box takes up all the growth of the window, one for one. With a layout content of 594 x
    // 384 and a box of 400 x 326, a window content of 694 x 434 gives a box of 500 x 376.
    return {m_layout.pageBox.width + (m_content.width - m_layout.content.width),
            m_layout.pageBox.height + (m_content.height - m_layout.content.height)};
}

// A page keeps its own size and adds the growth of the box, so a page of 280 x 320 in a box grown
// by 100 x 50 shows at 380 x 370. A box smaller than the layout's adds nothing, so a page does not
// shrink below its base size.
COVSize COVSheetModel::ShownSizeOf(std::string_view page) const
{
    const CPage* p = PageNamed(page);
    if (!p)
        return {};
    const COVSize base = p->baseSize.value_or(p->size);
    const COVSize box = PageBoxSize();
    return {base.width + std::max(0.0, box.width - m_layout.pageBox.width), base.height + std::max(0.0, box.height - m_layout.pageBox.height)};
}

// An unknown name changes nothing. The argument may be a reference into m_shown, as SelectRow
// passes it, so m_shown must not be rebuilt in here.
void COVSheetModel::SetCurrentPage(const std::string& page)
{
    CPage* p = PageNamed(page);
    if (!p)
        return;
    m_current = page;
    StoreLastPage(page);
    if (!p->baseSize)
        p->baseSize = p->size;
    // A page outside the shown list becomes current without moving the selected row; ReloadList
    // then sets the row to -1.
    const auto it = std::find(m_shown.begin(), m_shown.end(), page);
    if (it != m_shown.end())
        m_selectedRow = int64_t(it - m_shown.begin());
}

void COVSheetModel::SelectRow(int64_t row)
{
    // Also takes in -1, a list's usual answer for no selection: both the page and the row stay as
    // they are.
    if (row < 0 || size_t(row) >= m_shown.size())
        return;
    m_selectedRow = row;
    // Skips the current page, so selecting its row again does no further work.
    if (m_shown[size_t(row)] != m_current)
        SetCurrentPage(m_shown[size_t(row)]);
}

// Finds the current page's row again after m_shown has changed. The row is -1 when the page is not
// in the list, for example when a search finds nothing, and the page itself stays current.
void COVSheetModel::ReloadList()
{
    const auto it = std::find(m_shown.begin(), m_shown.end(), m_current);
    m_selectedRow = it == m_shown.end() ? -1 : int64_t(it - m_shown.begin());
}

// Rebuilds m_order, m_hidden and m_visible from the store, checked against the pages that exist.
// With pages A, B, C, a stored order C, X, A, C and B hidden, the order becomes C, A, B and the
// visible pages C, A.
void COVSheetModel::LoadPageOrder()
{
    std::vector<std::string> stored, storedHidden;
    if (const auto json = Stored(kSheetPages)) {
        rapidjson::Document document;
        document.Parse(json->data(), json->size());
        if (!document.HasParseError() && document.IsObject()) {
            const auto order = document.FindMember("order");
            const auto hidden = document.FindMember("hidden");
            stored = StringsOfArray(order == document.MemberEnd() ? nullptr : &order->value);
            storedHidden = StringsOfArray(hidden == document.MemberEnd() ? nullptr : &hidden->value);
        }
    }
    m_order.clear();
    for (const std::string& name : stored)
        if (std::ranges::count(m_pages, name) && !std::ranges::count(m_order, name))
            m_order.push_back(name);
    // Pages the stored order does not know go to the end in their original sequence, so a newly
    // added page still appears.
    for (const std::string& name : m_pages)
        if (!std::ranges::count(m_order, name))
            m_order.push_back(name);
    m_hidden.clear();
    for (const std::string& name : storedHidden)
        if (std::ranges::count(m_pages, name))
            m_hidden.insert(name);
    // If every page were hidden the sheet would have nothing to show, so the hidden set is then
    // dropped as a whole.
    if (m_hidden.size() >= m_order.size())
        m_hidden.clear();
    m_visible.clear();
    for (const std::string& name : m_order)
        if (!m_hidden.count(name))
            m_visible.push_back(name);
}

// The new order is stored and then read back through LoadPageOrder, so it passes the same checks
// as one from an earlier session. Afterwards the search is applied again, because m_shown derives
// from m_visible.
void COVSheetModel::SetPageOrderHidden(const std::vector<std::string>& order, const std::set<std::string>& hidden)
{
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    rapidjson::Value orderArray(rapidjson::kArrayType), hiddenArray(rapidjson::kArrayType);
    for (const std::string& name : order)
        orderArray.PushBack(JsonString(name, allocator), allocator);
    for (const std::string& name : hidden)
        hiddenArray.PushBack(JsonString(name, allocator), allocator);
    document.AddMember("order", orderArray, allocator);
    document.AddMember("hidden", hiddenArray, allocator);
    Store(kSheetPages, WriteJson(document));
    LoadPageOrder();
    ShowSearch();
    if (!m_shown.empty() && !std::ranges::count(m_shown, m_current))
        SetCurrentPage(m_shown.front());
    ReloadList();
}

// ---- More, OK, Cancel -----------------------------------------------------------------------------

std::vector<COVSheetMenuItem> COVSheetModel::MoreMenu() const
{
    std::vector<COVSheetMenuItem> items;
    auto add = [&items](std::string_view title, int64_t tag) {
        std::string text = OVDialogText(title);
        // The replacement contains no full stops, so the loop ends; "Filter/Sort..." comes out
        // with one ellipsis character.
        for (size_t at; (at = text.find("...")) != std::string::npos;)
            text.replace(at, 3, "\u2026");
        items.push_back({std::move(text), tag});
    };
    const std::optional<std::vector<COVMenuEntry>> menu = OVDialogTemplate::MenuNamed("IDR_PROPSHEET_POPUP");
    // Without the menu resource the same two commands are offered, with the tags that MoreChosen
    // knows.
    if (!menu) {
        add("Search All Options...", 1);
        items.push_back({});
        add("Filter/Sort...", 2);
        return items;
    }
    for (const COVMenuEntry& entry : *menu) {
        int64_t tag = 0;
        if (entry.kind == COVMenuEntry::Kind::Item) {
            // The numeric id in the menu resource is the command's tag. An item whose id does not
            // start with a number becomes an empty entry, the same one used for entries that are
            // not items.
            const auto [end, error] = std::from_chars(entry.id.data(), entry.id.data() + entry.id.size(), tag);
            (void)end;
            if (error == std::errc())
                add(entry.title, tag);
            else
                items.push_back({});
        } else {
            items.push_back({});
        }
    }
    return items;
}

// Tags other than 1 and 2 do nothing, so further menu entries have no effect until they are
// handled here.
void COVSheetModel::MoreChosen(int64_t tag)
{
    if (tag == 1)
        SearchAllOptions();
    else if (tag == 2)
        FilterPages();
}

void COVSheetModel::FilterPages()
{
    std::map<std::string, std::string> captions;
    for (const std::string& page : m_pages)
        captions[page] = CaptionOf(page);
    auto rows = std::make_shared<ov::COVFilterPages>(m_pages, std::move(captions));
    const auto at = std::find(m_order.begin(), m_order.end(), m_current);
    // The row to select is the current page's place in the full order, hidden pages included; -1
    // when there is no current page.
    rows->FillWithOrder(m_order, m_hidden, m_current.empty() || at == m_order.end() ? -1 : int64_t(at - m_order.begin()));
    // The outcome does not come back from this call. It arrives through FilterPagesDone, which
    // changes the pages only when ok is true.
    Host().ShowFilterPages(std::move(rows));
}

void COVSheetModel::FilterPagesDone(const ov::COVFilterPages& rows, bool ok)
{
    if (ok)
        SetPageOrderHidden(rows.Order(), rows.Hidden());
}

// Control values reach the settings before Save runs. If either step fails, the sheet stays open
// and no close is counted.
bool COVSheetModel::OkClicked()
{
    if (!Take() || !Save())
        return false;
    RetryWrites();
    // Counted before the host is called, so the number already includes this close while Close
    // runs.
    ++m_closes;
    Host().Close();
    return true;
}

// Takes no control values, yet still retries refused writes: page order, last page and window size
// are kept however the sheet is closed.
void COVSheetModel::CancelClicked()
{
    RetryWrites();
    ++m_closes;
    Host().Close();
}

// ---- bindings ------------------------------------------------------------------------------------

OVPropertyBinding& COVSheetModel::Bind(OVBindingKind kind, std::vector<std::string> ids, std::string page, std::function<OVSettingValue()> get,
                                       std::function<void(const OVSettingValue&)> set)
{
    // The page and ids are not checked here. A binding to a control that does not exist stays in
    // the list, and filling and reading pass over it. Callers use the returned reference at once
    // to set the range, values, list or action.
    OVPropertyBinding binding;
    binding.kind = kind;
    binding.ids = std::move(ids);
    binding.page = std::move(page);
    binding.get = std::move(get);
    binding.set = std::move(set);
    m_bindings.push_back(std::move(binding));
    return m_bindings.back();
}

OVPropertyBinding& COVSheetModel::BindCheck(std::string id, std::string page, std::function<bool()> get, std::function<void(bool)> set)
{
    return Bind(OVBindingCheck, {std::move(id)}, std::move(page), Getter(std::move(get)),
                Setter<bool>(std::move(set)));
}

OVPropertyBinding& COVSheetModel::BindInt(std::string id, std::string page, int64_t nMin, int64_t nMax, std::function<int64_t()> get,
                                          std::function<void(int64_t)> set)
{
    // nMin must not exceed nMax, as std::clamp needs an ordered range. The limits apply when the
    // text is read back and to a slider or stepper; a plain field shows the setting as it is.
    OVPropertyBinding& binding = Bind(OVBindingInt, {std::move(id)}, std::move(page),
                                      Getter(std::move(get)),
                                      Setter<int64_t>(std::move(set)));
    binding.nMin = nMin;
    binding.nMax = nMax;
    return binding;
}

OVPropertyBinding& COVSheetModel::BindText(std::string id, std::string page, std::function<std::string()> get,
                                           std::function<void(const std::string&)> set)
{
    return Bind(OVBindingText, {std::move(id)}, std::move(page), Getter(std::move(get)),
                Setter<std::string>(std::move(set)));
}

// No values are set on the binding, so the setting is the index of the chosen title. BindPopUpMenu
// is the variant whose setting is a tag.
OVPropertyBinding& COVSheetModel::BindPopUp(std::string id, std::string page, std::vector<std::string> titles, std::function<int64_t()> get,
                                            std::function<void(int64_t)> set)
{
    // Titles go only to a control that really is a pop-up, while the binding is recorded either
    // way. This must come before the Bind call, which moves id and page away.
    if (CPage* p = PageNamed(page); p && p->Shape(id) == OVSheetControlShape::PopUp) {
        p->popUpItems[id] = std::move(titles);
        p->controls.SetSelected(id, -1);
    }
    return Bind(OVBindingPopUp, {std::move(id)}, std::move(page), Getter(std::move(get)),
                Setter<int64_t>(std::move(set)));
}

OVPropertyBinding& COVSheetModel::BindPopUpMenu(std::string id, std::string page, const std::vector<COVSheetMenuItem>& menu,
                                                std::function<int64_t()> get, std::function<void(int64_t)> set)
{
    std::vector<int64_t> tags;
    if (CPage* p = PageNamed(page); p && p->Shape(id) == OVSheetControlShape::PopUp) {
        std::vector<std::string> titles;
        for (const COVSheetMenuItem& item : menu) {
            // Every entry gets a title but only real items get a tag, so the n-th non-empty title
            // belongs to tags[n]. Small (10), a separator and Large (20) give three titles and the
            // tags 10, 20. A real item with an empty title would shift this count.
            titles.push_back(item.title);
            if (!item.Separator())
                tags.push_back(item.tag);
        }
        p->popUpItems[id] = std::move(titles);
        p->controls.SetSelected(id, -1);
    }
    OVPropertyBinding& binding = Bind(OVBindingPopUp, {std::move(id)}, std::move(page),
                                      Getter(std::move(get)),
                                      Setter<int64_t>(std::move(set)));
    binding.values = std::move(tags);
    return binding;
}

// ids[i] stands for values[i], so both must be in the same order. A checked radio without a
// matching value reads as no value.
OVPropertyBinding& COVSheetModel::BindRadios(std::vector<std::string> ids, std::vector<int64_t> values, std::string page,
                                             std::function<int64_t()> get, std::function<void(int64_t)> set)
{
    OVPropertyBinding& binding = Bind(OVBindingRadios, std::move(ids), std::move(page),
                                      Getter(std::move(get)),
                                      Setter<int64_t>(std::move(set)));
    binding.values = std::move(values);
    return binding;
}

// Without a set of enabled rows all rows can be changed; an empty set means none can. If the
// control is no scroll list, the binding is made without a list, and showing or reading it then
// does nothing.
OVPropertyBinding& COVSheetModel::BindCheckList(std::string id, std::string page, std::vector<std::string> titles,
                                                std::optional<std::string> header, std::optional<std::set<size_t>> enabled,
                                                std::function<uint64_t()> get, std::function<void(uint64_t)> set)
{
    // A binding never hands a check list more rows than the mask has bits.
    assert(titles.size() <= OVCheckListBits);
    OVSheetList list;
    if (CPage* p = PageNamed(page); p && p->Shape(id) == OVSheetControlShape::ScrollList) {
        list = std::make_shared<COVDialogListModel>(1, true);
        OVListRowTexts rows;
        for (std::string& title : titles)
            rows.push_back({std::move(title)});
        // Taken before the rows are moved into the list, since the vector's size cannot be relied
        // on afterwards.
        const size_t count = rows.size();
        list->SetRows(std::move(rows));
        COVIndexSet changeable;
        for (size_t row = 0; row < count && row < OVCheckListBits; ++row)
            if (!enabled || enabled->count(row))
                changeable.Add(int64_t(row));
        list->SetEnabledRows(std::move(changeable));
        // The header is the list's only column title.
        if (header)
            p->listTitles[id] = {std::move(*header)};
        else
            p->listTitles.erase(id);
        // The page and the binding share this one list: what is checked on the page is what
        // ValueOfBinding reads.
        p->lists[id] = list;
    }
    OVPropertyBinding& binding = Bind(OVBindingCheckList, {std::move(id)}, std::move(page),
                                      Getter(std::move(get)),
                                      Setter<uint64_t>(std::move(set)));
    binding.list = std::move(list);
    return binding;
}

// A display-only check list: the empty set makes every row unchangeable, and the setter drops what
// Take hands it, so storing the page has no effect.
OVPropertyBinding& COVSheetModel::ShowCheckList(std::string id, std::string page, std::vector<std::string> titles,
                                                std::optional<std::string> header, uint64_t checks)
{
    return BindCheckList(std::move(id), std::move(page), std::move(titles), std::move(header), std::set<size_t>(), [checks] { return checks; },
                         [](uint64_t) {});
}

void COVSheetModel::ShowList(std::string id, std::string page, std::vector<std::string> headers)
{
    CPage* p = PageNamed(page);
    if (!p || p->Shape(id) != OVSheetControlShape::ScrollList)
        return;
    // At least one column, so a list without headers can still hold rows.
    auto list = std::make_shared<COVDialogListModel>(std::max<size_t>(headers.size(), 1), false);
    p->lists[id] = list;
    p->listTitles[id] = std::move(headers);
    // Without getter or setter the binding moves no value. It marks the list as covered, so
    // FillPage leaves it enabled, and its list pointer exempts it from DimForChanges.
    OVPropertyBinding& binding = Bind(OVBindingNone, {std::move(id)}, std::move(page), nullptr, nullptr);
    binding.list = std::move(list);
}

// Makes no binding, so FillPage turns the pop-up off unless it is bound separately, for example
// with BindNone. A selection outside the titles becomes none.
void COVSheetModel::ShowPopUp(const std::string& id, const std::string& page, std::vector<std::string> titles, int64_t selected)
{
    CPage* p = PageNamed(page);
    if (!p || p->Shape(id) != OVSheetControlShape::PopUp)
        return;
    const int64_t count = int64_t(titles.size());
    p->popUpItems[id] = std::move(titles);
    p->controls.SetSelected(id, selected >= 0 && selected < count ? int32_t(selected) : -1);
}

// Runs from ControlClicked with the id of the clicked control. It has no value, so Take and
// ChangedCount pass over it.
OVPropertyBinding& COVSheetModel::BindAction(std::string id, std::string page, std::function<void(const std::string& id)> action)
{
    OVPropertyBinding& binding = Bind(OVBindingAction, {std::move(id)}, std::move(page), nullptr, nullptr);
    binding.action = std::move(action);
    return binding;
}

// Says that the control is handled elsewhere: FillPage then leaves it enabled, but in changes-only
// mode it is dimmed like an action.
OVPropertyBinding& COVSheetModel::BindNone(std::string id, std::string page)
{
    return Bind(OVBindingNone, {std::move(id)}, std::move(page), nullptr, nullptr);
}

// Null both when no such binding exists and when its list could not be attached to the control.
OVSheetList COVSheetModel::CheckListOf(std::string_view id, std::string_view page) const
{
    for (const OVPropertyBinding& binding : m_bindings)
        if (binding.kind == OVBindingCheckList && binding.page == page && std::ranges::count(binding.ids, id))
            return binding.list;
    return nullptr;
}

// The control must exist on the page; if several bindings name it, the one made first wins.
const OVPropertyBinding* COVSheetModel::BindingOfControl(std::string_view page, std::string_view id) const
{
    const CPage* p = PageNamed(page);
    if (!p || p->IndexOf(id) < 0)
        return nullptr;
    for (const OVPropertyBinding& binding : m_bindings)
        if (binding.page == page && std::ranges::count(binding.ids, id))
            return &binding;
    return nullptr;
}

// ---- filling and taking --------------------------------------------------------------------------

void COVSheetModel::Fill()
{
    // Goes over m_views and not m_pages, so registered sub-dialogs are filled too.
    for (auto& page : m_views)
        FillPage(page->name);
}

// Moves a setting into its control. A getter that is absent or gives the wrong kind leaves the
// control as it was.
void COVSheetModel::ShowValue(CPage& page, OVPropertyBinding& binding)
{
    COVDialogModel& controls = page.controls;
    const std::string& id = binding.ids.empty() ? std::string() : binding.ids.front();
    if (!binding.get && binding.kind != OVBindingRadios)
        return;
    switch (binding.kind) {
    case OVBindingCheck:
        if (const std::optional<bool> on = GotAs<bool>(binding))
            controls.SetCheck(id, *on ? 1 : 0);
        break;
    case OVBindingInt: {
        const std::optional<int64_t> got = GotAs<int64_t>(binding);
        if (!got)
            break;
        const int64_t value = *got;
        // The field shows the setting even outside the range: with 0 to 100, a setting of 150
        // shows as 150. It reads back as 100, and FillPage remembers that 100, so the difference
        // does not count as a change by the user.
        controls.SetText(id, std::to_string(value));
        page.invalid.erase(id);
        const int64_t at = page.IndexOf(id);
        // A slider shows the binding's range with the value inside it.
        if (COVControlValue* shown = controls.Value(id); shown && at >= 0 && page.shapes[size_t(at)] == OVSheetControlShape::Slider) {
            shown->rangeMin = binding.nMin;
            shown->rangeMax = binding.nMax;
            controls.SetText(id, std::to_string(std::clamp(value, binding.nMin, binding.nMax)));
        }
        // A stepper directly after the field in template order belongs to it and gets the value
        // held within the range.
        if (at >= 0 && size_t(at + 1) < page.shapes.size() && page.shapes[size_t(at + 1)] == OVSheetControlShape::Stepper)
            controls.SetText(controls.Ids()[size_t(at + 1)], std::to_string(std::clamp(value, binding.nMin, binding.nMax)));
        break;
    }
    case OVBindingText:
        if (const std::optional<std::string> text = GotAs<std::string>(binding))
            controls.SetText(id, *text);
        break;
    case OVBindingPopUp: {
        const std::optional<int64_t> got = GotAs<int64_t>(binding);
        if (!got)
            break;
        const int64_t value = *got;
        // Without values the setting is itself the row index, and one outside the items selects
        // nothing.
        if (binding.values.empty()) {
            const int64_t count = int64_t(PopUpItems(page.name, id).size());
            controls.SetSelected(id, value >= 0 && value < count ? int32_t(value) : -1);
        } else {
            // The tag's index among the items, separators counted.
            const std::vector<std::string>& items = PopUpItems(page.name, id);
            int32_t index = -1;
            // Here tag counts only real items while i counts all rows. With the titles Small,
            // separator, Large and the values 10, 20, a setting of 20 misses at row 0, skips row 1
            // and matches values[1] at row 2, so index is 2.
            for (size_t i = 0, tag = 0; i < items.size(); ++i) {
                if (items[i].empty())
                    continue;
                if (tag < binding.values.size() && binding.values[tag] == value) {
                    index = int32_t(i);
                    break;
                }
                ++tag;
            }
            controls.SetSelected(id, index);
        }
        break;
    }
    case OVBindingRadios: {
        const std::optional<int64_t> got = GotAs<int64_t>(binding);
        if (!got)
            break;
        const int64_t value = *got;
        // Every radio is set, not just the matching one, so a setting that fits none leaves the
        // whole group unchecked.
        for (size_t i = 0; i < binding.ids.size(); ++i)
            controls.SetCheck(binding.ids[i], i < binding.values.size() && binding.values[i] == value ? 1 : 0);
        break;
    }
    case OVBindingCheckList:
        if (const std::optional<uint64_t> got = GotAs<uint64_t>(binding); binding.list && got) {
            const uint64_t mask = *got;
            // Rows past the width of the mask stay unchecked; the loop limit also keeps the shift
            // below the number of bits.
            std::vector<int8_t> checks(size_t(binding.list->RowCount()), 0);
            for (size_t i = 0; i < checks.size() && i < OVCheckListBits; ++i)
                checks[i] = (mask >> i) & 1 ? 1 : 0;
            binding.list->SetChecks(std::move(checks));
        }
        break;
    default:
        break;
    }
}

// Shows the values of one page, remembers them as the base for later changes and turns off
// controls that nothing handles. Calling it again replaces both the shown values and that base.
void COVSheetModel::FillPage(const std::string& pageName)
{
    CPage* page = PageNamed(pageName);
    if (!page)
        return;
    std::vector<bool> covered(page->controls.Ids().size(), false);
    for (OVPropertyBinding& binding : m_bindings) {
        if (binding.page != pageName)
            continue;
        for (const std::string& id : binding.ids) {
            const int64_t at = page->IndexOf(id);
            if (at < 0)
                continue;
            covered[size_t(at)] = true;
            if (at > 0 && page->shapes[size_t(at - 1)] == OVSheetControlShape::Label)
                covered[size_t(at - 1)] = true;
            // The stepper after a bound control has no binding of its own; without this mark it
            // would be turned off below.
            if (size_t(at + 1) < covered.size() && page->shapes[size_t(at + 1)] == OVSheetControlShape::Stepper)
                covered[size_t(at + 1)] = true;
        }
        if (!binding.ids.empty() && page->IndexOf(binding.ids.front()) >= 0)
            ShowValue(*page, binding);
        // Read from the control and not from the getter, so clamping or a setting the control
        // cannot show does not look like a change by the user.
        binding.filled = ValueOfBinding(binding);
        DimForChanges(*page, binding);
    }
    const std::vector<std::string>& ids = page->controls.Ids();
    // A control without a binding would take input that goes nowhere, so it is disabled. Labels
    // and groups take no input, and the OK and Cancel buttons work without a binding.
    for (size_t i = 0; i < ids.size(); ++i)
        if (!covered[i] && ids[i] != "IDOK" && ids[i] != "IDCANCEL" && page->shapes[i] != OVSheetControlShape::Label &&
            page->shapes[i] != OVSheetControlShape::Group && page->shapes[i] != OVSheetControlShape::Other)
            page->controls.SetEnabled(ids[i], false);
    // Comes last, so the page is updated with its values in place and after the unbound controls
    // were disabled.
    UpdatePage(pageName);
}

// Reads the control back as a setting. No value means that there is nothing to store: the control
// is missing, mixed, unselected or holds no number. ApplyTo and ChangedCount both skip such a
// binding.
std::optional<OVSettingValue> COVSheetModel::ValueOfBinding(const OVPropertyBinding& binding) const
{
    const CPage* page = PageNamed(binding.page);
    if (!page || binding.ids.empty() || page->IndexOf(binding.ids.front()) < 0)
        return std::nullopt;
    const COVDialogModel& controls = page->controls;
    const std::string& id = binding.ids.front();
    switch (binding.kind) {
    case OVBindingCheck:
        // A negative state is the mixed one and must not be taken for unchecked.
        if (controls.Check(id) < 0)
            return std::nullopt;
        return OVSettingValue(controls.Check(id) > 0);
    case OVBindingInt: {
        const std::optional<int64_t> number = ParseWholeNumber(controls.Text(id));
        if (!number)
            return std::nullopt;
        return OVSettingValue(std::clamp(*number, binding.nMin, binding.nMax));
    }
    case OVBindingText:
        return OVSettingValue(controls.Text(id));
    case OVBindingPopUp: {
        const int32_t selected = controls.Selected(id);
        if (selected < 0)
            return std::nullopt;
        if (binding.values.empty())
            return OVSettingValue(int64_t(selected));
        const std::vector<std::string>& items = PopUpItems(binding.page, id);
        size_t tag = 0;
        // Turns the row into a position among the real items, the reverse of the search in
        // ShowValue: row 2 of Small, separator, Large counts one item before it and so picks
        // values[1].
        for (int32_t i = 0; i < selected && size_t(i) < items.size(); ++i)
            tag += items[size_t(i)].empty() ? 0 : 1;
        if (tag >= binding.values.size())
            return std::nullopt;
        return OVSettingValue(binding.values[tag]);
    }
    case OVBindingRadios:
        for (size_t i = 0; i < binding.ids.size(); ++i)
            if (controls.Check(binding.ids[i]) > 0)
                return i < binding.values.size() ? std::optional<OVSettingValue>(binding.values[i]) : std::nullopt;
        return std::nullopt;
    case OVBindingCheckList: {
        if (!binding.list)
            return std::nullopt;
        uint64_t mixed = 0;
        const uint64_t checked = MaskOfChecks(binding.list->Checks(), &mixed);
        if (mixed == 0)
            return OVSettingValue(checked);
        // Mixed rows travel separately from checked ones, so ApplyTo can keep each setting's own
        // bits for them.
        return OVSettingValue(COVMixedMask {checked, mixed});
    }
    default:
        return std::nullopt;
    }
}

// True only for text that is neither a number nor blank. An empty field gives no value either but
// is not called invalid, which matters because ShowMixedOfSettings empties fields on purpose.
bool COVSheetModel::FieldInvalid(std::string_view page, std::string_view id) const
{
    const CPage* p = PageNamed(page);
    if (!p || p->Shape(id) != OVSheetControlShape::Field)
        return false;
    for (const OVPropertyBinding& binding : m_bindings)
        if (binding.kind == OVBindingInt && binding.page == page && !binding.ids.empty() && binding.ids.front() == id) {
            const std::string text = p->controls.Text(id);
            return !ParseWholeNumber(text) && text.find_first_not_of(" \t") != std::string::npos;
        }
    return false;
}

// Hands a value to the setter; an absent value or setter leaves the setting alone.
void COVSheetModel::ApplyTo(const std::optional<OVSettingValue>& value, const OVPropertyBinding& binding)
{
    if (!value || !binding.set)
        return;
    switch (binding.kind) {
    case OVBindingCheck:
    case OVBindingInt:
    case OVBindingText:
    case OVBindingPopUp:
    case OVBindingRadios:
        binding.set(*value);
        break;
    case OVBindingCheckList:
        if (const auto* pair = std::get_if<COVMixedMask>(&*value)) {
            const uint64_t current = GotAs<uint64_t>(binding).value_or(0);
            // Mixed rows keep the setting's present bits and the others follow the check list.
            // With current 6, mixed 2 and checked 9 the result is (2 & 6) | (9 & ~2) = 11: bit 1
            // is kept, bits 0 and 3 are set and bit 2 is cleared.
            binding.set(OVSettingValue((pair->mixed & current) | (pair->checked & ~pair->mixed)));
        } else {
            binding.set(*value);
        }
        break;
    default:
        break;
    }
}

// Setters run in the order the bindings were made, so of two bindings to the same setting the
// later one prevails.
void COVSheetModel::TakePage(const std::string& page)
{
    for (const OVPropertyBinding& binding : m_bindings)
        if (binding.page == page)
            ApplyTo(ValueOfBinding(binding), binding);
}

bool COVSheetModel::Take()
{
    // In changes-only mode writing every control would also store values the user left alone, so
    // nothing is taken here; ApplyChanges does the storing.
    if (m_changesOnly)
        return true;
    for (const std::string& page : m_pages)
        TakePage(page);
    return true;
}

size_t COVSheetModel::ChangedCount() const
{
    size_t count = 0;
    for (const OVPropertyBinding& binding : m_bindings) {
        const std::optional<OVSettingValue> value = ValueOfBinding(binding);
        // An absent value is not a change, so a field left blank for differing settings does not
        // count. A value typed into it does, because the remembered value was absent.
        count += value && value != binding.filled ? 1 : 0;
    }
    return count;
}

void COVSheetModel::ControlClicked(const std::string& page, const std::string& id)
{
    CPage* p = PageNamed(page);
    if (!p || p->IndexOf(id) < 0)
        return;
    // The radios are brought up to date before the action runs and the page is updated, so both
    // work with the new choice.
    if (p->Shape(id) == OVSheetControlShape::Radio)
        OVDialogRadioClicked(p->controls, id);
    if (const OVPropertyBinding* binding = BindingOfControl(page, id); binding && binding->kind == OVBindingAction && binding->action)
        binding->action(id);
    ControlChanged(page, id);
}

void COVSheetModel::ControlChanged(const std::string& page, const std::string& id)
{
    if (const OVPropertyBinding* binding = BindingOfControl(page, id)) {
        // A copy, so the name does not depend on what UpdatePage does with the bindings.
        const std::string bound = binding->page;
        UpdatePage(bound);
        return;
    }
    // Without a binding only a listed page that has the control is updated; an unbound control on
    // a registered sub-dialog triggers nothing.
    for (const std::string& name : m_pages)
        if (name == page && PageNamed(name)->IndexOf(id) >= 0)
            UpdatePage(name);
}

// An empty page name stands for the search field. The search reads m_search, so SetSearchText must
// have been called first.
void COVSheetModel::ControlTextDidChange(const std::string& page, const std::string& id)
{
    if (page.empty()) {
        ShowSearch();
        return;
    }
    ControlChanged(page, id);
}

// ---- the search ----------------------------------------------------------------------------------

std::vector<std::string> COVSheetModel::TextsOf(const CPage& page, bool withLists) const
{
    // Without lists there is one text per control, empty where there is none, so texts[i] belongs
    // to the i-th id, as LabeledControls needs. With lists the cells are added in between and that
    // match is lost, which is fine for PageMatches.
    std::vector<std::string> texts;
    const std::vector<std::string>& ids = page.controls.Ids();
    for (size_t i = 0; i < ids.size(); ++i) {
        const COVControlValue* value = page.controls.Value(ids[i]);
        switch (page.shapes[i]) {
        case OVSheetControlShape::Button:
        case OVSheetControlShape::Check:
        case OVSheetControlShape::Radio:
        case OVSheetControlShape::Label:
        case OVSheetControlShape::Group:
            texts.push_back(value ? value->text : std::string());
            break;
        case OVSheetControlShape::PopUp: {
            const std::vector<std::string>& items = PopUpItems(page.name, ids[i]);
            const int32_t selected = value ? value->selected : -1;
            // Only the chosen title counts, so a search does not find the other choices of a
            // pop-up.
            texts.push_back(selected >= 0 && size_t(selected) < items.size() ? items[size_t(selected)] : std::string());
            break;
        }
        case OVSheetControlShape::ScrollList:
            if (withLists)
                if (const auto it = page.lists.find(ids[i]); it != page.lists.end())
                    for (int64_t row = 0; row < it->second->RowCount(); ++row)
                        for (size_t cell = 0; cell < it->second->Rows()->CellCount(row); ++cell)
                            texts.push_back(it->second->Rows()->Cell(row, cell));
            texts.emplace_back();
            break;
        // The contents of fields, text views and sliders stay out, so the search finds what a page
        // offers and not what was entered.
        default:
            texts.emplace_back();
            break;
        }
    }
    return texts;
}

// All words must occur within one text, in any order and also inside longer words. The words "tab"
// and "size" find "Tab size:", but not a page with one label "Tab" and another "Size". The words
// must already be folded.
bool COVSheetModel::PageMatches(const CPage& page, const std::vector<std::string>& words) const
{
    auto matches = [&words](const std::string& text) {
        if (text.empty())
            return false;
        const std::string folded = Folded(text);
        return std::ranges::all_of(words, [&folded](const std::string& word) { return folded.find(word) != std::string::npos; });
    };
    if (matches(CaptionOf(page.name)))
        return true;
    return std::ranges::any_of(TextsOf(page, true), matches);
}

void COVSheetModel::SetSearchText(std::string text)
{
    m_search = std::move(text);
}

void COVSheetModel::ShowSearch()
{
    const std::vector<std::string> words = SearchWords(m_search);
    // Blank text ends the search and brings back all visible pages. Hidden pages are not searched.
    if (words.empty()) {
        m_shown = m_visible;
    } else {
        m_shown.clear();
        for (const std::string& name : m_visible)
            if (PageMatches(*PageNamed(name), words))
                m_shown.push_back(name);
    }
    // If the current page dropped out, the first hit becomes current, and through SetCurrentPage
    // also the stored last page. Without a hit the current page stays and no row is selected.
    if (!m_shown.empty() && !std::ranges::count(m_shown, m_current))
        SetCurrentPage(m_shown.front());
    ReloadList();
}

// Not a mere query: it leaves the sheet showing this search and may change the current page.
std::vector<std::string> COVSheetModel::PagesFoundFor(std::string text)
{
    SetSearchText(std::move(text));
    ShowSearch();
    return m_shown;
}

// Lists every page of the sheet, hidden ones included, with each visible control that has a usable
// label.
std::vector<COVLabeledControl> COVSheetModel::LabeledControls() const
{
    std::vector<COVLabeledControl> found;
    for (const std::string& name : m_pages) {
        const CPage& page = *PageNamed(name);
        const std::vector<std::string> texts = TextsOf(page, false);
        const std::vector<std::string>& ids = page.controls.Ids();
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string label = TrimLabel(texts[i]);
            // Counts characters, not bytes, so a single non-ASCII letter is also too short to be a
            // label.
            if (g_utf8_strlen(label.c_str(), gssize(label.size())) > 1 && page.controls.Visible(ids[i]))
                found.push_back({CaptionOf(name), label, name, ids[i]});
        }
    }
    return found;
}

// Brings a control into view, even on a page that is hidden or filtered out. Registered
// sub-dialogs have no row in the list and are ignored.
void COVSheetModel::RevealControlPage(const std::string& id, const std::string& pageName)
{
    CPage* page = PageNamed(pageName);
    if (!page || !page->listed)
        return;
    SetCurrentPage(pageName);
    m_search.clear();
    // All pages are listed, in their original order and with the hidden ones, since the wanted
    // page may not be among the visible. m_visible is untouched, so the next ShowSearch brings the
    // usual list back.
    m_shown = m_pages;
    ReloadList();
    SetCurrentPage(pageName);
    // The window is told even when nothing takes the focus: the list and the search changed.
    m_focus = {pageName, std::string()};
    int64_t at = page->IndexOf(id);
    if (at >= 0) {
        // A label cannot take the focus; the control it describes is taken to be the next one in
        // template order.
        if (page->shapes[size_t(at)] == OVSheetControlShape::Label && size_t(at + 1) < page->shapes.size())
            ++at;
        const std::string& target = page->controls.Ids()[size_t(at)];
        const OVSheetControlShape shape = page->shapes[size_t(at)];
        const bool focusable = shape != OVSheetControlShape::Label && shape != OVSheetControlShape::Group && shape != OVSheetControlShape::Other;
        // A disabled or invisible control is not named, and then only the page part of m_focus is
        // set.
        if (focusable && page->controls.Enabled(target) && page->controls.Visible(target))
            m_focus.second = target;
    }
    Host().FocusChanged();
}

void COVSheetModel::ShowFindDialog()
{
    // FocusChanged passes no arguments, so m_focus has to be set before the host is told.
    m_focus = {};
    Host().FocusChanged();
}

void COVSheetModel::SearchAllOptions()
{
    const std::string text = m_search;
    // Nothing is asked, stored or closed for a window that cannot come.
    if (!Host().QuickLaunchAvailable())
        return;
    // The user is asked only when a value really changed. Yes stores and goes on if that succeeds,
    // No goes on without storing, and any other answer leaves the sheet open.
    if (ChangedCount() != 0) {
        std::string message = OVResourceString(1118);
        if (message.empty())
            message = "Save changes?";
        const size_t answer = Host().Ask(message, {OVLocalized("Yes"), OVLocalized("No"), OVLocalized("Cancel")});
        if (answer == 0) {
            if (!Take() || !Save())
                return;
        } else if (answer != 1) {
            return;
        }
    }
    ++m_closes;
    // The host is used again after Close, so neither it nor this sheet may be destroyed from
    // within that call.
    Host().Close();
    Host().ShowQuickLaunch(1, true, text);
}

// ---- changes only and mixed settings -------------------------------------------------------------

void COVSheetModel::DimForChanges(CPage& page, const OVPropertyBinding& binding)
{
    // Only actions and bindings without value or list are dimmed: whatever they do cannot be
    // compared with a remembered value and so cannot be stored as a change.
    if (binding.kind != OVBindingAction && !(binding.kind == OVBindingNone && !binding.list))
        return;
    if (binding.ids.empty())
        return;
    const std::string& first = binding.ids.front();
    // An exception can be given as a bare id, valid on every page, or as page/id for one page
    // only.
    if (m_actionsInChangesOnly.count(first) || m_actionsInChangesOnly.count(page.name + "/" + first))
        return;
    for (const std::string& id : binding.ids) {
        if (page.IndexOf(id) < 0)
            continue;
        const std::string key = page.name + "/" + id;
        if (m_changesOnly) {
            m_dimmedForChanges.insert(key);
            page.controls.SetEnabled(id, false);
        } else if (m_dimmedForChanges.erase(key)) {
            page.controls.SetEnabled(id, true);
        }
    }
}

// The remembered values are left as they are, so the same changes can be applied again, for
// example to one selected setting after another.
void COVSheetModel::ApplyChanges()
{
    for (const OVPropertyBinding& binding : m_bindings) {
        const std::optional<OVSettingValue> value = ValueOfBinding(binding);
        if (value && value != binding.filled)
            ApplyTo(value, binding);
    }
}

void COVSheetModel::FillPageWithChanges(const std::string& page)
{
    if (!m_changesOnly) {
        FillPage(page);
        return;
    }
    // FillPage would make the new values the base for comparison and they would no longer count as
    // changes. The old base is put back afterwards, so ApplyChanges still stores them.
    std::vector<std::pair<size_t, std::optional<OVSettingValue>>> kept;
    for (size_t i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i].page == page)
            kept.emplace_back(i, m_bindings[i].filled);
    FillPage(page);
    for (auto& [i, filled] : kept)
        m_bindings[i].filled = std::move(filled);
    Host().ValuesChanged(page);
}

// Compares several settings and marks each control on which they differ. select(item) must make
// the getters read that item; the last item is still selected on return. Controls that agree keep
// what they show, so the pages should be filled beforehand.
void COVSheetModel::ShowMixedOfSettings(size_t count, const std::function<void(size_t item)>& select)
{
    if (count < 2)
        return;
    struct CSeen {
        std::optional<OVSettingValue> first;
        bool marked = false;
        uint64_t mixedMask = 0;
    };
    // Runs parallel to m_bindings, so select must not add or remove bindings.
    std::vector<CSeen> seen(m_bindings.size());
    std::vector<size_t> markedOrder;
    auto read = [this](const OVPropertyBinding& binding) -> std::optional<OVSettingValue> {
        if (!binding.get || binding.kind == OVBindingAction || binding.kind == OVBindingNone || binding.ids.empty())
            return std::nullopt;
        const CPage* page = PageNamed(binding.page);
        if (!page || page->IndexOf(binding.ids.front()) < 0)
            return std::nullopt;
        return binding.get();
    };
    for (size_t item = 0; item < count; ++item) {
        select(item);
        for (size_t b = 0; b < m_bindings.size(); ++b) {
            const std::optional<OVSettingValue> value = read(m_bindings[b]);
            if (item == 0) {
                seen[b].first = value;
                continue;
            }
            if (!value)
                continue;
            bool differs = false;
            const uint64_t* mask = std::get_if<uint64_t>(&*value);
            const uint64_t* firstMask = seen[b].first ? std::get_if<uint64_t>(&*seen[b].first) : nullptr;
            if (m_bindings[b].kind == OVBindingCheckList && mask && firstMask) {
                // Bits that differ from the first item are collected over all items: masks 6, 3
                // and 6 give 5, then 0, so rows 0 and 2 end up mixed.
                const uint64_t bits = *mask ^ *firstMask;
                seen[b].mixedMask |= bits;
                differs = bits != 0;
            } else {
                // Also true when the first item gave no value and this one does.
                differs = value != seen[b].first;
            }
            if (differs && !seen[b].marked) {
                seen[b].marked = true;
                markedOrder.push_back(b);
            }
        }
    }
    for (size_t b : markedOrder) {
        OVPropertyBinding& binding = m_bindings[b];
        // Not null here: a binding is marked only after its getter gave a value, and read asks for
        // that only when the page and control exist.
        CPage* page = PageNamed(binding.page);
        COVDialogModel& controls = page->controls;
        const std::string& id = binding.ids.front();
        switch (binding.kind) {
        case OVBindingCheck:
            controls.SetCheck(id, -1);
            break;
        case OVBindingInt:
            // A slider has no blank state, so it keeps its present position.
            if (page->Shape(id) != OVSheetControlShape::Slider)
                controls.SetText(id, {});
            break;
        case OVBindingText:
            controls.SetText(id, {});
            break;
        case OVBindingPopUp:
            controls.SetSelected(id, -1);
            break;
        case OVBindingRadios:
            for (const std::string& radio : binding.ids)
                controls.SetCheck(radio, 0);
            break;
        case OVBindingCheckList:
            if (binding.list) {
                std::vector<int8_t> checks = binding.list->Checks();
                // Only the differing rows turn mixed; the others keep the state they already show.
                for (size_t i = 0; i < checks.size() && i < OVCheckListBits; ++i)
                    if ((seen[b].mixedMask >> i) & 1)
                        checks[i] = -1;
                binding.list->SetChecks(std::move(checks));
            }
            break;
        default:
            break;
        }
        // The blank or mixed state becomes the base, so a control the user leaves alone is not
        // stored over the differing settings.
        binding.filled = ValueOfBinding(binding);
    }
    // The empty page name is used because the marks can lie on several pages.
    Host().ValuesChanged({});
}
