/*
 * Keeps the state of dialogs and wizards without widgets, and holds the helpers for kept dialog
 * sizes and alert access keys. COVDialogModel turns a template into parallel lists of ids and
 * values; clicks, Return and Escape lead to ControlClicked or Finish, which records the outcome
 * and runs the completion at most once. COVHeadlessDialogHost plays a list of steps against such a
 * model, while COVWizardModel handles the page flow. The size helpers keep sizes as text in one
 * JSON object, and the access key helpers find the title that a typed key chooses.
 */
#include "app/dialogs/model/dialog_model.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Numbers the radio groups from 1, leaving 0 for controls outside any group. A radio button opens
// a new group when it has the group style or follows another kind of control: radio, radio, label,
// radio gives 1, 1, 0, 2.
COVDialogModel::COVDialogModel(const OVDialogTemplate& dialog) : m_templateName(dialog.Name())
{
    int32_t group = 0;
    bool inGroup = false;
    for (const COVControlSpec& spec : dialog.Controls()) {
        if (spec.Has(OVStyleGroup) || spec.kind != OVControlKind::Radio)
            inGroup = false;
        COVControlValue value;
        value.kind = spec.kind;
        value.text = spec.text;
        value.enabled = !spec.Has(OVStyleDisabled);
        value.visible = !spec.Has(OVStyleHidden) && spec.kind != OVControlKind::Placeholder;
        value.isDefault = spec.Has(OVStyleDefault);
        if (spec.kind == OVControlKind::Radio) {
            if (!inGroup)
                ++group, inGroup = true;
            value.radioGroup = group;
        }
        AddControl(spec.id, std::move(value));
    }
}

// Both lists must grow together, because Value uses a position in m_ids as the index into
// m_values.
void COVDialogModel::AddControl(std::string id, COVControlValue value)
{
    m_ids.push_back(std::move(id));
    m_values.push_back(std::move(value));
}

// An empty id finds nothing, so controls without an identifier cannot be reached here. Of several
// equal ids the first wins.
COVControlValue* COVDialogModel::Value(std::string_view id)
{
    if (id.empty())
        return nullptr;
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? nullptr : &m_values[size_t(it - m_ids.begin())];
}

const COVControlValue* COVDialogModel::Value(std::string_view id) const
{
    // The cast is sound because the other overload only searches and changes nothing.
    return const_cast<COVDialogModel*>(this)->Value(id);
}

// An unknown id is not an error for the getters and setters from here on: reading gives a default
// (empty text, check 0, selection -1, or false) and writing does nothing.
std::string COVDialogModel::Text(std::string_view id) const
{
    const COVControlValue* v = Value(id);
    return v ? v->text : std::string();
}

void COVDialogModel::SetText(std::string_view id, std::string text)
{
    if (COVControlValue* v = Value(id))
        v->text = std::move(text);
}

int8_t COVDialogModel::Check(std::string_view id) const
{
    const COVControlValue* v = Value(id);
    return v ? v->check : 0;
}

// Stores the value as it is and leaves radio partners alone; OVDialogRadioClicked is what clears
// them.
void COVDialogModel::SetCheck(std::string_view id, int8_t check)
{
    if (COVControlValue* v = Value(id))
        v->check = check;
}

int32_t COVDialogModel::Selected(std::string_view id) const
{
    const COVControlValue* v = Value(id);
    return v ? v->selected : -1;
}

void COVDialogModel::SetSelected(std::string_view id, int32_t selected)
{
    if (COVControlValue* v = Value(id))
        v->selected = selected;
}

bool COVDialogModel::Enabled(std::string_view id) const
{
    const COVControlValue* v = Value(id);
    return v && v->enabled;
}

void COVDialogModel::SetEnabled(std::string_view id, bool enabled)
{
    if (COVControlValue* v = Value(id))
        v->enabled = enabled;
}

bool COVDialogModel::Visible(std::string_view id) const
{
    const COVControlValue* v = Value(id);
    return v && v->visible;
}

void COVDialogModel::SetVisible(std::string_view id, bool visible)
{
    if (COVControlValue* v = Value(id))
        v->visible = visible;
}

void OVDialogRadioClicked(COVDialogModel& model, std::string_view id)
{
    COVControlValue* clicked = model.Value(id);
    // Without the test for group 0, a click on any other kind of control would clear the check of
    // every control outside a group.
    if (!clicked || !clicked->radioGroup)
        return;
    for (const std::string& other : model.Ids())
        if (COVControlValue* v = model.Value(other); v && v != clicked && v->radioGroup == clicked->radioGroup)
            v->check = 0;
    clicked->check = 1;
}

