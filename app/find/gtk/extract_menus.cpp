/*
 * Puts the Extract Options sheet on screen and turns plain buttons into split buttons whose arrow
 * opens a menu. The presenter handed to OVExtractOptions builds a sheet and leaves a weak pointer
 * to it, which the window and control getters read. On a split button a capture-phase gesture
 * stores the x of each primary press on the button itself; a "clicked" handler then asks
 * OVIsSplitArrowClick, and the stored press is dropped shortly after the release. The pop-up
 * functions build a menu and show it below a button, and item "99" of the find-all menu leads back
 * to the sheet.
 */
#include "app/find/gtk/extract_menus.h"

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/dialogs/model/list_menu_items.h"
#include "app/find/extract_options.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ov::gtk {

namespace {

constexpr const char* SplitKey = "ov-split-button";
constexpr const char* PressKey = "ov-split-press";

// ---- the sheet -----------------------------------------------------------------------------

class CExtractOptionsSheet final : public OVDialogController {
public:
    void SetUp(std::shared_ptr<OVExtractOptionsDialog> model)
    {
        // A control that is not a pop-up is passed over, so a template without one of these still
        // gives a usable sheet.
        if (GtkWidget* display = Control("IDC_OUTPUT_DISPLAY"); OV_IS_DIALOG_POP_UP(display))
            SetItems(OV_DIALOG_POP_UP(display), OVExtractOptions::OutputDisplayTitlesForGrep(model->Grep()));
        for (const char* id : {"IDC_COMBO_LINES_ABOVE", "IDC_COMBO_LINES_BELOW"})
            if (GtkWidget* lines = Control(id); OV_IS_DIALOG_POP_UP(lines))
                SetItems(OV_DIALOG_POP_UP(lines), OVExtractOptionsDialog::LineTitles());
        // The frequency part is hidden: Reset moves up and the sheet loses the height.
        if (const auto& cut = model->FrequencyCut(); cut && DialogView())
            if (GtkWidget* reset = Control("IDC_RESET")) {
                COVRect frame = FrameOf(DialogView(), reset);
                // With a heightLoss of 60, a Reset at y 200 goes to 140 and a base height of 300
                // shrinks to 240. Both take the same loss, so the gap between the button and the
                // bottom edge stays.
                frame.y -= cut->heightLoss;
                SetFrame(DialogView(), reset, frame);
                COVSize base = BaseSize(DialogView());
                base.height -= cut->heightLoss;
                SetBaseSize(DialogView(), base);
            }
        // This has to stay last: the pointer is moved away here, and everything above still reads
        // the model through it.
        BindModel(std::move(model));
    }
    // Every pop-up change runs the enabling, as a click does.
    void DialogCommand(const std::string& id, GtkWidget* sender) override
    {
        // The base class handles the command first, so the enabling below is worked out from the
        // state after the change.
        OVDialogController::DialogCommand(id, sender);
        UpdateControlsFromModel();
    }
};

// The sheet presented last. The pointer is weak, so it does not keep a sheet alive, and lock()
// gives null once the sheet is freed.
std::weak_ptr<OVDialogController>& Shown()
{
    static std::weak_ptr<OVDialogController> shown;
    return shown;
}

// ---- split buttons -------------------------------------------------------------------------

void OnSplitPressed(GtkGestureClick* gesture, gint, gdouble x, gdouble, gpointer)
{
    GtkWidget* button = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    // The x is relative to the button. It is stored as a pointer to a heap double, so a press at 0
    // still differs from no press. The button owns the double: a new press or a null in its place
    // frees the old one.
    g_object_set_data_full(G_OBJECT(button), PressKey, new double(x), [](gpointer p) { delete static_cast<double*>(p); });
}

// The press is forgotten once the click it made was handled: the button's own release, which
// sends "clicked", runs before the idle.
void OnSplitReleased(GtkGestureClick* gesture, gint, gdouble, gdouble, gpointer)
{
    GtkWidget* button = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    // The idle holds its own reference to the button, which may be destroyed before the idle runs;
    // g_object_unref gives it back afterwards.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        g_object_set_data(G_OBJECT(data), PressKey, nullptr);
        return G_SOURCE_REMOVE;
    }, g_object_ref(button), g_object_unref);
}

