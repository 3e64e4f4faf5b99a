/*
 * Keeps a dialog's controls and their access keys, and decides what a pressed key does. The order
 * of the AddControl calls is the order that the id lookups and the key walk follow.
 * ActionOfAccessKey finds the control, asks the caller's state function about its present
 * condition, and leaves the choice of a focus target to FocusTargetOf. Control pointers are
 * compared and handed back but not dereferenced. The two pop-up functions at the end share no
 * state with the model.
 */
#include "app/dialogs/model/dialog_view_model.h"

#include <algorithm>

void COVDialogViewModel::AddControl(const void* control, std::string id)
{
    // Both vectors grow together, so index i means the same control in each; the lookups rely on
    // this.
    m_controls.push_back(control);
    m_ids.push_back(std::move(id));
}

const void* COVDialogViewModel::Control(std::string_view id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return m_controls[i];
    return nullptr;
}

std::string COVDialogViewModel::IdOfControl(const void* control) const
{
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i] == control)
            return m_ids[i];
    return {};
}

std::vector<const void*> COVDialogViewModel::ControlsWithIds(const std::vector<std::string>& ids) const
{
    std::vector<const void*> found;
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (std::find(ids.begin(), ids.end(), m_ids[i]) != ids.end())
            found.push_back(m_controls[i]);
    return found;
}

void COVDialogViewModel::SetAccessKeyAtOfControl(std::string key, int32_t position, const void* control)
{
    // Erasing first leaves at most one entry per control, so a new key replaces the old one.
    std::erase_if(m_keys, [control](const CKey& k) { return k.control == control; });
    if (!key.empty())
        m_keys.push_back({control, std::move(key), position});
}

std::string COVDialogViewModel::AccessKeyOfControl(const void* control) const
{
    for (const CKey& k : m_keys)
        if (k.control == control)
            return k.key;
    return {};
}

std::optional<int32_t> COVDialogViewModel::AccessKeyPositionOfControl(const void* control) const
{
    for (const CKey& k : m_keys)
        if (k.control == control)
            return k.position;
    return std::nullopt;
}

bool COVDialogViewModel::AccessKeysOn(bool inWindow, bool shown) const
{
    // Calling an empty std::function throws, so m_disabled is tested before it is asked.
    return !m_keys.empty() && !(m_disabled && m_disabled()) && inWindow && shown;
}

const void* COVDialogViewModel::FocusTargetOf(const void* control, const std::function<COVControlState(const void*)>& state) const
{
    const auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return nullptr;
    size_t start = size_t(it - m_controls.begin());
    // For a label in last place the loop below has nothing to visit and the result is null.
    if (state(control).isLabel)
        ++start;
    for (size_t i = start; i < m_controls.size(); ++i) {
        const COVControlState s = state(m_controls[i]);
        if (!s.hidden && s.enabled && s.acceptsFocus && !s.isStaticText)
            return m_controls[i];
    }
    return nullptr;
}

COVAccessKeyAction COVDialogViewModel::ActionOfAccessKey(std::string_view key,
                                                         const std::function<COVControlState(const void*)>& state) const
{
    for (const void* control : m_controls) {
        if (AccessKeyOfControl(control) != key)
            continue;
        const COVControlState s = state(control);
        // The walk goes on here, so a later control with the same key can still act.
        if (s.hidden || !s.enabled)
            continue;
        if (s.isButton)
            return {COVAccessKeyAction::Kind::Click, control};
        return {COVAccessKeyAction::Kind::Focus, FocusTargetOf(control, state)};
    }
    return {};
}

bool OVPopUpTitleCut(double titleWidth, double controlWidth)
{
    // In a control 100 wide, a title of 71 fits (101 against 101) and one of 72 is cut.
    return titleWidth + 30 > controlWidth + 1;
}

double OVPopUpFontSize(double baseSize, double controlWidth, bool hasItems, const std::function<double(double size)>& widthAt)
{
    if (baseSize <= 0 || controlWidth < 40 || !hasItems)
        return baseSize;
    // For base size 13, width 100 and title widths 80, 72 and 68, the answer is 11: only 68 + 30
    // stays within 101.
    for (const double size : {baseSize, baseSize - 1, baseSize - 2})
        if (!OVPopUpTitleCut(widthAt(size), controlWidth))
            return size;
    return baseSize;
}
