/*
 * Fills and shows a single About window that is kept for the life of the process and hidden, not
 * destroyed, on closing. Each showing goes through Rebuild, which makes a fresh view from the
 * dialog template, puts the current facts into its controls and enlarges the layout when the
 * system text needs more room. Each text placed is also recorded in m_texts, which the tests read
 * back. Link buttons carry their address as object data, so a click goes from ControlClicked to
 * OpenLink, and from there to the test opener or the desktop.
 */
#include "app/shell/gtk/about_window.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/about/about_model.h"
#include "app/shell/gtk/desktop_open.h"
#include "app/shell/strings.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>

namespace ov::gtk {
namespace {

// The object-data key under which MakeLink stores a button's address and OpenLink finds it.
constexpr const char* kUrl = "ov-about-url";

std::string& DistributionText()
{
    static std::string text;
    return text;
}

std::function<void(const std::string&)>& LinkOpener()
{
    static std::function<void(const std::string&)> opener;
    return opener;
}

gboolean OnKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data)
{
    // Other keys are passed on. The three closing keys are stopped here, so a focused button does
    // not act on Return as well.
    if (keyval != GDK_KEY_Escape && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter)
        return FALSE;
    static_cast<OVAboutWindowController*>(data)->Close();
    return TRUE;
}

// The desktop opens a link of the window; a failure is told in the front document's status
// bar, else in a message.
void OpenAboutLink(GtkWidget* from, const std::string& url)
{
    // The callback keeps the document's number rather than a window pointer, so it holds no widget
    // that could go before the answer comes. 0 stands for no front window.
    GtkWindow* front = OVFrontDocumentWindow();
    const uint64_t document = front ? OVCurrentDocumentIn(front) : 0;
    OVOpenOnDesktop(from, url, [document](const std::string& reason) {
        OVTellInStatusOrMessage(document, OVLocalizedWith("The link could not be opened: %s", reason));
    });
}

}  // namespace

OVAboutWindowController& OVAboutWindowController::Shared()
{
    // Deliberately not deleted: the key handler and the view's click callback hold a plain pointer
    // to the controller.
    static OVAboutWindowController* shared = new OVAboutWindowController;
    return *shared;
}

OVAboutWindowController::OVAboutWindowController()
{
    m_window = GObjectPtr<GtkWidget>::Ref(GTK_WIDGET(OVNewModalWindow()));
    GtkWindow* window = Window();
    gtk_widget_set_name(m_window.Get(), "OVAbout");
    gtk_window_set_title(window, OVLocalized("About Orvane").c_str());
    gtk_window_set_default_size(window, 500, 560);
    gtk_window_set_resizable(window, FALSE);
    // Closing from the title bar hides the window, so the same object can be filled and shown
    // again.
    gtk_window_set_hide_on_close(window, TRUE);
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the window gets a key before its focused child does.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnKeyPressed), this);
    gtk_widget_add_controller(m_window.Get(), keys);
}

const std::string& OVAboutWindowController::Distribution()
{
    return DistributionText();
}

void OVAboutWindowController::SetDistribution(std::string text)
{
    DistributionText() = std::move(text);
}

std::string OVAboutWindowController::SystemDistribution()
{
    // These are the versions of the libraries loaded at run time, which can differ from the
    // headers the program was built with.
    const std::string gtkVersion = std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version())
                                 + "." + std::to_string(gtk_get_micro_version());
    const std::string glibVersion = std::to_string(glib_major_version) + "." + std::to_string(glib_minor_version) + "."
                                  + std::to_string(glib_micro_version);
    std::string backend;
    // Without a display the backend stays empty. With one, the type name is searched:
    // "GdkWaylandDisplay" gives "Wayland", and a type that matches none of the three is told by
    // its full name.
    if (GdkDisplay* display = gdk_display_get_default()) {
        const std::string type = G_OBJECT_TYPE_NAME(display);
        backend = type.find("X11") != std::string::npos       ? "X11"
                : type.find("Wayland") != std::string::npos   ? "Wayland"
                : type.find("Broadway") != std::string::npos  ? "Broadway"
                                                              : type;
    }
    return OVAboutDistribution(OVOsPrettyName(), gtkVersion, glibVersion, backend);
}

std::string OVAboutWindowController::HomeURL()
{
    const char* language = OVStringLanguage();
    return OVAboutHomeURL(language ? language : "");
}

void OVAboutWindowController::SetLinkOpenerForTests(std::function<void(const std::string&)> opener)
{
    LinkOpener() = std::move(opener);
}