// A press that ends without a release (dragged off, grabbed away, cancelled) made no click: it
// is forgotten at once, so a later key activation stays a plain click.
void ForgetPress(GtkGestureClick* gesture)
{
    g_object_set_data(G_OBJECT(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture))), PressKey, nullptr);
}
// "stopped" and "cancel" pass different arguments, hence two handlers around one body.
void OnSplitStopped(GtkGestureClick* gesture, gpointer) { ForgetPress(gesture); }
void OnSplitCancelled(GtkGesture* gesture, GdkEventSequence*, gpointer) { ForgetPress(GTK_GESTURE_CLICK(gesture)); }

// An image child, or a box holding one, is an image of the button's own.
bool HasOwnImage(GtkWidget* child)
{
    if (!child)
        return false;
    if (GTK_IS_IMAGE(child))
        return true;
    if (!GTK_IS_BOX(child))
        return false;
    // Looks at direct children alone; an image nested deeper in the box does not count.
    for (GtkWidget* each = gtk_widget_get_first_child(child); each; each = gtk_widget_get_next_sibling(each))
        if (GTK_IS_IMAGE(each))
            return true;
    return false;
}

// ---- menus ---------------------------------------------------------------------------------

GtkPopover* PopUpBelow(OVMenu menu, GtkWidget* button)
{
    // The menu's top edge 2 points below the button.
    const GdkRectangle at{0, gtk_widget_get_height(button), 1, 2};
    return OVPopUpMenuAt(std::move(menu), button, at);
}

}  // namespace

void OVInstallExtractOptionsSheet()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // False tells the caller that no sheet came up: there is no window, or the template could not
    // be made. On those paths done is not called here.
    OVExtractOptions::SetPresenter([](void* window, std::shared_ptr<OVExtractOptionsDialog> dialog,
                                      std::function<void(bool)> done) {
        if (!window || !GTK_IS_WINDOW(window))
            return false;
        auto sheet = OVDialogController::Make<CExtractOptionsSheet>("IDD_EXTRACT_OPTIONS");
        if (!sheet)
            return false;
        sheet->SetUp(std::move(dialog));
        Shown() = sheet;
        sheet->BeginSheetForWindow(GTK_WINDOW(window), std::move(done));
        return true;
    });
}

GtkWindow* OVExtractOptionsWindow()
{
    const std::shared_ptr<OVDialogController> sheet = Shown().lock();
    // A closed sheet can live on while someone still holds it, so the weak pointer alone does not
    // prove that it is open.
    return sheet && sheet->Shown() ? sheet->Window() : nullptr;
}

GtkWidget* OVExtractOptionsControl(const char* id)
{
    const std::shared_ptr<OVDialogController> sheet = Shown().lock();
    return sheet && sheet->Shown() ? sheet->Control(id) : nullptr;
}

