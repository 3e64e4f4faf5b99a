#pragma once
// The toolkit-free state of a dialog view: its controls in template order with their
// identifiers, their Windows-style access keys, and which control a key acts on. The GTK view
// keeps one model; a control is the toolkit's object, compared by identity only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What the access-key walk needs to know of a control at the moment a key comes.
struct COVControlState {
    /// The control or one of its ancestors is hidden.
    bool hidden = false;
    /// Enabled (true for views that are not controls).
    bool enabled = true;
    /// It can take the keyboard focus (a scrolled list: its content).
    bool acceptsFocus = false;
    /// A button of any kind: push button, check box, radio button, link, pop-up list.
    bool isButton = false;
    /// A text field that is not editable: a label, which names the field after it.
    bool isLabel = false;
    /// A text field that is neither editable nor selectable.
    bool isStaticText = false;
};

/// What an access key does.
struct COVAccessKeyAction {
    enum class Kind : uint8_t {
        /// No control has the key, or it is hidden or disabled: the key passes on.
        None,
        /// Click the button.
        Click,
        /// Focus the control; a null control means nothing could take the focus (the key is
        /// still used).
        Focus
    };
    Kind kind = Kind::None;
    const void* control = nullptr;
};

class COVDialogViewModel {
public:
    /// addControl:id: appends a control and its identifier.
    void AddControl(const void* control, std::string id);
    /// controls: in the order they were added.
    const std::vector<const void*>& Controls() const { return m_controls; }
    /// control: the first control with that identifier; null when none has it.
    const void* Control(std::string_view id) const;
    /// idOfControl: the identifier of that very control; empty for a control not in the view.
    std::string IdOfControl(const void* control) const;
    /// hideControls: the controls whose identifier is one of ids, in order (the view hides them).
    std::vector<const void*> ControlsWithIds(const std::vector<std::string>& ids) const;

    /// setAccessKey:at:ofControl: the key (one lower-case character) and its position in the
    /// shown title (−1: none underlined) of a control; an empty key removes the control's.
    void SetAccessKeyAtOfControl(std::string key, int32_t position, const void* control);
    /// accessKeyOfControl: the key, or empty.
    std::string AccessKeyOfControl(const void* control) const;
    /// The position of the control's key in its shown title; nothing without a key.
    std::optional<int32_t> AccessKeyPositionOfControl(const void* control) const;
    /// accessKeysDisabled / setAccessKeysDisabled: a question that turns the keys off while it
    /// answers true (copied).
    void SetAccessKeysDisabled(std::function<bool()> disabled) { m_disabled = std::move(disabled); }
    /// accessKeysOn: some control has a key, the keys are not turned off, and the view is in a
    /// window and shown (the view answers the last two).
    bool AccessKeysOn(bool inWindow, bool shown) const;

    /// Which control the key (one lower-case character) acts on: the first control in order
    /// with that key that is shown and, being a control, enabled; a button is clicked; anything
    /// else takes the focus, or, for a label, the field after it: the first control from there
    /// on that is shown, enabled, accepts the focus and is not static text.
    COVAccessKeyAction ActionOfAccessKey(std::string_view key, const std::function<COVControlState(const void*)>& state) const;
    /// The control that the focus walk of ActionOfAccessKey picks for a control (itself, or
    /// for a label the field after it); null when none can take the focus.
    const void* FocusTargetOf(const void* control, const std::function<COVControlState(const void*)>& state) const;

private:
    struct CKey {
        const void* control;
        std::string key;
        int32_t position;
    };
    std::vector<const void*> m_controls;
    std::vector<std::string> m_ids;
    std::vector<CKey> m_keys;
    std::function<bool()> m_disabled;
};

/// The font size a pop-up list shows its titles in: the base size, or one or two points less,
/// whichever first lets the widest title fit (its width plus 30 points at most the control's
/// width plus 1); the base size when none does, when the control is narrower than 40 points or
/// has no items. widthAt gives the widest title's width at a font size.
double OVPopUpFontSize(double baseSize, double controlWidth, bool hasItems, const std::function<double(double size)>& widthAt);
/// Whether a title of titleWidth is cut off in a control controlWidth wide.
bool OVPopUpTitleCut(double titleWidth, double controlWidth);