// Radio states change before the hooks run, so the hooks see the new choice. DialogOK can refuse
// and keep the dialog open, while DialogCancel has no say. Whether the control is enabled or
// visible is left to the callers, as PressReturn and the headless host do.
void COVDialogModel::ControlClicked(const std::string& id)
{
    if (Finished())
        return;
    OVDialogRadioClicked(*this, id);
    if (id == "IDOK") {
        if (DialogOK())
            Finish(true);
    } else if (id == "IDCANCEL") {
        DialogCancel();
        Finish(false);
    } else {
        DialogCommand(id);
    }
}

void COVDialogModel::PressReturn()
{
    // The first default control that is enabled and visible takes the key; IDOK is tried only when
    // there is none.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_values[i].isDefault && m_values[i].enabled && m_values[i].visible)
            return ControlClicked(m_ids[i]);
    // Enabled is false for an unknown id, so Value("IDOK") is dereferenced only when the control
    // exists.
    if (Enabled("IDOK") && Visible("IDOK") && Value("IDOK")->kind == OVControlKind::Button)
        ControlClicked("IDOK");
}

// Without a usable IDCANCEL the dialog still ends with false, but DialogCancel is not called.
void COVDialogModel::PressEscape()
{
    if (Enabled("IDCANCEL") && Visible("IDCANCEL"))
        return ControlClicked("IDCANCEL");
    if (!Finished())
        Finish(false);
}

void COVDialogModel::Finish(bool ok)
{
    if (Finished())
        return;
    // Recorded before the completion runs, so a completion can already read the result.
    m_outcome = ok;
    if (std::function<void(bool)> completion = std::exchange(m_completion, nullptr))
        completion(ok);
}

// Returns how many steps were taken, including those without effect such as a click on a disabled
// control. If the third of five steps finishes the dialog, the result is 3.
size_t COVHeadlessDialogHost::Run(std::span<const COVHostStep> steps)
{
    size_t run = 0;
    for (const COVHostStep& step : steps) {
        if (m_model.Finished())
            break;
        ++run;
        switch (step.kind) {
        case COVHostStep::Kind::Click:
            if (m_model.Enabled(step.id) && m_model.Visible(step.id)) {
                // A check box flips before the click is reported, so DialogCommand reads the new
                // value.
                if (COVControlValue* v = m_model.Value(step.id); v && v->kind == OVControlKind::Check)
                    v->check = v->check == 1 ? 0 : 1;  // a mixed box becomes checked
                m_model.ControlClicked(step.id);
            }
            break;
        case COVHostStep::Kind::Type:
            if (m_model.Enabled(step.id))
                m_model.SetText(step.id, step.text);
            break;
        // This step and Select write straight to the model: they ignore the enabled and visible
        // flags and trigger no command.
        case COVHostStep::Kind::SetCheck:
            m_model.SetCheck(step.id, int8_t(step.value));
            break;
        case COVHostStep::Kind::Select:
            m_model.SetSelected(step.id, step.value);
            break;
        case COVHostStep::Kind::Return:
            m_model.PressReturn();
            break;
        case COVHostStep::Kind::Escape:
        case COVHostStep::Kind::Close:
            m_model.PressEscape();
            break;
        }
    }
    return run;
}

void COVWizardModel::ShowPage(int32_t page)
{
    // The inner max keeps the upper bound at 0 when there are no pages; std::clamp is undefined
    // when its upper bound lies below the lower one.
    m_page = std::clamp<int32_t>(page, 0, std::max<int32_t>(0, int32_t(m_pages.size()) - 1));
}

// Once an outcome is set no hook is asked again. WizardLeavePage also runs on the last page, ahead
// of WizardFinish.
bool COVWizardModel::GoNext()
{
    if (m_outcome || !WizardLeavePage(m_page))
        return false;
    if (!NextIsFinish()) {
        ShowPage(m_page + 1);
        return false;
    }
    if (!WizardFinish())
        return false;
    Finish(true);
    return true;
}

bool COVWizardModel::NextToFinish()
{
    bool result = false;
    for (size_t i = 0; i <= m_pages.size(); ++i) {
        const int32_t before = m_page;
        result = GoNext();
        // An unchanged page means a hook refused, so another try would only ask the same question.
        if (result || m_page == before)
            break;
    }
    return result;
}

void COVWizardModel::Finish(bool ok)
{
    if (m_outcome)
        return;
    m_outcome = ok;
    if (std::function<void(bool)> completion = std::exchange(m_completion, nullptr))
        completion(ok);
}

// ---- sizes ------------------------------------------------------------------------------------

std::string OVSizeText(COVSize size)
{
    // Rounds to whole numbers: 400.6 × 300.2 becomes "{401, 300}".
    return "{" + std::to_string(std::lround(size.width)) + ", " + std::to_string(std::lround(size.height)) + "}";
}