void OVMakeSplitButton(GtkButton* button)
{
    if (!button || g_object_get_data(G_OBJECT(button), SplitKey))
        return;
    GtkWidget* child = gtk_button_get_child(button);
    if (HasOwnImage(child))
        return;
    GtkWidget* arrow = gtk_image_new_from_icon_name("pan-down-symbolic");
    gtk_widget_set_halign(arrow, GTK_ALIGN_END);
    if (child && GTK_IS_BOX(child)) {
        // A box of the button's own (a title without an image) keeps what it holds; the arrow
        // comes after it.
        gtk_widget_set_hexpand(gtk_widget_get_first_child(child) ? gtk_widget_get_first_child(child) : child, TRUE);
        gtk_box_append(GTK_BOX(child), arrow);
    } else {
        // The title is the button's label, or the text of a label child of its own.
        const char* label = gtk_button_get_label(button);
        // gtk_label_get_label returns the text as written, underscores included, so a mnemonic
        // survives into the new label below.
        if (!label && child && GTK_IS_LABEL(child))
            label = gtk_label_get_label(GTK_LABEL(child));
        // A copy is needed: the text belongs to the old child, which gtk_button_set_child drops
        // further down.
        const std::string title = label ? label : "";
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        GtkWidget* text = gtk_label_new_with_mnemonic(title.c_str());
        gtk_widget_set_hexpand(text, TRUE);
        gtk_box_append(GTK_BOX(box), text);
        gtk_box_append(GTK_BOX(box), arrow);
        gtk_button_set_child(button, box);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    }
    g_object_set_data(G_OBJECT(button), SplitKey, GINT_TO_POINTER(1));
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
    // In the capture phase this gesture sees the press before the button's own one does, so the x
    // is already stored when "clicked" is sent.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(OnSplitPressed), nullptr);
    g_signal_connect(press, "released", G_CALLBACK(OnSplitReleased), nullptr);
    g_signal_connect(press, "stopped", G_CALLBACK(OnSplitStopped), nullptr);
    g_signal_connect(press, "cancel", G_CALLBACK(OnSplitCancelled), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(button), GTK_EVENT_CONTROLLER(press));
}

bool OVIsSplitArrowClick(GtkWidget* sender)
{
    if (!sender || !GTK_IS_BUTTON(sender))
        return false;
    const bool split = g_object_get_data(G_OBJECT(sender), SplitKey) != nullptr;
    const auto* press = static_cast<const double*>(g_object_get_data(G_OBJECT(sender), PressKey));
    // No stored press becomes nullopt, which is how a key activation reaches OVSplitArrowAt.
    return OVSplitArrowAt(split, press ? std::optional<double>(*press) : std::nullopt, gtk_widget_get_width(sender));
}

OVMenu OVReplaceExtractMenu()
{
    const auto destination = [](const std::string& id) { return id == "9" || id == "10" || id == "11"; };
    std::vector<COVListMenuItem> items = OVListMenuItemsNamed("IDR_REPLACE_ALL_POPUP", destination, std::nullopt);
    OVListMenuActions actions;
    for (COVListMenuItem& item : items) {
        if (item.separator)
            continue;
        // Both conditions must hold, so an item that the destination filter or the template
        // disabled cannot be enabled again here.
        item.enabled = item.enabled && OVReplaceExtractMenuEnabled(item.id);
        // The id is copied into the action, because items is gone by the time the user chooses.
        actions[item.id] = [id = item.id] { OVReplaceExtractMenuChoose(id); };
    }
    return OVListMenuOfItems(items, std::move(actions), OVReplaceExtractMenuChecked());
}

GtkPopover* OVPopUpReplaceExtractMenu(GtkWidget* button)
{
    return button ? PopUpBelow(OVReplaceExtractMenu(), button) : nullptr;
}

GtkPopover* OVPopUpExtractMenu(GtkWidget* button, bool grep)
{
    if (!button)
        return nullptr;
    // The button's window, held weakly: the sheet opens over it while it is there.
    GtkRoot* root = gtk_widget_get_root(button);
    // GLib tracks a GWeakRef by its address, so it sits on the heap and is shared by the copies of
    // the action instead of being copied itself. The deleter clears it before freeing the memory.
    std::shared_ptr<GWeakRef> window(new GWeakRef, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    });
    g_weak_ref_init(window.get(), root && GTK_IS_WINDOW(root) ? G_OBJECT(root) : nullptr);
    OVListMenuActions actions;
    actions["99"] = [window, grep] {
        // g_weak_ref_get returns a strong reference or null. The reference keeps the window alive
        // during the call and is released after it.
        GObject* target = G_OBJECT(g_weak_ref_get(window.get()));
        OVExtractOptions::BeginSheetForWindow(target, grep, {});
        if (target)
            g_object_unref(target);
    };
    return PopUpBelow(OVListMenuNamed("IDR_FIND_ALL_POPUP", std::move(actions), std::nullopt), button);
}

}  // namespace ov::gtk
