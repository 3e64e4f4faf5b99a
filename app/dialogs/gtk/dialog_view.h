#pragma once
// OvDialogView: the content of every template dialog, wizard page and property-sheet page. Its
// children stand at the frames of their template (y downwards, in points = logical pixels),
// placed by a layout manager of its own; while a resize layout is active they stand at the
// frames the resize rules give for the allocated size, and the view never takes less than its
// base size. It keeps the controls in template order with their identifiers, and their
// access keys: Alt shows the keyed letters underlined, Alt and a letter clicks a button or
// focuses a field (a label's key focuses the field after it).
//
// GTK's own mnemonics are not used for the keys: GTK swallows the key of an insensitive
// widget and cannot turn the keys off while a dialog asks them off, so the view handles Alt
// and the letter itself, by the rules of COVDialogViewModel.

#include "app/dialogs/model/dialog_view_model.h"
#include "app/dialogs/model/resize_layout.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_DIALOG_VIEW (ov_dialog_view_get_type())
G_DECLARE_FINAL_TYPE(OvDialogView, ov_dialog_view, OV, DIALOG_VIEW, GtkWidget)
G_END_DECLS

namespace ov::gtk {

/// An empty view of a base size, built from templateName.
OvDialogView* OVNewDialogView(COVSize base, std::string templateName);

/// addControl:id: a control at its frame; behind places it under every child already there
/// (group boxes and tab views).
void AddControl(OvDialogView* view, GtkWidget* control, std::string id, const COVRect& frame, bool behind = false);
/// control: the first control with the identifier, or null.
GtkWidget* Control(OvDialogView* view, std::string_view id);
/// idOfControl: the identifier of that very control, or empty.
std::string IdOfControl(OvDialogView* view, GtkWidget* control);
/// controls: in template order.
std::vector<GtkWidget*> Controls(OvDialogView* view);
/// hideControls: hides every control whose identifier is one of ids.
void HideControls(OvDialogView* view, const std::vector<std::string>& ids);
/// The frame a control stands at now, and a new one (the view lays out again).
COVRect FrameOf(OvDialogView* view, GtkWidget* control);
void SetFrame(OvDialogView* view, GtkWidget* control, const COVRect& frame);
/// The base size (the view's minimum size), and a new one (a dialog that grew to fit a text).
COVSize BaseSize(OvDialogView* view);
void SetBaseSize(OvDialogView* view, COVSize base);

/// setAccessKey:at:ofControl: / accessKeyOfControl: / accessKeysOn / setAccessKeysDisabled:.
void SetAccessKeyAtOfControl(OvDialogView* view, std::string key, int32_t position, GtkWidget* control);
std::string AccessKeyOfControl(OvDialogView* view, GtkWidget* control);
bool AccessKeysOn(OvDialogView* view);
void SetAccessKeysDisabled(OvDialogView* view, std::function<bool()> disabled);
/// handleAccessKeyEvent: Alt and key (one lower-case character): clicks or focuses by the
/// model's rules; whether the key was used.
bool HandleAccessKey(OvDialogView* view, std::string_view key);
/// underline: shows or hides the underlined keys.
void Underline(OvDialogView* view, bool shown);
bool Underlined(OvDialogView* view);
/// What the access-key walk needs to know of a control now (shown, enabled, a button, a label,
/// able to take the focus).
COVControlState ControlStateOf(const void* control);
/// The label widget that shows a control's text (a label, or the label inside a button or a
/// check button, also in a box beside an image or a drop-down arrow), or null.
GtkLabel* TextLabelOf(GtkWidget* control);

/// templateName / setResizeRules: / resizeRules / hasResizeLayout / resizesHorizontallyOnly.
const std::string& TemplateName(OvDialogView* view);
void SetResizeRules(OvDialogView* view, std::optional<std::vector<COVResizeRule>> rules);
std::optional<std::vector<COVResizeRule>> ResizeRulesOf(OvDialogView* view);
bool HasResizeLayout(OvDialogView* view);
bool ResizesHorizontallyOnly(OvDialogView* view);
/// resizeCategory / setResizeCategory:.
void SetResizeCategory(OvDialogView* view, uint64_t category);
uint64_t ResizeCategory(OvDialogView* view);
/// beginResizeLayout (at the view's current size, or the base size before it has one),
/// applyResizeLayout, endResizeLayout, resizeLayoutActive, resizeBaseSize.
void BeginResizeLayout(OvDialogView* view);
void ApplyResizeLayout(OvDialogView* view);
void EndResizeLayout(OvDialogView* view);
bool ResizeLayoutActive(OvDialogView* view);
COVSize ResizeBaseSize(OvDialogView* view);

}  // namespace ov::gtk
