#pragma once
// The headless form of the dialog framework: a template dialog as values per control
// identifier with the hooks a feature dialog overrides, a host that drives it from a script of
// clicks and typed values, the step-by-step form of wizards, the sizes dialogs remember, and
// the access keys of alerts. The GTK controller binds the same model to real widgets, so a
// feature dialog is tested without a display.

#include "app/dialogs/model/dialog_template.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// A control's value and states: its text, its check state (1 on, 0 off, −1 mixed), its
/// selected index (−1 none), enabled and visible.
struct COVControlValue {
    OVControlKind kind = OVControlKind::Placeholder;
    std::string text;
    int8_t check = 0;
    int32_t selected = -1;
    bool enabled = true;
    bool visible = true;
    /// The "default" style word (Return clicks it).
    bool isDefault = false;
    /// The radio group the control belongs to (0: none).
    int32_t radioGroup = 0;
    /// A slider's range, its value being the text as a whole number; none (the control's own
    /// range) while rangeMin > rangeMax.
    int64_t rangeMin = 0;
    int64_t rangeMax = -1;
};

/// A template dialog without widgets. Subclasses override the hooks.
class COVDialogModel {
public:
    COVDialogModel() = default;
    /// The controls of a template: the values of their texts and styles, radio groups by the
    /// running-group rule (a radio with "group", or any other control, ends a group).
    explicit COVDialogModel(const OVDialogTemplate& dialog);
    virtual ~COVDialogModel() = default;
    COVDialogModel(const COVDialogModel&) = delete;
    COVDialogModel& operator=(const COVDialogModel&) = delete;

    /// Adds a control (the template's order); an empty identifier is kept but not found.
    void AddControl(std::string id, COVControlValue value);
    const std::string& TemplateName() const { return m_templateName; }
    /// The identifiers in template order.
    const std::vector<std::string>& Ids() const { return m_ids; }
    /// The value of a control; null for an unknown identifier.
    COVControlValue* Value(std::string_view id);
    const COVControlValue* Value(std::string_view id) const;
    std::string Text(std::string_view id) const;
    void SetText(std::string_view id, std::string text);
    int8_t Check(std::string_view id) const;
    void SetCheck(std::string_view id, int8_t check);
    int32_t Selected(std::string_view id) const;
    void SetSelected(std::string_view id, int32_t selected);
    bool Enabled(std::string_view id) const;
    void SetEnabled(std::string_view id, bool enabled);
    bool Visible(std::string_view id) const;
    void SetVisible(std::string_view id, bool visible);

    /// dialogCommand:sender: every click that is not OK, Cancel or a browse button.
    virtual void DialogCommand(const std::string& id) { (void)id; }
    /// dialogOK: whether the dialog may close with OK (the subclass validates and takes its
    /// values here).
    virtual bool DialogOK() { return true; }
    /// dialogCancel.
    virtual void DialogCancel() {}

    /// controlClicked: radio partners off first; "IDOK" finishes with true when DialogOK
    /// agrees; "IDCANCEL" calls DialogCancel and finishes with false; anything else goes to
    /// DialogCommand. Clicks after the dialog finished are ignored.
    void ControlClicked(const std::string& id);
    /// Return: clicks the enabled, visible default button (else "IDOK" when it is one).
    void PressReturn();
    /// Escape, and the title bar's close button: clicks the enabled, visible "IDCANCEL";
    /// without one the dialog finishes with false (closing never leaves a dialog unfinished).
    void PressEscape();
    /// finish: the outcome; the completion runs once.
    void Finish(bool ok);
    void SetCompletion(std::function<void(bool ok)> completion) { m_completion = std::move(completion); }
    bool Finished() const { return m_outcome.has_value(); }
    std::optional<bool> Outcome() const { return m_outcome; }

private:
    std::string m_templateName;
    std::vector<std::string> m_ids;
    std::vector<COVControlValue> m_values;
    std::function<void(bool)> m_completion;
    std::optional<bool> m_outcome;
};

/// OVDialogRadioClicked on a model: every other member of the control's radio group off, the
/// control on.
void OVDialogRadioClicked(COVDialogModel& model, std::string_view id);

/// One step of a script for COVHeadlessDialogHost.
struct COVHostStep {
    enum class Kind : uint8_t { Click, Type, SetCheck, Select, Return, Escape, Close };
    Kind kind = Kind::Click;
    std::string id;
    std::string text;
    int32_t value = 0;
};