void OVAboutWindowController::SetText(GtkWidget* control, const std::string& text)
{
    // Handles the two kinds of control a template text can become: a text view inside a scrolled
    // window, made read-only, or a label, made selectable.
    if (control && GTK_IS_SCROLLED_WINDOW(control)) {
        GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control));
        if (child && GTK_IS_TEXT_VIEW(child)) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(child)), text.c_str(), -1);
            gtk_text_view_set_editable(GTK_TEXT_VIEW(child), FALSE);
            gtk_widget_add_css_class(child, "caption");
        }
    } else if (control && GTK_IS_LABEL(control)) {
        gtk_label_set_text(GTK_LABEL(control), text.c_str());
        gtk_label_set_selectable(GTK_LABEL(control), TRUE);
    }
    // Recorded whatever the control turned out to be, so the tests see the text even when neither
    // branch applied.
    m_texts.push_back(text);
}

void OVAboutWindowController::MakeLink(GtkWidget* control, const std::string& title, const std::string& url)
{
    if (control && GTK_IS_BUTTON(control)) {
        // A label already inside the button is changed in place; gtk_button_set_label would put a
        // new child in its stead.
        if (GtkLabel* label = TextLabelOf(control))
            gtk_label_set_text(label, title.c_str());
        else
            gtk_button_set_label(GTK_BUTTON(control), title.c_str());
        gtk_widget_set_tooltip_text(control, url.empty() ? nullptr : url.c_str());
        // The button owns this copy of the address and frees it when it goes or when another is
        // set.
        g_object_set_data_full(G_OBJECT(control), kUrl, g_strdup(url.c_str()), g_free);
        // A link without an address cannot be followed: it shows so.
        gtk_widget_set_sensitive(control, !url.empty());
    }
    m_texts.push_back(title);
}

