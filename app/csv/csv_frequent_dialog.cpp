// The Extract Frequent dialog's rules (see csv_frequent_dialog.h).

#include "app/csv/csv_frequent_dialog.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/runtime/host/csv_modes.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

using namespace ov::csvparts;

namespace {

// Runs the rules of a dialog that counts frequent items, from the remembered choices to the
// results its runner reads. The constructor builds the controls, ReadStored fills them from the
// user defaults, and ShowHide greys what the current choices rule out. The strings to ignore live
// in m_aIgnore; m_list.rows is just a copy for drawing, so a change to them has to be followed by
// ShowList. DialogOK checks the fields, takes the results, and Store then writes those results
// rather than the controls.
constexpr const char* StoreKey = "OVExtractFrequent";
/// The string-table entry of the ignore list's title.
constexpr uint32_t IgnoreTitleEntry = 385;
constexpr uint64_t DefaultFlags = OVExtractFrequentDialog::MatchCase;
constexpr int64_t DefaultLines = 100;
constexpr int32_t TypeRadioGroup = 701;

// The position in this table is the item type that is stored and handed out. Reordering it would
// change the meaning of remembered types and break CellsType, IPv4Type and IPv6Type, which are
// positions too.
constexpr std::array<const char*, 7> TypeIds = {
    "IDC_WHOLE_LINES", "IDC_WORDS", "IDC_CELLS", "IDC_IPV4", "IDC_IPV6", "IDC_URI", "IDC_EMAIL",
};
constexpr int32_t IPv4Type = 3;
constexpr int32_t IPv6Type = 4;

constexpr CControl FrequentControls[] = {
    {"IDC_WHOLE_LINES", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_WORDS", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_CELLS", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_IPV4", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_IPV6", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_URI", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_EMAIL", OVControlKind::Radio, TypeRadioGroup},
    {"IDC_CASE", OVControlKind::Check},
    {"IDC_SEL_ONLY", OVControlKind::Check},
    {"IDC_OPEN_DOC", OVControlKind::Check},
    {"IDC_LINES", OVControlKind::Edit},
    {"IDC_COMBO_CSV", OVControlKind::Combo},
    {"IDC_LIST", OVControlKind::ListView},
    {"IDC_ADD", OVControlKind::Button},
    {"IDC_DELETE", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

// Reads an unsigned integer member; a missing key, a fraction or a string gives none, so the
// caller's default applies.
std::optional<uint64_t> Uint64Of(const rapidjson::Value& object, const char* key)
{
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd())
        return std::nullopt;
    if (found->value.IsUint64())
        return found->value.GetUint64();
    // Only negative integers get this far, and they keep their 64-bit pattern: -1 becomes a word
    // with every bit set.
    if (found->value.IsInt64())
        return uint64_t(found->value.GetInt64());
    return std::nullopt;
}

/// The line count of a field as strtoll reads it (64 bits: a count past 32 bits never wraps).
int64_t LineCountOf(const std::string& text)
{
    // Text without leading digits gives 0, which DialogOK refuses, while "12abc" gives 12. A
    // number too long for 64 bits stops at the largest value instead of wrapping.
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

OVExtractFrequentDialog::OVExtractFrequentDialog(const OVDialogTemplate* dialog, bool selected, int32_t csvIndex)
    : m_bSelected(selected), m_bCsv(csvIndex >= 0)
{
    CopyControls(dialog, *this);
    AddMissing(*this, FrequentControls);
    // The mode names have to be in place before ReadStored, which checks the remembered mode
    // against their number.
    for (const CSV& mode : g_SVArray)
        m_modes.push_back(U16ToUtf8(mode.m_szName));
    m_list.title = TitleOf(IgnoreTitleEntry, "Strings to ignore");
    m_list.multiple = true;
    m_list.editableColumn = 0;
    ReadStored(csvIndex);
    ShowList();
    ShowHide();
}

std::shared_ptr<OVExtractFrequentDialog> OVExtractFrequentDialog::Make(bool selected, int32_t csvIndex)
{
    return MakeFrom<OVExtractFrequentDialog>("IDD_EXTRACT_FREQUENT", selected, csvIndex);
}

const std::array<const char*, 7>& OVExtractFrequentDialog::TypeButtons()
{
    return TypeIds;
}

void OVExtractFrequentDialog::ReadStored(int32_t csvIndex)
{
    const rapidjson::Document stored = StoredDictionary(StoreKey);
    // The mask drops a remembered SelectionOnly bit, because that box follows the present
    // selection and not the last run.
    const uint64_t flags = Uint64Of(stored, "flags").value_or(DefaultFlags) & (MatchCase | OpenDocuments);
    int64_t type = StoredInt(stored, "type").value_or(0);
    // A type no button stands for, and cells outside a separated-values mode, tick whole lines.
    if (type < 0 || type >= int64_t(TypeIds.size()) || (type == CellsType && !m_bCsv))
        type = 0;
    for (size_t i = 0; i < TypeIds.size(); ++i)
        SetOn(*this, TypeIds[i], int64_t(i) == type);
    SetEnabled("IDC_CELLS", m_bCsv);
    SetOn(*this, "IDC_CASE", (flags & MatchCase) != 0);
    SetOn(*this, "IDC_OPEN_DOC", (flags & OpenDocuments) != 0);
    // The selection box starts ticked whenever there is a selection and the open documents are not
    // searched, whatever was chosen last time.
    SetOn(*this, "IDC_SEL_ONLY", !(flags & OpenDocuments) && m_bSelected);
    SetText("IDC_LINES", std::to_string(StoredInt(stored, "lines").value_or(DefaultLines)));
    // A separated-values document imposes its own mode; the remembered one counts only for other
    // documents. An index outside the table falls back to the first mode.
    int64_t index = m_bCsv ? csvIndex : StoredInt(stored, "csv").value_or(0);
    if (index < 0 || index >= int64_t(m_modes.size()))
        index = 0;
    // With no modes at all nothing is selected, and DialogOK then refuses to close.
    SetSelected("IDC_COMBO_CSV", m_modes.empty() ? -1 : int32_t(index));
    m_aIgnore.clear();
    if (const auto ignore = stored.FindMember("ignore"); ignore != stored.MemberEnd() && ignore->value.IsArray())
        for (const rapidjson::Value& entry : ignore->value.GetArray())
            if (entry.IsString())
                m_aIgnore.emplace_back(entry.GetString(), entry.GetStringLength());
}

std::vector<std::string> OVExtractFrequentDialog::PopUpItems(std::string_view id) const
{
    return id == "IDC_COMBO_CSV" ? m_modes : std::vector<std::string>{};
}

// Copies the strings into the drawn list, cuts the selection to the rows that exist and moves the
// generation on, which is how the view learns that it must set the rows again.
void OVExtractFrequentDialog::ShowList()
{
    m_list.rows = m_aIgnore;
    m_list.selection.Truncate(int64_t(m_list.rows.size()));
    ++m_list.generation;
}

// An edit can name a row that is gone, so the row is checked first. Unchanged text returns early
// and leaves the generation alone.
void OVExtractFrequentDialog::ListEdited(std::string_view id, int64_t row, const std::string& text)
{
    if (id != "IDC_LIST" || row < 0 || row >= int64_t(m_aIgnore.size()) || m_aIgnore[size_t(row)] == text)
        return;
    m_aIgnore[size_t(row)] = text;
    ShowList();
}

void OVExtractFrequentDialog::ShowHide()
{
    SetEnabled("IDC_SEL_ONLY", !On(*this, "IDC_OPEN_DOC") && m_bSelected);
    // Greying the case box for the two address types leaves its tick in place, so it is still
    // there when another type is chosen.
    SetEnabled("IDC_CASE", !On(*this, TypeIds[IPv4Type]) && !On(*this, TypeIds[IPv6Type]));
    SetEnabled("IDC_DELETE", !m_list.selection.Empty());
}

void OVExtractFrequentDialog::DialogCommand(const std::string& id)
{
    // With three strings present, the new empty one becomes row 3, is selected and is put forward
    // for editing.
    if (id == "IDC_ADD") {
        m_aIgnore.emplace_back();
        ShowList();
        const int64_t last = int64_t(m_aIgnore.size()) - 1;
        m_list.selection = COVIndexSet{last};
        m_list.editRequest = last;
    } else if (id == "IDC_DELETE") {
        const std::vector<int64_t> rows = m_list.selection.Indexes();
        // Rows are erased from the last to the first so that the remaining indexes stay right: for
        // rows 1 and 3, erasing 1 first would move old row 3 to 2.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            if (*r >= 0 && *r < int64_t(m_aIgnore.size()))
                m_aIgnore.erase(m_aIgnore.begin() + *r);
        m_list.selection.Clear();
        ShowList();
    }
    ShowHide();
}

bool OVExtractFrequentDialog::DialogOK()
{
    const int64_t lines = LineCountOf(Text("IDC_LINES"));
    const int32_t index = Selected("IDC_COMBO_CSV");
    if (lines <= 0 || index < 0 || index >= int32_t(m_modes.size())) {
        OVBeep(RefusedBeep);
        return false;
    }
    // A string the count cannot use ends the OK before anything is taken or stored.
    m_nulIgnored.reset();
    for (const std::string& text : m_aIgnore)
        if (const size_t nul = text.find('\0'); nul != std::string::npos) {
            // A string that begins with U+0000 gives a value that is present but empty, so a
            // caller must test whether there is a value, not whether the text is empty.
            m_nulIgnored = text.substr(0, nul);
            return true;
        }
    m_type = 0;
    for (size_t i = 0; i < TypeIds.size(); ++i)
        if (On(*this, TypeIds[i]))
            m_type = int32_t(i);
    // The case box counts while it is greyed (the address types have no case).
    m_flags = On(*this, "IDC_CASE") ? MatchCase : 0;
    // Open documents win over the selection, so the two flags are never set together.
    if (On(*this, "IDC_OPEN_DOC"))
        m_flags |= OpenDocuments;
    else if (m_bSelected && On(*this, "IDC_SEL_ONLY"))
        m_flags |= SelectionOnly;
    // The limit is applied in 64 bits before the cast: 3000000000 becomes 2147483647 instead of a
    // negative count.
    m_lines = int32_t(std::min<int64_t>(lines, INT32_MAX));
    m_csvMode = index + 1;
    m_ignore.clear();
    for (const std::string& text : m_aIgnore)
        if (!text.empty())
            m_ignore.push_back(text);
    Store();
    return true;
}

// Writes the keys that ReadStored looks up, so a key renamed here must be renamed there. The mode
// goes back to counting from 0: the third entry is 3 in m_csvMode and 2 in the store. Rows left
// empty are not in m_ignore and so do not come back.
void OVExtractFrequentDialog::Store() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("flags");
    writer.Uint64(m_flags);
    writer.Key("type");
    writer.Int(m_type);
    writer.Key("lines");
    writer.Int(m_lines);
    writer.Key("csv");
    writer.Int(m_csvMode - 1);
    writer.Key("ignore");
    writer.StartArray();
    for (const std::string& text : m_ignore)
        writer.String(text.data(), rapidjson::SizeType(text.size()));
    writer.EndArray();
    writer.EndObject();
    Defaults().SetJson(StoreKey, std::string_view(buffer.GetString(), buffer.GetSize()));
}