/// Drives a model from a script as a user would: typed values, check states and selections go
/// into the model, clicks go through its routing; the script stops when the dialog finishes.
class COVHeadlessDialogHost {
public:
    explicit COVHeadlessDialogHost(COVDialogModel& model) : m_model(model) {}
    /// Runs the steps; the number run (steps after the dialog finished are not run).
    size_t Run(std::span<const COVHostStep> steps);
    static COVHostStep Click(std::string id) { return {COVHostStep::Kind::Click, std::move(id), {}, 0}; }
    static COVHostStep Type(std::string id, std::string text) { return {COVHostStep::Kind::Type, std::move(id), std::move(text), 0}; }
    static COVHostStep Check(std::string id, int8_t check) { return {COVHostStep::Kind::SetCheck, std::move(id), {}, check}; }
    static COVHostStep Select(std::string id, int32_t index) { return {COVHostStep::Kind::Select, std::move(id), {}, index}; }
    static COVHostStep Return() { return {COVHostStep::Kind::Return, {}, {}, 0}; }
    static COVHostStep Escape() { return {COVHostStep::Kind::Escape, {}, {}, 0}; }
    static COVHostStep Close() { return {COVHostStep::Kind::Close, {}, {}, 0}; }

private:
    COVDialogModel& m_model;
};

/// The step-by-step form: pages by name, Back, Next (Finish on the last page), Cancel, and the
/// hooks a wizard overrides.
class COVWizardModel {
public:
    explicit COVWizardModel(std::vector<std::string> pages) : m_pages(std::move(pages)) {}
    virtual ~COVWizardModel() = default;

    /// wizardCommand:sender:, wizardLeavePage:, wizardFinish, wizardHelpDialog:.
    virtual void WizardCommand(const std::string& id) { (void)id; }
    virtual bool WizardLeavePage(int32_t page) { (void)page; return true; }
    virtual bool WizardFinish() { return true; }
    virtual std::string WizardHelpDialog(const std::string& page) { return page; }

    const std::vector<std::string>& Pages() const { return m_pages; }
    int32_t Page() const { return m_page; }
    /// showPage: the index clamped to the pages.
    void ShowPage(int32_t page);
    bool BackEnabled() const { return m_page > 0; }
    /// Whether the Next button reads "Finish".
    bool NextIsFinish() const { return m_page + 1 >= int32_t(m_pages.size()); }
    /// back: the previous page, no hook.
    void Back() { ShowPage(m_page - 1); }
    /// goNext: leave the page if the hook agrees, then the next page, or finish on the last.
    bool GoNext();
    /// next:, cancel:.
    void Next() { GoNext(); }
    void Cancel() { Finish(false); }
    /// nextToFinish: GoNext until it finishes or the page no longer changes.
    bool NextToFinish();
    void Finish(bool ok);
    void SetCompletion(std::function<void(bool ok)> completion) { m_completion = std::move(completion); }
    std::optional<bool> Outcome() const { return m_outcome; }

private:
    std::vector<std::string> m_pages;
    int32_t m_page = 0;
    std::function<void(bool)> m_completion;
    std::optional<bool> m_outcome;
};

// ---- sizes dialogs remember ("OVDialogSizes": name → "{width, height}") ------------------------

/// A size as the text "{width, height}" (whole points).
std::string OVSizeText(COVSize size);
/// The size of such a text; nothing for any other text.
std::optional<COVSize> OVParseSizeText(std::string_view text);
/// The size a resizable dialog comes back at: the stored one when neither of its numbers is
/// below the base size (a dialog that resizes horizontally only keeps its base height), clamped
/// to the monitor's work area but never below the base size; nothing when none is stored or it
/// is smaller.
std::optional<COVSize> OVRestoredDialogSize(std::optional<COVSize> stored, COVSize base, bool horizontalOnly,
                                            std::optional<COVSize> workArea);
/// The "OVDialogSizes" JSON object text with name set to size (a new object when the text
/// is not one); the other entries are kept.
std::string OVDialogSizesWith(std::string_view sizesJson, std::string_view name, COVSize size);
/// The stored size of name in an "OVDialogSizes" JSON object text.
std::optional<COVSize> OVDialogSizeIn(std::string_view sizesJson, std::string_view name);

// ---- access keys of alerts -------------------------------------------------------------------

/// The access key of a button title: the character after the first single "&", in lower
/// case; 0 without one ("&&" is a literal ampersand; a "&" at the end gives none).
char32_t OVAccessKeyOf(std::string_view title);
/// The index of the first title whose key is key (lower-cased); nothing for 0 or no title.
std::optional<size_t> OVAccessKeyIndex(std::span<const std::string> titles, char32_t key);

/// The modifiers held with a key press in an alert.
struct COVKeyModifiers {
    bool control = false;
    bool alt = false;
    bool super = false;
};
/// Which button of an alert a key press clicks: the index of the title with that key, among
/// buttonCount buttons and then the suppression check box (when shown). Plain letters and Alt
/// with a letter act; Control or Super with it pass on; a plain letter passes on while an
/// editable field has the focus (it is typed there).
std::optional<size_t> OVAlertKeyChoice(std::span<const std::string> titles, size_t buttonCount, bool hasSuppression, char32_t key,
                                       COVKeyModifiers modifiers, bool editableFocused);