std::optional<COVSize> OVParseSizeText(std::string_view text)
{
    // sscanf needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    double width = 0, height = 0;
    char close = 0;
    // All three conversions must succeed and the next character that is not blank must be the
    // closing brace; text after it is ignored. The finite check is needed because %lf also accepts
    // "inf" and "nan".
    if (std::sscanf(copy.c_str(), " {%lf ,%lf %c", &width, &height, &close) != 3 || close != '}' || !std::isfinite(width) ||
        !std::isfinite(height))
        return std::nullopt;
    return COVSize{width, height};
}

std::optional<COVSize> OVRestoredDialogSize(std::optional<COVSize> stored, COVSize base, bool horizontalOnly,
                                            std::optional<COVSize> workArea)
{
    // A stored size below the base in either direction is dropped as a whole, even when only the
    // width would be used.
    if (!stored || stored->width < base.width || stored->height < base.height)
        return std::nullopt;
    COVSize size = *stored;
    if (horizontalOnly)
        size.height = base.height;
    // The work area limits the size, but the base wins over it. With base 400 × 300, a stored 900
    // × 700 in an area of 800 × 600 gives 800 × 600; in an area 350 wide the width is 400.
    if (workArea) {
        size.width = std::max(base.width, std::min(size.width, workArea->width));
        size.height = std::max(base.height, std::min(size.height, workArea->height));
    }
    return size;
}

std::string OVDialogSizesWith(std::string_view sizesJson, std::string_view name, COVSize size)
{
    rapidjson::Document sizes;
    sizes.Parse(sizesJson.data(), sizesJson.size());
    // Unreadable text or a root that is not an object starts a new, empty object; otherwise the
    // entries of other dialogs are kept.
    if (sizes.HasParseError() || !sizes.IsObject())
        sizes.SetObject();
    const std::string text = OVSizeText(size);
    rapidjson::Value key(name.data(), rapidjson::SizeType(name.size()), sizes.GetAllocator());
    rapidjson::Value value(text.c_str(), rapidjson::SizeType(text.size()), sizes.GetAllocator());
    if (auto it = sizes.FindMember(key); it != sizes.MemberEnd())
        it->value = value;
    else
        sizes.AddMember(key, value, sizes.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    sizes.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<COVSize> OVDialogSizeIn(std::string_view sizesJson, std::string_view name)
{
    rapidjson::Document sizes;
    sizes.Parse(sizesJson.data(), sizesJson.size());
    if (sizes.HasParseError() || !sizes.IsObject())
        return std::nullopt;
    // StringRef copies nothing; the key only has to last for this lookup, during which name stays
    // valid.
    const auto it = sizes.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), rapidjson::SizeType(name.size()))));
    if (it == sizes.MemberEnd() || !it->value.IsString())
        return std::nullopt;
    return OVParseSizeText(std::string_view(it->value.GetString(), it->value.GetStringLength()));
}

// ---- alert access keys ---------------------------------------------------------------------------

char32_t OVAccessKeyOf(std::string_view title)
{
    for (size_t i = 0; i < title.size(); ++i) {
        if (title[i] != '&')
            continue;
        if (i + 1 >= title.size())
            return 0;
        // A doubled ampersand is a literal one and both characters are skipped: "Save && &Quit"
        // gives q.
        if (title[i + 1] == '&') {
            ++i;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(title.data() + i + 1, gssize(title.size() - i - 1));
        // The two values are GLib's marks for an invalid and for an incomplete UTF-8 sequence.
        if (c == gunichar(-1) || c == gunichar(-2))
            return 0;
        return char32_t(g_unichar_tolower(c));
    }
    return 0;
}

std::optional<size_t> OVAccessKeyIndex(std::span<const std::string> titles, char32_t key)
{
    // OVAccessKeyOf returns 0 for a title without a key, so a key of 0 would otherwise match such
    // a title.
    if (key == 0)
        return std::nullopt;
    key = char32_t(g_unichar_tolower(gunichar(key)));
    for (size_t i = 0; i < titles.size(); ++i)
        if (OVAccessKeyOf(titles[i]) == key)
            return i;
    return std::nullopt;
}

std::optional<size_t> OVAlertKeyChoice(std::span<const std::string> titles, size_t buttonCount, bool hasSuppression, char32_t key,
                                       COVKeyModifiers modifiers, bool editableFocused)
{
    if (modifiers.control || modifiers.super)
        return std::nullopt;
    // With a text field focused a plain letter is typing, so the choice then needs Alt; elsewhere
    // the bare letter is enough.
    if (!modifiers.alt && editableFocused)
        return std::nullopt;
    const std::optional<size_t> index = OVAccessKeyIndex(titles, key);
    if (!index)
        return std::nullopt;
    // The title after the buttons belongs to the suppression box. With two buttons, 0 and 1 are
    // the buttons and 2 counts only when hasSuppression is set.
    if (*index < buttonCount || (*index == buttonCount && hasSuppression))
        return index;
    return std::nullopt;
}