void OVAboutWindowController::Rebuild()
{
    // Without this the texts of each earlier Rebuild would stay in the list and come before the
    // new ones.
    m_texts.clear();
    // The window lets go of the old content's default and focus widgets before it goes.
    gtk_window_set_default_widget(Window(), nullptr);
    gtk_window_set_focus(Window(), nullptr);
    // The old view may be destroyed here, so m_view must not be used until it gets the new view
    // below.
    gtk_window_set_child(Window(), nullptr);
    // Without the template a bare 400 by 400 view takes its place. The null checks on each control
    // below let the rest of the method run on it.
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_ABOUTBOX");
    OvDialogView* view = dialog ? MakeViewWithTarget(*dialog, [this](const COVControlClick& click) {
                                      ControlClicked(click.id, click.control);
                                  })
                                : OVNewDialogView({400, 400}, "IDD_ABOUTBOX");
    m_view = view;
    const std::string caption = dialog ? dialog->Caption() : std::string();
    // A missing template and a template without a caption both lead to the default title.
    gtk_window_set_title(Window(), caption.empty() ? OVLocalized("About Orvane").c_str() : caption.c_str());

    if (GtkWidget* title = Control(view, "IDC_STATIC_TITLE")) {
        SetText(title, "Orvane");
        if (GTK_IS_LABEL(title)) {
            PangoAttrList* bold = pango_attr_list_new();
            // The list takes over the attribute, and the label takes its own reference to the
            // list, so only the local reference is released below.
            pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
            gtk_label_set_attributes(GTK_LABEL(title), bold);
            pango_attr_list_unref(bold);
        }
    } else {
        m_texts.push_back("Orvane");
    }
    const COVAboutFacts facts = OVAboutFacts();
    const std::string versionLine = OVAboutVersionLine(facts.versionText);
    if (GtkWidget* version = Control(view, "IDC_STATIC_VERSION"))
        SetText(version, versionLine);
    else
        m_texts.push_back(versionLine);
    // The first plain text "IDC_STATIC" gets the notice; later ones keep their template text.
    for (GtkWidget* control : Controls(view))
        if (IdOfControl(view, control) == "IDC_STATIC" && GTK_IS_LABEL(control)) {
            SetText(control, OVAboutCopyright(facts.buildYear));
            break;
        }
    const std::string home = HomeURL();
    if (GtkWidget* link = Control(view, "IDC_SYSLINK_URL")) {
        // The address is its own title. With no home page the link is made all the same, then
        // hidden.
        MakeLink(link, home, home);
        gtk_widget_set_visible(link, !home.empty());
    }
    std::map<std::string, std::string> versions = facts.runtimeVersions;
    // try_emplace adds a version only when the facts do not already hold one under that name.
    versions.try_emplace("gtk", std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version())
                                    + "." + std::to_string(gtk_get_micro_version()));
    versions.try_emplace("pango", pango_version_string());
    if (GtkWidget* credits = Control(view, "IDC_COPYRIGHT"))
        SetText(credits, OVAboutCreditsText(OVAboutCredits(versions)));
    if (GtkWidget* licences = Control(view, "IDC_THIRDPARTYLICENSES")) {
        const GtkLabel* label = TextLabelOf(licences);
        // The const_cast is needed only because GTK's getter takes a non-const label. A button
        // without a label falls to the default title below.
        std::string title = label ? gtk_label_get_text(const_cast<GtkLabel*>(label)) : "";
        title = OVDialogText(title.empty() ? OVLocalized("Third-party licenses") : title);
        MakeLink(licences, title, OVAboutLicencesURL());
    }
    if (GtkWidget* icon = Control(view, "IDC_STATIC_ICON")) {
        COVRect frame = FrameOf(view, icon);
        // The frame becomes a 40 by 40 square to match the pixel size of the image; its position
        // stays.
        frame.width = frame.height = 40;
        if (GTK_IS_IMAGE(icon))
            gtk_image_set_pixel_size(GTK_IMAGE(icon), 40);
        SetFrame(view, icon, frame);
    }
    // Takes the last GtkFrame in the view as the system-information box, so a second frame in the
    // template would change which one grows.
    GtkWidget* box = nullptr;
    for (GtkWidget* control : Controls(view))
        if (GTK_IS_FRAME(control))
            box = control;
    if (box) {
        const char* label = gtk_frame_get_label(GTK_FRAME(box));
        const std::string title = label && *label ? std::string(label) : OVLocalized("System information");
        gtk_frame_set_label(GTK_FRAME(box), title.c_str());
        m_texts.push_back(title);
    }
    GtkWidget* registry = Control(view, "IDC_STATIC_REGISTRY");
    if (registry) {
        SetText(registry, Distribution());
        if (GTK_IS_LABEL(registry)) {
            // Wrapping must be set before the measuring below, as it decides the height. Breaking
            // at characters lets a long word without spaces fit the width, and no ellipsis cuts
            // the text off.
            gtk_label_set_wrap(GTK_LABEL(registry), TRUE);
            gtk_label_set_wrap_mode(GTK_LABEL(registry), PANGO_WRAP_CHAR);
            gtk_label_set_ellipsize(GTK_LABEL(registry), PANGO_ELLIPSIZE_NONE);
        }
        // The field, the box and the window grow by what the text needs beyond the field.
        const COVRect field = FrameOf(view, registry);
        int minimum = 0, natural = 0;
        gtk_widget_measure(registry, GTK_ORIENTATION_VERTICAL, int(field.width), &minimum, &natural, nullptr, nullptr);
        // Only growth counts: a field of height 40 whose text needs 71.2 gives 72 - 40 = 32, and a
        // text that needs 30 gives 0.
        const double extra = std::max(0.0, std::ceil(double(natural)) - field.height);
        if (extra > 0) {
            // Taken before the loop, since the box's own frame changes inside it and the border
            // would move with it. With no box the field's bottom serves.
            const double below = box ? FrameOf(view, box).Bottom() : field.Bottom();
            for (GtkWidget* control : Controls(view)) {
                COVRect frame = FrameOf(view, control);
                // With an extra of 32 and a border at 300, the field and the box get 32 taller and
                // a button at 310 moves to 342. The 1 subtracted below lets a control that starts
                // at 299 count as below too.
                if (control == registry || control == box)
                    frame.height += extra;
                else if (frame.y >= below - 1)
                    frame.y += extra;  // what stands below the box moves down with it
                else
                    continue;
                SetFrame(view, control, frame);
            }
            // The view grows by the same amount, so the controls moved down still lie inside it.
            COVSize base = BaseSize(view);
            base.height += extra;
            SetBaseSize(view, base);
        }
    }
    // m_view is a plain pointer; the window's hold on its child is what keeps the view until the
    // next Rebuild.
    gtk_window_set_child(Window(), GTK_WIDGET(view));
}

void OVAboutWindowController::ShowAbout()
{
    // Rebuilding first lets a distribution text or language set since the last showing appear.
    Rebuild();
    OVShowWindowModal(Window(), OVModalParentWindow(), [this] { Close(); });
}

void OVAboutWindowController::Close()
{
    // A call while the window is hidden does nothing, so OK, a key and the modal callback may each
    // come here.
    if (gtk_widget_get_visible(m_window.Get()))
        OVCloseWindowModal(Window());
}

void OVAboutWindowController::OpenLink(GtkWidget* sender)
{
    const char* url = sender ? static_cast<const char*>(g_object_get_data(G_OBJECT(sender), kUrl)) : nullptr;
    if (!url || !*url)
        return;
    // With a test opener set, no link reaches the desktop.
    if (LinkOpener())
        LinkOpener()(url);
    else
        OpenAboutLink(GTK_WIDGET(Window()), url);
}

void OVAboutWindowController::ControlClicked(const std::string& id, GtkWidget* sender)
{
    // Clicks on other controls of the template are ignored.
    if (id == "IDOK")
        Close();
    else if (id == "IDC_SYSLINK_URL" || id == "IDC_THIRDPARTYLICENSES")
        OpenLink(sender);
}

std::vector<std::string> OVAboutWindowController::TextsForTests()
{
    // Fills the window without showing it.
    Rebuild();
    return m_texts;
}

}  // namespace ov::gtk
