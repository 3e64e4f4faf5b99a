/*
 * Builds and drives a single find window that shows one of four dialog pages: find, replace, batch
 * find and batch replace. The search text and flags live in OVFindBar; typing and clicks store the
 * page's boxes there through TakeFields and TakeOptions, and AppFindChanged writes the shared
 * state back into the pages. m_writing is raised around such writes, so that the signals they
 * cause are not taken for user input. Search commands go through Run, which stores the fields, may
 * ask a question, and then calls the command with the current document's id. Answers that arrive
 * later hold a weak pointer to the panel or look it up with IfMade.
 */
#include "app/find/gtk/find_panel.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/control_values.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/panel_resizer.h"
#include "app/dialogs/model/find_resize_rules.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_panel.h"
#include "app/find/find_advanced.h"
#include "app/find/find_errors.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/combo_entry.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/extract_menus.h"
#include "app/find/gtk/find_panel_batch.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/pending/stand_ins.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <utility>

namespace ov::gtk {

namespace {

// The order is fixed by the code below, which uses the index into m_pages directly: 1 and 3 are
// the pages with a replace box, 2 and 3 the batch pages. LayOut derives both facts from it as i %
// 2 == 1 and i >= 2.
constexpr const char* Templates[4] = {"IDD_FIND", "IDD_REPLACE", "IDD_BATCH_FIND", "IDD_BATCH_REPLACE"};
/// The controls the option rules read and write.
constexpr const char* OptionIds[] = {"IDC_CASE",  "IDC_ONLY_WORD", "IDC_AROUND",       "IDC_SEL_ONLY",
                                     "IDC_FUZZY", "IDC_NONE",      "IDC_REG_EXP",      "IDC_ESCAPE",
                                     "IDC_NUMBER_RANGE", "IDC_CLOSE_FINISHED", "IDC_COUNT", "IDC_INCREMENTAL",
                                     "IDC_OPEN_DOC", "IDC_ADVANCED", "IDC_FUZZY_OPTIONS"};
/// The most idles an incremental find waits for pending input (a source that is always
/// pending would hold it back for ever).
constexpr int MaxIncrementalWaits = 50;
// The status FindIncremental reports as no match; a negative status is an error there, and what
// remains counts as found.
constexpr int32_t NotFound = 1;

/// The one panel, never freed: the shared find state it listens to may be gone at exit.
std::shared_ptr<OVFindPanel>& Instance()
{
    // The shared_ptr itself lives on the heap. A plain static would be destroyed at exit and run
    // ~OVFindPanel, which calls into OVFindBar.
    static auto* panel = new std::shared_ptr<OVFindPanel>();
    return *panel;
}

/// The advanced sheet on screen and whether it belongs to another window.
std::shared_ptr<OVDialogController>& AdvancedShown()
{
    // Set while a sheet is up and empty otherwise. ShowAdvanced and ShowAdvancedForWindow both
    // test it, so a second sheet is refused even when the first hangs on another window. The
    // reference also keeps the controller alive until the answer.
    static std::shared_ptr<OVDialogController> shown;
    return shown;
}

// The resource string wins; the English text is used when the lookup gives an empty one.
std::string Entry(uint32_t number, std::string_view english)
{
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

// A null or non-editable widget gives an empty string, so callers can pass the result of a failed
// Control lookup.
std::u16string EntryText(GtkWidget* entry)
{
    return GTK_IS_EDITABLE(entry) ? Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(entry))) : std::u16string();
}

/// The label that shows a button's title: its own, or the first one inside (a split button).
GtkLabel* TitleOf(GtkWidget* button)
{
    if (GtkLabel* label = button ? TextLabelOf(button) : nullptr)
        return label;
    // Depth first, in sibling order: a label child is taken at once, another child is searched by
    // recursion. A null button skips the loop and ends in nullptr.
    for (GtkWidget* child = button ? gtk_widget_get_first_child(button) : nullptr; child; child = gtk_widget_get_next_sibling(child))
        if (GtkLabel* label = GTK_IS_LABEL(child) ? GTK_LABEL(child) : TitleOf(child))
            return label;
    return nullptr;
}

/// The advanced options sheet: the dialog model bound to its template's widgets.
class CAdvancedSheet : public OVDialogController {
public:
    // The model is copied into m_model first because BindModel receives it by move. The engine
    // list has its titles before the model is bound.
    void SetUp(std::shared_ptr<OVFindAdvancedDialog> model)
    {
        m_model = model;
        if (GtkWidget* engine = Control("IDC_COMBO_REGEX_ENGINE"); engine && OV_IS_DIALOG_POP_UP(engine))
            SetItems(OV_DIALOG_POP_UP(engine), OVFindAdvancedDialog::EngineTitles());
        BindModel(std::move(model));
    }
    // The base class handles the command first; then the controls are read again from the model,
    // so a change that affects other options shows at once.
    void DialogCommand(const std::string& id, GtkWidget* sender) override
    {
        OVDialogController::DialogCommand(id, sender);
        UpdateControlsFromModel();
    }
    OVFindAdvancedDialog& Model() const { return *m_model; }

private:
    std::shared_ptr<OVFindAdvancedDialog> m_model;
};

/// Opens the advanced sheet over parent; done(flags) after OK. False when it cannot be made.
bool BeginAdvanced(GtkWindow* parent, std::function<void(uint64_t flags)> done)
{
    // The model starts from the flags as they are now and is shared with the answer, so it
    // outlives this call. The flags reach the caller only on OK; any other answer leaves done
    // uncalled.
    const std::shared_ptr<OVFindAdvancedDialog> model = OVFindAdvancedDialog::Make(OVFindBar::FindFlags());
    auto sheet = model ? OVDialogController::Make<CAdvancedSheet>("IDD_FIND_ADVANCED") : nullptr;
    if (!sheet)
        return false;
    sheet->SetUp(model);
    // Registered before the sheet begins and cleared as the first step of the answer, so done()
    // already runs with no sheet registered.
    AdvancedShown() = sheet;
    sheet->BeginSheetForWindow(parent, [model, done = std::move(done)](bool ok) {
        AdvancedShown().reset();
        if (ok)
            done(model->Flags());
    });
    return true;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

OVFindPanel& OVFindPanel::Shared()
{
    std::shared_ptr<OVFindPanel>& panel = Instance();
    if (!panel) {
        // Stored in Instance() before Build runs: Build calls shared_from_this, which needs an
        // owning shared_ptr, and its callbacks find the panel through IfMade. Building inside the
        // constructor would have neither.
        panel.reset(new OVFindPanel());
        panel->Build();
    }
    return *panel;
}

// Null until Shared() has been called. Signal handlers use this rather than Shared() so that an
// event does not create the panel.
OVFindPanel* OVFindPanel::IfMade()
{
    return Instance().get();
}

OVFindPanel::~OVFindPanel()
{
    if (m_listener)
        OVFindBar::RemoveChangeListener(m_listener);
}

// Runs once, from Shared(). It makes the window, the four pages and the batch list, then listens
// to OVFindBar, and last puts page 0 into the window without presenting it; ShowPage does that.
void OVFindPanel::Build()
{
    m_window = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(m_window);
    // Closing hides the window and keeps the pages with their contents for the next ShowPage. The
    // handler below returns FALSE so that GTK goes on and does the hiding.
    gtk_window_set_hide_on_close(m_window, TRUE);
    g_signal_connect(m_window, "close-request", G_CALLBACK(+[](GtkWindow* window, gpointer) -> gboolean {
                         // It hides once this returns: the keys go back first.
                         OVGiveKeysToParent(window, OVCurrentDocumentWindow());
                         if (OVFindPanel* panel = OVFindPanel::IfMade())
                             panel->EraseAutoHighlight();
                         return FALSE;
                     }),
                     nullptr);
    // The flags and host settings that the option rules read can change while another window is
    // active, so the rules run again when the panel becomes active.
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
                         OVFindPanel* panel = OVFindPanel::IfMade();
                         if (panel && gtk_window_is_active(GTK_WINDOW(window)))
                             panel->ShowHide();
                     }),
                     nullptr);
    // Help: the Replace page's topic while the replace pages show, else the Find page's.
    OVHelpInstall(m_window, [] {
        const OVFindPanel* panel = OVFindPanel::IfMade();
        return std::string(panel && panel->m_bReplace ? "IDD_REPLACE" : "IDD_FIND");
    });
    // Escape closes the panel.
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) -> gboolean {
                         OVFindPanel* panel = OVFindPanel::IfMade();
                         // Escape with Control or Alt is passed on, while Shift does not matter.
                         // The controller is in the default bubble phase, so a focused widget that
                         // handles Escape itself gets the key first.
                         if (!panel || keyval != GDK_KEY_Escape || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)))
                             return FALSE;
                         panel->Close();
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_controller(GTK_WIDGET(m_window), keys);

    // Captions for a page whose template is not found or has none, in the order of Templates.
    const std::string defaults[4] = {OVLocalized("Find"), OVLocalized("Replace"), OVLocalized("Find"), OVLocalized("Replace")};
    for (int i = 0; i < 4; ++i) {
        CPage& page = m_pages[size_t(i)];
        const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(Templates[i]);
        double unitY = 2;
        if (dialog) {
            page.view = MakeViewWithTarget(*dialog, [](const COVControlClick& click) {
                if (OVFindPanel* panel = OVFindPanel::IfMade())
                    panel->ControlClicked(click.control, click.id);
            });
            unitY = dialog->UnitY();
            page.caption = dialog->Caption();
        } else {
            // Without a template the page still gets a view, so the steps below and the code that
            // walks m_pages have something to work on.
            page.view = OVNewDialogView({i < 2 ? 400.0 : 600.0, 200.0}, Templates[i]);
        }
        if (page.caption.empty())
            page.caption = defaults[i];
        g_object_ref_sink(page.view);
        SetAccessKeysDisabled(page.view, [] { return OVOptionBool("DisableShortcuts"); });
        for (const char* split : {"IDC_EXTRACT_ALL", "IDC_BATCH_EXTRACT", "IDC_ADD_BATCH"})
            if (GtkWidget* button = Control(page.view, split); GTK_IS_BUTTON(button))
                OVMakeSplitButton(GTK_BUTTON(button));
        // Filled in step with page.controls: LayOut later pairs the computed places with the
        // widgets by index alone, so both lists must keep the same order and length. A control
        // hidden in the template is recorded as hidden.
        std::vector<COVFindBoxPlace> places;
        for (GtkWidget* control : Controls(page.view)) {
            page.controls.push_back(control);
            places.push_back({IdOfControl(page.view, control), FrameOf(page.view, control), !gtk_widget_get_visible(control)});
        }
        page.boxes = std::make_unique<::OVFindBoxes>(std::move(places), BaseSize(page.view), unitY, "IDC_FIND_DOWN");
        page.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // The panel keeps its own reference to the content, and above to the view. The window
        // holds one page at a time, and taking a page out drops the window's reference, which
        // would otherwise destroy it.
        g_object_ref_sink(page.content);
        gtk_box_append(GTK_BOX(page.content), GTK_WIDGET(page.view));
        SetUpBoxes(page);
        // setUpView: the stored options.
        for (const char* id : {"IDC_CLOSE_FINISHED", "IDC_COUNT", "IDC_INCREMENTAL", "IDC_OPEN_DOC"})
            if (GtkWidget* box = Control(page.view, id); GTK_IS_CHECK_BUTTON(box)) {
                // Raised so that ControlClicked ignores a click report caused by setting the box;
                // otherwise loading a stored option could count as the user changing it. An option
                // that was never stored counts as off.
                ++m_writing;
                gtk_check_button_set_active(GTK_CHECK_BUTTON(box),
                                            OVUserDefaults::Standard().Bool(DefaultOfOption(id)).value_or(false));
                --m_writing;
            }
    }
    // The list gets a weak pointer to its owner, since the panel holds the list; a strong one
    // would make the two keep each other alive.
    m_batchList = OVBatchList::InitWithFindViewReplaceViewOwner(m_pages[2].view, m_pages[3].view,
                                                                std::weak_ptr<OVBatchListOwner>(shared_from_this()));
    m_batchHost = std::make_unique<COVFindPanelBatchHost>(*this);
    m_batch = std::make_unique<OVFindPanelBatch>(*m_batchHost);
    m_batchList->SetShowsCount(OVFindBar::CountMatches());
    // A change made by the panel itself arrives with m_writing raised and is dropped here; such
    // code calls AppFindChanged(false) on its own where a refresh is needed. The true marks a
    // change from outside, which SwitchesToMultiline takes into account.
    m_listener = OVFindBar::AddChangeListener([] {
        if (OVFindPanel* panel = OVFindPanel::IfMade(); panel && !panel->m_writing)
            panel->AppFindChanged(true);
    });
    // Read before LayOut, which places the controls for this mode.
    m_bMultiline = OVUserDefaults::Standard().Bool("OVFindMultiline").value_or(false);
    // The label as the template has it, kept before any rule changes it. ShowHide passes it to the
    // rules, so a new title starts from this text and not from an already altered one.
    if (GtkWidget* advanced = Control(m_pages[0].view, "IDC_ADVANCED"))
        if (GtkLabel* label = TextLabelOf(advanced))
            m_sAdvancedTitle = gtk_label_get_text(label);
    // The growth the user gave the panel, kept for every page.
    m_resizer = OVPanelResizer::InitWithWindowKey(m_window, "OVFindPanelGrowth");
    // Needs the resizer and m_bMultiline, both set above, because it also hands the resizer each
    // page's base size and rules. ShowContent and SizeWindowToContent come after it and use them.
    LayOut();
    AppFindChanged(false);
    gtk_window_set_child(m_window, m_pages[0].content);
    m_resizer->ShowContent(m_pages[0].content);
    m_resizer->SizeWindowToContent(m_pages[0].content);
    gtk_window_set_title(m_window, m_pages[0].caption.c_str());
    ApplyEditorFont();
}

// Keeps the panel above the document window in use. A null window, the panel itself and a window
// without a current document are ignored, so the last parent stays while the panel or another kind
// of window is active. A parent that is already set is not set again.
void OVFindPanel::Follow(GtkWindow* active)
{
    if (active && active != m_window && OVCurrentDocumentIn(active) && gtk_window_get_transient_for(m_window) != active)
        gtk_window_set_transient_for(m_window, active);
}

// Connects the signals of one page's find and replace boxes, in both the one-line and the
// multi-line form. Called once per page; a second call would connect the handlers twice.
void OVFindPanel::SetUpBoxes(CPage& page)
{
    for (const bool replace : {false, true}) {
        GtkWidget* entry = Control(page.view, replace ? "IDC_REPLACE" : "IDC_FIND");
        if (GTK_IS_ENTRY(entry)) {
            // The list shows the history as it is when it opens (this runs before the list's
            // own handler, connected below).
            g_signal_connect(entry, "icon-press", G_CALLBACK(+[](GtkEntry* self, GtkEntryIconPosition, gpointer data) {
                                 // The user data is the replace flag itself: non-null means the
                                 // replace history.
                                 std::vector<std::string> items;
                                 for (const std::u16string& s : data ? OVFindBar::RecentReplaceStrings() : OVFindBar::RecentFindStrings())
                                     items.push_back(U16ToUtf8(s));
                                 OVSetComboEntryItems(GTK_WIDGET(self), std::move(items));
                             }),
                             GINT_TO_POINTER(replace));
            OVMakeComboEntry(entry, {}, [entry, replace](size_t index) {
                const std::vector<std::u16string> history =
                    replace ? OVFindBar::RecentReplaceStrings() : OVFindBar::RecentFindStrings();
                // The history is read again at the moment of choosing, and an index beyond its end
                // clears the box instead of reading past it.
                gtk_editable_set_text(GTK_EDITABLE(entry), index < history.size() ? U16ToUtf8(history[index]).c_str() : "");
                // A find choice is finished in an idle, after the list's handler has returned.
                // TakeFields comes first so that SetReplaceFromFind works from the string just
                // chosen. The panel is looked up again because the idle carries no reference to
                // it.
                if (!replace)
                    g_idle_add(+[](gpointer) -> gboolean {
                        if (OVFindPanel* panel = OVFindPanel::IfMade()) {
                            panel->TakeFields();
                            if (panel->m_bReplace)
                                OVFindBar::SetReplaceFromFind();
                        }
                        return G_SOURCE_REMOVE;
                    },
                               nullptr);
            });
            g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* self, gpointer) {
                                 if (OVFindPanel* panel = OVFindPanel::IfMade())
                                     panel->TextChanged(GTK_WIDGET(self));
                             }),
                             nullptr);
        }
        if (GtkTextView* text = MultiText(page, replace)) {
            // The buffer's signal passes the buffer, but TextChanged compares its argument with
            // FindBox(), which is the view. The view is therefore kept on the buffer under this
            // key.
            g_object_set_data(G_OBJECT(gtk_text_view_get_buffer(text)), "ov-find-box", text);
            g_signal_connect(gtk_text_view_get_buffer(text), "changed", G_CALLBACK(+[](GtkTextBuffer* buffer, gpointer) {
                                 if (OVFindPanel* panel = OVFindPanel::IfMade())
                                     panel->TextChanged(GTK_WIDGET(g_object_get_data(G_OBJECT(buffer), "ov-find-box")));
                             }),
                             nullptr);
        }
    }
}

// Places the controls of all four pages for the present m_bMultiline, so changing page later needs
// no new layout. The resizer's running layouts are ended first, before frames and base sizes
// change under them.
void OVFindPanel::LayOut()
{
    if (m_resizer)
        m_resizer->EndLayouts();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPage& page = m_pages[i];
        page.boxes->SetMultiline(m_bMultiline);
        COVSize size;
        const std::vector<COVFindBoxPlace> places = page.boxes->LayOut(&size);
        // This i counts controls and hides the page index of the outer loop; the resizer call
        // below is outside it and means the page again.
        for (size_t i = 0; i < places.size() && i < page.controls.size(); ++i) {
            SetFrame(page.view, page.controls[i], places[i].frame);
            gtk_widget_set_visible(page.controls[i], !places[i].hidden);
        }
        SetBaseSize(page.view, size);
        gtk_widget_set_size_request(GTK_WIDGET(page.view), int(size.width), int(size.height));
        if (m_resizer) {
            // The one-line Find and Replace pages grow only in width; the multi-line ones and
            // the batch pages (their list) in height too.
            const bool batch = i >= 2;
            // For one-line boxes, pages 0 and 1 pass 2 and no vertical growth, pages 2 and 3 pass
            // 1 with vertical growth. With multi-line boxes all four pass 2 with vertical growth.
            // The replace argument is i % 2 == 1, so page 3 counts as both replace and batch.
            m_resizer->SetBaseOfContentViewRulesCategoryVertical(page.content, page.view,
                                                                 OVFindResizeRules(false, i % 2 == 1, batch),
                                                                 batch && !m_bMultiline ? 1 : 2, batch || m_bMultiline);
        }
    }
}

// ---- boxes --------------------------------------------------------------------------------

GtkTextView* OVFindPanel::MultiText(const CPage& page, bool replace) const
{
    // Finds the multi-line view whether or not that mode is on, which lets SetBoxText and
    // ApplyEditorFont keep it up to date while it is hidden. Null when the page has no such
    // scrolled window.
    GtkWidget* scroll = Control(page.view, replace ? "IDC_FIND_MULTI_R" : "IDC_FIND_MULTI");
    return GTK_IS_SCROLLED_WINDOW(scroll) ? OVTextViewOf(scroll) : nullptr;
}

// The widget in use for the page's mode. A page in multi-line mode that lacks the multi-line view
// falls back to the one-line box, so the result is null only when that is missing too.
GtkWidget* OVFindPanel::Box(const CPage& page, bool replace) const
{
    if (page.boxes->Multiline())
        if (GtkTextView* text = MultiText(page, replace))
            return GTK_WIDGET(text);
    return Control(page.view, replace ? "IDC_REPLACE" : "IDC_FIND");
}

std::u16string OVFindPanel::BoxText(const CPage& page, bool replace) const
{
    // Pages without a replace box read as empty text, so callers need not check which page they
    // ask.
    if (replace && !page.boxes->HasReplace())
        return {};
    if (page.boxes->Multiline()) {
        GtkTextView* text = MultiText(page, replace);
        return text ? Utf8ToU16(OVTextOfTextView(text)) : std::u16string();
    }
    return EntryText(Control(page.view, replace ? "IDC_REPLACE" : "IDC_FIND"));
}

// Writes the one-line and the multi-line box together, whatever the mode, so that switching modes
// finds the same text in both. On a page without a replace box a replace text is dropped.
void OVFindPanel::SetBoxText(CPage& page, bool replace, const std::u16string& text)
{
    if (replace && !page.boxes->HasReplace())
        return;
    ++m_writing;
    const std::string utf8 = U16ToUtf8(text);
    GtkWidget* entry = Control(page.view, replace ? "IDC_REPLACE" : "IDC_FIND");
    // Equal text is left alone: setting it again would lose the cursor and selection for no
    // change. The multi-line view below is treated the same way.
    if (GTK_IS_EDITABLE(entry) && utf8 != gtk_editable_get_text(GTK_EDITABLE(entry)))
        gtk_editable_set_text(GTK_EDITABLE(entry), utf8.c_str());
    if (GtkTextView* view = MultiText(page, replace); view && OVTextOfTextView(view) != utf8)
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), utf8.c_str(), -1);
    --m_writing;
}

// True when the keyboard focus of the window is in the box. The ancestor test is needed because
// the focus of a GtkEntry sits on a text widget inside it. A page that is not in the window has no
// root and so counts as not being edited, which means AppFindChanged always refreshes it.
bool OVFindPanel::IsEditing(const CPage& page, bool replace) const
{
    GtkWidget* box = Box(page, replace);
    if (!box || !gtk_widget_get_root(box))
        return false;
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(box));
    return focus && (focus == box || gtk_widget_is_ancestor(focus, box));
}

GtkWidget* OVFindPanel::CurrentControl(std::string_view id) const
{
    return Control(CurrentView(), id);
}

GtkWidget* OVFindPanel::FindBox() const
{
    return Box(Current(), false);
}

GtkWidget* OVFindPanel::ReplaceBox() const
{
    // The page is chosen by m_bBatch alone. With page 0 or 2 showing, the result is the box on
    // page 1 or 3, not a box on the current page; ReplaceText reads from the same place.
    return Box(m_pages[m_bBatch ? 3 : 1], true);
}

std::u16string OVFindPanel::FindText() const
{
    return BoxText(Current(), false);
}

std::u16string OVFindPanel::ReplaceText() const
{
    return BoxText(m_pages[m_bBatch ? 3 : 1], true);
}

// Changes the boxes only. Callers store the string in OVFindBar themselves, before or after.
void OVFindPanel::SetFindTexts(const std::u16string& text)
{
    for (CPage& page : m_pages)
        SetBoxText(page, false, text);
}

void OVFindPanel::SetMultiline(bool on)
{
    if (on == m_bMultiline)
        return;
    // The fields are stored while m_bMultiline still has its old value, since that decides which
    // boxes are read. After the flip the text would come from the boxes the user was not typing
    // in.
    TakeFields();
    m_bMultiline = on;
    LayOut();
    AppFindChanged(false);
    // AppFindChanged passes over a replace box that has the focus; this loop writes the shared
    // replace string there as well.
    for (CPage& page : m_pages)
        SetBoxText(page, true, OVFindBar::ReplaceString());
    // Shows the same page again so that the window takes the new content size.
    if (Visible())
        ShowPage(m_bReplace, m_bBatch);
}

// ---- state --------------------------------------------------------------------------------

COVFindPage OVFindPanel::ReadPage(const CPage& page) const
{
    // Each id in OptionIds gets an entry, with exists false when the page lacks the control, so
    // the rules can look up an id without first asking whether it is there. Visibility is the
    // widget's own flag, not whether it is on screen, so pages outside the window read correctly
    // too.
    COVFindPage state;
    for (const char* id : OptionIds) {
        COVFindControl c;
        if (GtkWidget* control = Control(page.view, id)) {
            c.exists = true;
            c.hidden = !gtk_widget_get_visible(control);
            c.on = GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control));
            c.enabled = gtk_widget_get_sensitive(control);
            if (GtkLabel* label = TextLabelOf(control))
                c.title = gtk_label_get_text(label);
        }
        state.emplace(id, std::move(c));
    }
    return state;
}

void OVFindPanel::WritePage(CPage& page, const COVFindPage& state)
{
    // Controls that are missing on the page are skipped, and a check box is set only when its
    // state differs. Of the titles only that of IDC_ADVANCED is written, and hidden is not written
    // at all.
    ++m_writing;
    for (const auto& [id, c] : state) {
        GtkWidget* control = Control(page.view, id);
        if (!control || !c.exists)
            continue;
        if (GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control)) != c.on)
            gtk_check_button_set_active(GTK_CHECK_BUTTON(control), c.on);
        gtk_widget_set_sensitive(control, c.enabled);
        if (id == "IDC_ADVANCED" && !c.title.empty())
            if (GtkLabel* label = TextLabelOf(control); label && c.title != gtk_label_get_text(label))
                gtk_label_set_text(label, c.title.c_str());
    }
    --m_writing;
}

// Reads the current page's check box; a missing control or one of another kind counts as off.
bool OVFindPanel::Option(std::string_view id) const
{
    GtkWidget* control = CurrentControl(id);
    return GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control));
}

// Stores the current page's text in OVFindBar. m_sKnownFind is set along with it, so a later
// AppFindChanged does not see the panel's own text as a new string. The replace string is stored
// only on a replace page; elsewhere the shared one stays as it is.
void OVFindPanel::TakeFields()
{
    ++m_writing;
    m_sKnownFind = FindText();
    OVFindBar::SetFindString(m_sKnownFind);
    if (m_bReplace)
        OVFindBar::SetReplaceString(ReplaceText());
    --m_writing;
}

void OVFindPanel::TakeOptions()
{
    ++m_writing;
    // The leading :: names the global class of the same name, whose function works out the new
    // flags from the old ones and the page's controls. The listener is held back meanwhile, hence
    // the direct AppFindChanged below, which brings the other pages in line.
    OVFindBar::SetFindFlags(::OVFindPanel::TakeOptions(OVFindBar::FindFlags(), ReadPage(Current())));
    --m_writing;
    AppFindChanged(false);
}

void OVFindPanel::AppFindChanged(bool notified)
{
    const std::u16string find = OVFindBar::FindString();
    // Compared with m_sKnownFind before the next line overwrites it; the other way round, old and
    // new string would be equal every time.
    const bool switches = SwitchesToMultiline(notified, m_bMultiline, m_sKnownFind, find);
    m_sKnownFind = find;
    // m_bMultiline and m_sKnownFind are up to date before ShowPage, which calls this method again.
    // The stored OVFindMultiline default is not touched by this switch, only by the menu's.
    if (switches) {
        m_bMultiline = true;
        LayOut();
        if (Visible())
            ShowPage(m_bReplace, m_bBatch);
    }
    const uint64_t flags = OVFindBar::FindFlags();
    for (CPage& page : m_pages) {
        // A box that has the focus keeps its text, so an update does not replace what the user is
        // typing or move the cursor.
        if (!IsEditing(page, false))
            SetBoxText(page, false, find);
        COVFindPage state = ReadPage(page);
        ShowFlags(flags, state);
        WritePage(page, state);
    }
    // Pages 1 and 3 are the ones with a replace box.
    for (int i : {1, 3})
        if (!IsEditing(m_pages[size_t(i)], true))
            SetBoxText(m_pages[size_t(i)], true, OVFindBar::ReplaceString());
    ShowHide();
}

// Runs the option rules in two passes. The first works on the current page and may return flags to
// store; the second applies the rules, with those flags, to each page and writes the result to the
// widgets. It does not change the text boxes.
void OVFindPanel::ShowHide()
{
    COVFindShowHideFacts facts;
    facts.flags = OVFindBar::FindFlags();
    facts.incremental = OVFindBar::Incremental();
    facts.linesSearch = g_HostSettings.m_nLinesSearch;
    facts.advancedTitle = m_sAdvancedTitle;
    // Large-file documents do not exist yet: none is ever in front.
    facts.largeFile = false;
    // A copy in memory: the first pass may change it, but the widgets are written only in the loop
    // below, which reads each page afresh.
    COVFindPage current = ReadPage(Current());
    // A hidden panel's boxes decide nothing: its all documents left on never takes the find
    // bar's selection only away (a Replace All would then change the whole document), so
    // only a panel shown or being shown asks its current page for flags to store.
    if (Visible() || m_showing) {
        // When the rules return flags, they are stored and also put into facts, so the second pass
        // sees what OVFindBar now holds. m_writing keeps the listener from calling AppFindChanged,
        // which would end up here again.
        if (const std::optional<uint64_t> store = ::OVFindPanel::ShowHide(facts, current)) {
            ++m_writing;
            OVFindBar::SetFindFlags(*store);
            --m_writing;
            facts.flags = *store;
        }
    }
    // The all-documents state of the current page rules every page.
    const bool allDocuments = current["IDC_OPEN_DOC"].on;
    for (CPage& page : m_pages) {
        COVFindPage state = ReadPage(page);
        if (state["IDC_OPEN_DOC"].exists)
            state["IDC_OPEN_DOC"].on = allDocuments;
        ::OVFindPanel::ShowHide(facts, state);
        WritePage(page, state);
    }
}

// ---- showing ------------------------------------------------------------------------------

bool OVFindPanel::Visible() const
{
    return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window));
}

void OVFindPanel::TakeInitialFindText()
{
    // OVFindDialogInitialText gets flags by name and may change them; they are compared with the
    // earlier value and stored only when different. An empty optional means that flags, shared
    // string and boxes all stay as they are.
    uint64_t flags = OVFindBar::FindFlags();
    const uint64_t before = flags;
    const std::optional<std::u16string> text = OVFindDialogInitialText(m_bMultiline, flags, [](int64_t policy) -> std::optional<std::u16string> {
        // DocumentView beeps when there is no document, so the user hears it if a policy asks for
        // text that cannot be had.
        const uint64_t id = DocumentView();
        if (!id)
            return std::nullopt;
        return OVTextForFindInit(id, policy);
    });
    if (!text)
        return;
    if (flags != before)
        OVFindBar::SetFindFlags(flags);
    // setInitialFindText: ends any edit, then the shared string and every box.
    gtk_window_set_focus(m_window, nullptr);
    ++m_writing;
    OVFindBar::SetFindString(*text);
    --m_writing;
    // The focus was taken away above, so writing each page's box here does not interrupt an edit.
    SetFindTexts(*text);
}

// Shows one of the four pages, opening the window if it is hidden. Much of the work depends on
// whether the panel was hidden: initial text, sel-only flag, centring, highlight and the replace
// text are handled only then or differently.
void OVFindPanel::ShowPage(bool replace, bool batch)
{
    ++m_showing;
    // A guard that lowers m_showing on the way out. While it is raised, ShowHide treats the page
    // as shown and may store flags, although the window is not visible yet.
    struct CShown {
        int& showing;
        ~CShown() { --showing; }
    } shown{m_showing};
    const bool wasVisible = Visible();
    const uint64_t flags = OVFindBar::FindFlags();
    // The silent lookup: opening the panel without a document is allowed and gives no beep here.
    const uint64_t id = DocumentViewOrNil();
    OvEditorView* pane = id ? OVFindTargetPane(id) : nullptr;
    // Large-file documents do not exist yet, so the pane is always asked.
    const bool replaceInSelection = replace && !wasVisible && pane && OVSelectionForFindInSelection(pane);
    const bool findInSelection = pane && OVSelectionForFindInSelection(pane);
    // A panel that was hidden starts without the sel-only bit, so one left over from an earlier
    // use does not limit the new search. The bit comes back if the pane's selection qualifies and
    // all documents is off. A panel already on screen keeps its bit.
    uint64_t newFlags = wasVisible ? flags : flags & ~ovFindReplaceSelOnly;
    if ((findInSelection || replaceInSelection) && !OVFindBar::AllDocuments())
        newFlags |= ovFindReplaceSelOnly;
    if (newFlags != flags) {
        ++m_writing;
        OVFindBar::SetFindFlags(newFlags);
        --m_writing;
    }
    if (!wasVisible) {
        OVLoadFindDialogInit();
        // When Replace opens on a selection it will work within, that selection is the range to
        // search and is not also taken as the find text. The batch pages do not take an initial
        // text either.
        if (!batch && !replaceInSelection)
            TakeInitialFindText();
    }
    m_bReplace = replace;
    m_bBatch = batch;
    CPage& page = Current();
    if (batch)
        m_batchList->ShowItems();
    if (gtk_window_get_child(m_window) != page.content)
        gtk_window_set_child(m_window, page.content);
    m_resizer->ShowContent(page.content);
    m_resizer->SizeWindowToContent(page.content);
    gtk_window_set_title(m_window, page.caption.c_str());
    AppFindChanged(false);
    ShowMessage("", false);
    // It follows the active document window of the running application.
    if (GApplication* app = g_application_get_default(); GTK_IS_APPLICATION(app) && app != m_app) {
        // m_app is a weak pointer that GObject clears when the application goes, so the comparison
        // above connects once for each application and not at each showing. Tying the handler to
        // m_window ends it with the window.
        m_app = app;
        g_object_add_weak_pointer(G_OBJECT(app), &m_app);
        g_signal_connect_object(app, "notify::active-window", G_CALLBACK(+[](GtkApplication* self, GParamSpec*, gpointer) {
                                    if (OVFindPanel* panel = OVFindPanel::IfMade())
                                        panel->Follow(gtk_application_get_active_window(self));
                                }),
                                m_window, GConnectFlags(0));
    }
    if (GtkWindow* front = OVFrontDocumentWindow())
        Follow(front);
    // Taken before the window is presented, to put a visible panel back at the same place after
    // the page change.
    COVRect before = wasVisible ? OVWindowFrame(m_window) : COVRect{};
    gtk_window_present(m_window);
    if (!wasVisible && !m_bShownOnce) {
        // Centred on the screen the first time (X11); elsewhere the window manager places it.
        m_bShownOnce = true;
        const COVRect screen = OVVisibleFrameOf(m_window);
        // On a screen at 0,0 of 1920 by 1080, a page of 400 by 200 goes to x = (1920 - 400) / 2 =
        // 760 and y = (1080 - 200) / 2 = 440. A page larger than the screen would give a negative
        // offset; std::max turns it into 0, so the top left corner stays on screen.
        const COVSize size = BaseSize(page.view);
        if (!screen.Empty())
            OVMoveWindow(m_window, screen.x + std::max(0.0, (screen.width - size.width) / 2),
                         screen.y + std::max(0.0, (screen.height - size.height) / 2));
    } else if (wasVisible && !before.Empty()) {
        OVMoveWindow(m_window, before.x, before.y);
    }
    FocusFindBox();
    ApplyEditorFont();
    if (!wasVisible) {
        AutoHighlight();
        if (replace && !batch) {
            // The listener is held back for this change, so AppFindChanged(false) is called right
            // after it to bring the new replace string into the boxes. FocusFindBox has already
            // put the focus in the find box, so the replace box is not skipped as being edited.
            ++m_writing;
            OVFindBar::SetReplaceFromFind();
            --m_writing;
            AppFindChanged(false);
        }
    }
}

void OVFindPanel::Close()
{
    // The keys back to the document window it follows (the panel follows the active one).
    OVHideGivingKeysToParent(m_window, OVCurrentDocumentWindow());
    // The close-request handler in Build takes the same two steps when the window is closed
    // through its frame; a new step for closing belongs in both.
    EraseAutoHighlight();
}

// ---- messages and the target --------------------------------------------------------------

void OVFindPanel::ShowMessage(const std::string& text, bool error)
{
    // The text is kept even when empty, which is how ShowPage clears it. An empty text is not sent
    // to the status bar, and a text without a document gives the beep of DocumentView.
    m_sMessage = text;
    if (!text.empty())
        if (const uint64_t id = DocumentView())
            OVShowStatusMessage(id, text, error ? 1 : 0);
}

// Returns the current id only if a document is found for it, else 0, without a sound. DocumentView
// is the same with a beep on 0.
uint64_t OVFindPanel::DocumentViewOrNil()
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    return doc ? id : 0;
}

// ---- the editor font in the boxes ---------------------------------------------------------

namespace {

/// The data key of a box's own provider of the editor font; its absence is the box's own font.
constexpr const char* EditorFontProviderKey = "ov-find-editor-font";

// Builds a rule for the widget from the parts the font has. Quotes and backslashes are dropped
// from the family, as they would end or alter the quoted CSS string. Pango counts sizes in units
// of 1/1024, so 11264 becomes 11; it is written in pt, or in px when the font's size is absolute.
// An unset or zero size is left out.
std::string CssOfFont(const PangoFontDescription* font, bool withSize)
{
    std::string css = "* {";
    if (const char* family = pango_font_description_get_family(font); family && *family) {
        std::string quoted;
        for (const char* c = family; *c; ++c)
            if (*c != '"' && *c != '\\')
                quoted += *c;
        css += " font-family: \"" + quoted + "\";";
    }
    const int size = pango_font_description_get_size(font);
    if (withSize && size > 0 && (pango_font_description_get_set_fields(font) & PANGO_FONT_MASK_SIZE))
        css += " font-size: " + std::to_string(double(size) / PANGO_SCALE) +
               (pango_font_description_get_size_is_absolute(font) ? "px;" : "pt;");
    return css + " }";
}

/// Puts font on widget through its own style provider, or with no font takes the provider
/// away so the widget shows its own font again.
void PutFont(GtkWidget* widget, const PangoFontDescription* font, bool withSize)
{
    if (!widget)
        return;
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), EditorFontProviderKey));
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    if (!font) {
        if (provider) {
            gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(provider));
            // Clearing the key drops the widget's reference through the g_object_unref given when
            // it was set. A later call finds no provider and does nothing.
            g_object_set_data(G_OBJECT(widget), EditorFontProviderKey, nullptr);
        }
        return;
    }
    if (!provider) {
        provider = gtk_css_provider_new();
        // Added to this one widget's style context; widgets inside it receive the font by CSS
        // inheritance. One step above the application priority, it wins over style sheets loaded
        // at that level.
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_object_set_data_full(G_OBJECT(widget), EditorFontProviderKey, provider, g_object_unref);
    }
    const std::string css = CssOfFont(font, withSize);
    // An existing provider is loaded again instead of adding another, and loading replaces the old
    // rule, so repeated calls do not pile up.
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
}

} // namespace

// A null editorFont gives the boxes their own fonts back. Null widgets in either list are passed
// over by PutFont.
void OVApplyFindEditorFont(const std::vector<GtkWidget*>& combos, const std::vector<GtkTextView*>& texts,
                           const PangoFontDescription* editorFont)
{
    // A one-line box keeps its own point size and takes the family; a multi-line box takes
    // the editor font itself.
    for (GtkWidget* combo : combos)
        PutFont(combo, editorFont, false);
    for (GtkTextView* text : texts)
        PutFont(GTK_WIDGET(text), editorFont, true);
}

// Covers the boxes of all pages in both forms, shown or not, so neither a page change nor a mode
// change needs the font set again.
void OVFindPanel::ApplyEditorFont()
{
    std::vector<GtkWidget*> combos;
    std::vector<GtkTextView*> texts;
    for (const CPage& page : m_pages) {
        if (!page.view)
            continue;
        for (const char* id : {"IDC_FIND", "IDC_REPLACE"})
            if (GtkWidget* combo = Control(page.view, id))
                combos.push_back(combo);
        for (const bool replace : {false, true})
            if (GtkTextView* text = MultiText(page, replace))
                texts.push_back(text);
    }
    // Stays null, which means each box's own font, when the setting is off, there is no document,
    // or the document has no target pane.
    const PangoFontDescription* font = nullptr;
    if (OVFindEditorFont()) {
        // With no document window there is no editor font: a beep, and the boxes keep their own.
        const uint64_t id = DocumentView();
        OvEditorView* pane = id ? OVFindTargetPane(id) : nullptr;
        const COVPane* state = pane ? OVPaneOf(pane) : nullptr;
        font = state ? state->fontDesc : nullptr;
    }
    OVApplyFindEditorFont(combos, texts, font);
}

// For commands that need a document: a result of 0 has already been announced with a beep, so
// callers just return.
uint64_t OVFindPanel::DocumentView()
{
    const uint64_t id = DocumentViewOrNil();
    if (!id)
        OVBeep(2);
    return id;
}

// ---- typing -------------------------------------------------------------------------------

void OVFindPanel::TextChanged(GtkWidget* box)
{
    // Setting a box from code sends the same signal as typing; without this test SetBoxText would
    // mark the batch list modified and start a search.
    if (m_writing)
        return;
    m_batchList->SetModified(true);
    TakeFields();
    // Only the find box in use starts an incremental search. Typing in a replace box, or a change
    // in the hidden form of the find box, just stores the fields.
    if (box && box == FindBox())
        ScheduleIncremental();
}

void OVFindPanel::ScheduleIncremental()
{
    // One idle at a time: further keys find the id already set and share the pending run, which
    // reads the text when it runs.
    if (!m_incremental)
        m_incremental = g_idle_add(RunIncremental, this);
}

gboolean OVFindPanel::RunIncremental(gpointer data)
{
    // While other events are pending, the idle asks to be called again and counts up. If something
    // is pending each time, calls 1 to 49 wait and the 50th goes on with the search.
    auto* panel = static_cast<OVFindPanel*>(data);
    // Keys typed meanwhile come first: the find runs once for the final text.
    if (g_main_context_pending(nullptr) && ++panel->m_incrementalWaits < MaxIncrementalWaits)
        return G_SOURCE_CONTINUE;
    // Cleared before the search, since the source ends with this call; a text change from here on
    // schedules a new one.
    panel->m_incremental = 0;
    panel->m_incrementalWaits = 0;
    panel->FindIncremental();
    panel->AutoHighlight();
    return G_SOURCE_REMOVE;
}

// Updates the option rules in any case and then searches only if the current page has
// IDC_INCREMENTAL ticked. The options are stored just before the search so that it runs with what
// the page shows.
void OVFindPanel::FindIncremental()
{
    ShowHide();
    if (!Option("IDC_INCREMENTAL"))
        return;
    const uint64_t id = DocumentView();
    if (!id)
        return;
    TakeOptions();
    const double start = OVTimeNow();
    const int32_t status = OVFindIncremental(id);
    OVNotifySlowIncrementalSearch(start, 3);
    if (status == NotFound) {
        std::string message = Entry(1089, "Cannot find %s anywhere in the document.");
        const std::string quoted = "\u201C" + U16ToUtf8(OVFindBar::FindString()) + "\u201D";
        // The search for the next %s resumes behind the inserted text. If the user looks for %s
        // itself, the inserted text contains it again, and starting from the beginning would
        // replace it without end.
        for (size_t at = message.find("%s"); at != std::string::npos; at = message.find("%s", at + quoted.size()))
            message.replace(at, 2, quoted);
        OVShowStatusMessage(id, message, 1);
    } else if (status < 0) {
        // A refusal, an expression that does not compile, a document still being read: the
        // words stay in the status bar.
        OVShowStatusMessage(id, OVFindErrorText(status), 3);
    } else {
        // Found: the words are cleared, unless the highlight the find set cannot show a line.
        OVShowFoundWords(id);
    }
}

// Does nothing unless the user turned the setting on. The options are stored first because the
// highlight uses the shared flags.
void OVFindPanel::AutoHighlight()
{
    if (!OVUserDefaults::Standard().Bool("OVAutoFindHighlight").value_or(false))
        return;
    TakeOptions();
    if (const uint64_t id = DocumentView())
        OVAutoFindHighlight(id, FindText(), OVFindBar::FindFlags());
}

void OVFindPanel::EraseAutoHighlight()
{
    // With the setting off nothing is erased. MenuItemChosen therefore has to erase before it
    // turns the setting off.
    if (!OVUserDefaults::Standard().Bool("OVAutoFindHighlight").value_or(false))
        return;
    if (const uint64_t id = DocumentView())
        OVAutoFindHighlight(id, u"", 0);
}

// ---- clicks -------------------------------------------------------------------------------

void OVFindPanel::StoreOption(const std::string& id, bool on)
{
    ++m_writing;
    // Incremental find and all documents are the find bar's options too.
    if (id == "IDC_INCREMENTAL")
        OVFindBar::SetIncremental(on);
    else if (id == "IDC_OPEN_DOC")
        OVFindBar::SetAllDocuments(on);
    else
        OVUserDefaults::Standard().SetBool(DefaultOfOption(id), on);
    // The same option box can be on several pages; they are set together so that the state does
    // not depend on which page is showing. m_writing keeps these changes from coming back as
    // clicks.
    for (CPage& page : m_pages)
        if (GtkWidget* box = Control(page.view, id); GTK_IS_CHECK_BUTTON(box))
            gtk_check_button_set_active(GTK_CHECK_BUTTON(box), on);
    --m_writing;
    if (id == "IDC_COUNT")
        m_batchList->SetShowsCount(on);
}

// Entry point for the clicks of all four pages. It collects the facts that CommandOf needs,
// carries out the command it returns, and finally runs ShowHide so the controls match the new
// state.
void OVFindPanel::ControlClicked(GtkWidget* control, const std::string& id)
{
    if (m_writing)
        return;
    if (g_object_get_data(G_OBJECT(control), "ov-radio-group"))
        OVDialogRadioClicked(control);
    if (MarksBatchModified(id))
        m_batchList->SetModified(true);
    COVFindClickFacts facts;
    facts.batch = m_bBatch;
    facts.fuzzyTurnedOnVisible = id == "IDC_FUZZY" && Option("IDC_FUZZY") && Visible();
    facts.numberRangeDialog = id == "IDC_NUMBER_RANGE" && Option("IDC_NUMBER_RANGE") && OVNumberRange::ShowsDialog();
    // The batch list's own controls and the batch commands.
    facts.batchCommand = [this, &id, control] {
        // The sender is set just for the length of the command and cleared after it, so the host
        // does not keep a widget from an earlier click.
        m_batchHost->SetSender(control);
        const bool handled = m_batch->BatchCommand(id, OVIsSplitArrowClick(control));
        m_batchHost->SetSender(nullptr);
        return handled;
    };
    // The sheets opened below answer after this method has returned, so their callbacks hold the
    // panel weakly and give up if it is gone.
    const std::weak_ptr<OVFindPanel> weak = weak_from_this();
    switch (CommandOf(id, facts)) {
    case EFindPanelCommand::None: break;
    case EFindPanelCommand::StoreOption: StoreOption(id, Option(id)); break;
    case EFindPanelCommand::FuzzyTurnedOn:
        // The ticked box is stored before the sheet opens. Any result other than 0 unticks it
        // again, and TakeOptions stores that too.
        TakeOptions();
        OVFuzzyOptions::TurnOnForWindow(m_window, [weak](int result) {
            const auto self = weak.lock();
            if (!self || result != 0)
                return;
            if (GtkWidget* fuzzy = self->CurrentControl("IDC_FUZZY"); GTK_IS_CHECK_BUTTON(fuzzy)) {
                ++self->m_writing;
                gtk_check_button_set_active(GTK_CHECK_BUTTON(fuzzy), FALSE);
                --self->m_writing;
            }
            self->TakeOptions();
        });
        break;
    case EFindPanelCommand::NumberRange: {
        // These three bits are saved before TakeOptions stores the newly ticked box, so that a
        // cancelled sheet can restore them. If regular expressions were on before the click,
        // cancelling clears the three bits and adds the saved one: number range is off and regular
        // expressions are on again.
        const uint64_t before = OVFindBar::FindFlags() & (ovFindReplaceEscSeq | ovFindReplaceRegExp | ovExFindNumberRange);
        TakeOptions();
        OVNumberRange::BeginSheetForWindow(m_window, FindText(), [weak, before](std::optional<std::u16string> range) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (range) {
                self->SetFindTexts(*range);
                self->TakeFields();
            } else {
                ++self->m_writing;
                OVFindBar::SetFindFlags((OVFindBar::FindFlags() & ~(ovFindReplaceEscSeq | ovFindReplaceRegExp | ovExFindNumberRange)) |
                                        before);
                --self->m_writing;
                // Puts the restored flags into the check boxes. It has to come before the
                // TakeOptions below, which reads those boxes and would otherwise store the
                // cancelled choice again.
                self->AppFindChanged(false);
            }
            self->TakeOptions();
        });
        break;
    }
    case EFindPanelCommand::FindNext: FindNext(); break;
    case EFindPanelCommand::FindPrevious: FindPrevious(); break;
    case EFindPanelCommand::SelectAll: SelectAll(); break;
    case EFindPanelCommand::Bookmark: Bookmark(); break;
    case EFindPanelCommand::Extract:
        if (OVIsSplitArrowClick(control)) {
            if (m_bReplace)
                OVPopUpReplaceExtractMenu(control);
            else
                OVPopUpExtractMenu(control, false);
        } else {
            Extract(control);
        }
        break;
    case EFindPanelCommand::Replace: Replace(); break;
    case EFindPanelCommand::ReplaceAll: ReplaceAll(); break;
    case EFindPanelCommand::ShowReplace:
        // Stores what was typed on the page being left; ShowPage then fills the new page from the
        // shared strings. The other page changes below do the same.
        TakeFields();
        ShowPage(true, false);
        break;
    case EFindPanelCommand::ShowFind:
        TakeFields();
        ShowPage(false, false);
        break;
    case EFindPanelCommand::Batch: break;
    case EFindPanelCommand::Advanced: ShowAdvanced(); break;
    case EFindPanelCommand::SyntaxMenu: PopUpMenuOf(control, id == "IDC_BROWSE_REG_EXP_R"); break;
    case EFindPanelCommand::FuzzyOptions: OVFuzzyOptions::BeginSheetForWindow(m_window, {}); break;
    case EFindPanelCommand::ShowBatch:
        TakeFields();
        // From a normal page, the batch page of the same kind opens: Replace leads to page 3, Find
        // to page 2. On a batch page the button decides: IDC_BATCH_REPLACE_DLG leads to page 3,
        // another one to page 2.
        ShowPage(m_bBatch ? id == "IDC_BATCH_REPLACE_DLG" : m_bReplace, true);
        break;
    case EFindPanelCommand::AddBatch: AddToBatch(control); break;
    case EFindPanelCommand::Cancel: Close(); break;
    case EFindPanelCommand::TakeOptions: TakeOptions(); break;
    }
    if (Instance() && !m_writing)
        ShowHide();
}

// ---- commands -----------------------------------------------------------------------------

void OVFindPanel::CheckBeforeSearch(std::function<void()> then)
{
    // Calls then at once, or later from the answer to a question, so nothing after a call to this
    // method may rely on then having run. With PromptSeparateCRLF at 0 the question is not asked.
    // On Cancel, then is dropped.
    const std::u16string find = OVFindBar::FindString();
    if (!NeedsSeparateCRLF(find, OVFindBar::FindFlags()) || OVOptionInt("PromptSeparateCRLF") == 0) {
        then();
        return;
    }
    AskSeparateCRLF(find, [then = std::move(then)](bool go) {
        if (go)
            then();
    });
}

void OVFindPanel::AskSeparateCRLF(const std::u16string& find, std::function<void(bool go)> answered)
{
    // No blocking run in GTK: the command goes on in the answer.
    GtkWidget* alert = gtk_message_dialog_new(m_window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                              Entry(501, "The search string contains CR. Do you want to enable the Treat "
                                                         "CR and LF Separately option?").c_str());
    // The find text goes in as an argument of "%s", not as the format, so a percent sign in it is
    // shown as typed.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", U16ToUtf8(find).c_str());
    gtk_dialog_add_button(GTK_DIALOG(alert), Entry(502, "Enable the Treat CR and LF Separately option and continue").c_str(), 1);
    gtk_dialog_add_button(GTK_DIALOG(alert), Entry(503, "Continue without enabling the Treat CR and LF Separately option").c_str(), 2);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(alert), 1);
    std::string suppress = OVResourceString(408);
    GtkWidget* check = gtk_check_button_new_with_label(suppress.empty() ? OVLocalized("Do not ask again").c_str() : suppress.c_str());
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert))), check);
    // The data of the response handler, deleted by the destroy function passed along with it when
    // the handler goes. The panel is held weakly, so an open question does not keep it alive.
    struct CAnswer {
        std::weak_ptr<OVFindPanel> panel;
        std::function<void(bool)> then;
        GtkWidget* check;
    };
    m_question = GTK_WINDOW(alert);
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* answer = static_cast<CAnswer*>(data);
                              // Read before the response is looked at, so the tick counts with
                              // whichever button was pressed, Cancel included.
                              if (gtk_check_button_get_active(GTK_CHECK_BUTTON(answer->check)))
                                  OVSetOptionInt("PromptSeparateCRLF", 0);
                              // The callback is moved out and the panel locked before the alert is
                              // destroyed; after that, answer is not used any more.
                              std::function<void(bool)> then = std::exchange(answer->then, nullptr);
                              const auto panel = answer->panel.lock();
                              if (panel)
                                  panel->m_question = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (!panel || !then)
                                  return;
                              // Responses 1 and 2 are the two buttons that continue. Cancel,
                              // Escape or closing the alert ends up here.
                              if (response != 1 && response != 2) {
                                  then(false);
                                  return;
                              }
                              if (response == 1) {
                                  // Stored before then(true), so the waiting command already
                                  // searches with the new flag.
                                  OVFindBar::SetFindFlags(OVFindBar::FindFlags() | ovExFindSeparateCRLF);
                                  panel->ShowHide();
                              }
                              then(true);
                          }),
                          new CAnswer{weak_from_this(), std::move(answered), check},
                          [](gpointer data, GClosure*) { delete static_cast<CAnswer*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(alert));
}

// The common path of the search commands: store the text, store the options if takeOptions is set,
// ask about CR if check is set, then call command with the document's id. Without a document,
// DocumentView beeps and command is not called.
void OVFindPanel::Run(bool takeOptions, bool check, std::function<void(uint64_t id)> command)
{
    TakeFields();
    if (takeOptions)
        TakeOptions();
    // May run long after Run has returned, from the answer to the CR question. The weak pointer is
    // tested first because the commands capture a bare this. The document is looked up at that
    // moment, so it is the one current after the answer.
    const auto go = [weak = weak_from_this(), command = std::move(command)] {
        if (!weak.lock())
            return;
        if (const uint64_t id = DocumentView())
            command(id);
    };
    if (check)
        CheckBeforeSearch(go);
    else
        go();
}

void OVFindPanel::AfterFind()
{
    // Matches are counted on the find pages only; a replace page with IDC_COUNT ticked skips it.
    if (Option("IDC_COUNT") && !m_bReplace)
        if (const uint64_t id = DocumentView())
            OVCountMatches(id, AllDocuments(), true);
    CloseIfFinished();
}

void OVFindPanel::CloseIfFinished()
{
    if (Option("IDC_CLOSE_FINISHED"))
        Close();
}

void OVFindPanel::FindNext()
{
    FindForward(true);
}

void OVFindPanel::FindPrevious()
{
    FindForward(false);
}

void OVFindPanel::FindForward(bool forward)
{
    Run(true, true, [this, forward](uint64_t id) {
        const int32_t status = OVFindForward(id, forward, AllDocuments(), Option("IDC_SEL_ONLY"));
        if (status == 0) {
            // The find string enters the history only after a match, so failed searches do not
            // fill the list.
            OVFindBar::AddRecentFindString(OVFindBar::FindString());
            // Found (with all documents in the tab that is current now): the words are
            // cleared, unless the highlight the find set cannot show a line, as the find bar
            // and F3 do.
            const uint64_t current = AllDocuments() ? OVCurrentDocumentId() : id;
            OVShowFoundWords(current);
        } else {
            OVShowFindError(id, status);
        }
        AfterFind();
    });
}

void OVFindPanel::Count()
{
    // Stores the text but neither takes the options nor asks about CR; it counts with the flags
    // OVFindBar already holds.
    Run(false, false, [this](uint64_t id) { OVCountMatches(id, AllDocuments()); });
}

void OVFindPanel::SelectAll()
{
    // Without the host setting this only asks and returns. Answering Yes turns the setting on but
    // does not start the selection, so the user gives the command again.
    if (!g_HostSettings.m_bEnableMultiSel) {
        AskMultipleSelections();
        return;
    }
    Run(true, true, [this](uint64_t id) {
        OVSelectAllMatches(id);
        CloseIfFinished();
    });
}

void OVFindPanel::AskMultipleSelections()
{
    GtkWidget* alert = gtk_message_dialog_new(m_window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                              Entry(582, "To use this feature, you must first enable multiple selections. "
                                                         "Do you want to enable multiple selections?").c_str());
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Yes").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("No").c_str(), GTK_RESPONSE_NO);
    m_question = GTK_WINDOW(alert);
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* weak = static_cast<std::weak_ptr<OVFindPanel>*>(data);
                              if (const auto panel = weak->lock())
                                  panel->m_question = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (response == GTK_RESPONSE_YES) {
                                  // Changed in memory, then saved, then applied. None of this uses
                                  // the panel, so it works even if the panel is gone by then.
                                  g_HostSettings.m_bEnableMultiSel = true;
                                  OVSaveHostSettings();
                                  OVApplyHostSettings();
                              }
                          }),
                          new std::weak_ptr<OVFindPanel>(weak_from_this()),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVFindPanel>*>(data); },
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(alert));
}

void OVFindPanel::Bookmark()
{
    Run(true, true, [this](uint64_t id) {
        OVBookmarkAllMatches(id, AllDocuments());
        CloseIfFinished();
    });
}

void OVFindPanel::Extract(GtkWidget*)
{
    Run(true, true, [this](uint64_t id) {
        OVExtractMatches(id, AllDocuments(), m_bReplace);
        CloseIfFinished();
    });
}

void OVFindPanel::Replace()
{
    Run(true, true, [this](uint64_t id) {
        // Both strings are copied before the command, so the history receives what was actually
        // used even if the shared strings change while it runs.
        const std::u16string find = OVFindBar::FindString(), with = OVFindBar::ReplaceString();
        if (OVReplaceNext(id, AllDocuments()) == 0) {
            OVFindBar::AddRecentFindString(find);
            OVFindBar::AddRecentReplaceString(with);
        }
        CloseIfFinished();
    });
}

void OVFindPanel::ReplaceAll()
{
    Run(true, true, [this](uint64_t id) {
        const std::u16string find = OVFindBar::FindString(), with = OVFindBar::ReplaceString();
        // Success here is a result above zero, not zero as in Replace(); with 0 or a negative
        // result the history stays as it is.
        if (OVReplaceAllMatches(id, AllDocuments()) > 0) {
            OVFindBar::AddRecentFindString(find);
            OVFindBar::AddRecentReplaceString(with);
        }
        CloseIfFinished();
    });
}

void OVFindPanel::AddToBatch(GtkWidget* sender)
{
    TakeFields();
    TakeOptions();
    // The last step shared by both ways of adding, from the menu and directly. The button's own
    // title serves as the message.
    const auto added = [weak = weak_from_this(), sender] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The batch page first: showing a page clears the message.
        if (!self->m_bBatch)
            self->ShowPage(self->m_bReplace, true);
        self->m_batchList->ShowItems();
        if (GtkLabel* label = TitleOf(sender))
            self->ShowMessage(OVDialogText(gtk_label_get_text(label)), false);
    };
    if (OVIsSplitArrowClick(sender)) {
        OVPopUpAddBatchMenu(sender, (OVFindBar::FindFlags() & ovFindReplaceCase) != 0, added);
        return;
    }
    const std::u16string find = OVFindBar::FindString();
    if (find.empty()) {
        OVBeep(2);
        return;
    }
    // An invalid string is refused with its reason before the CR question, so the user is not
    // asked about something that cannot be added.
    if (const std::optional<std::string> invalid = InvalidString(find, OVFindBar::FindFlags())) {
        OVBeep(2);
        ShowMessage(*invalid, true);
        return;
    }
    CheckBeforeSearch([weak = weak_from_this(), added] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Built from the shared state only now, after the question: an answer that turned on
        // ovExFindSeparateCRLF has changed the flags, and the item has to carry that bit.
        const OVBatchItem item =
            BatchItemOf(OVFindBar::FindString(), OVFindBar::ReplaceString(), OVFindBar::FindFlags(), self->m_bReplace);
        // Items() is copied, extended and set as a whole, so the new item goes to the end of the
        // list.
        std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
        items.push_back(item);
        OVBatchPanel::Shared().SetItems(std::move(items));
        added();
    });
}

// ---- the syntax menu ----------------------------------------------------------------------

GtkPopover* OVFindPanel::PopUpMenuOf(GtkWidget* button, bool replace)
{
    TakeFields();
    TakeOptions();
    // Kept until an item is chosen: MenuItemChosen uses it to decide whether a syntax entry goes
    // into the replace or the find box.
    m_menuReplace = replace;
    const std::weak_ptr<OVFindPanel> weak = weak_from_this();
    return OVPopUpSyntaxMenu(OVSyntaxMenu(OVFindBar::FindFlags(), SyntaxMenuKind(replace, m_bMultiline)), button,
                             G_OBJECT(m_window), [weak](const COVSyntaxItem& item) {
                                 if (const auto self = weak.lock())
                                     self->MenuItemChosen(item);
                             });
}

// Selects the whole text as well, so that typing replaces it; for the one-line box, -1 means up to
// the end.
void OVFindPanel::FocusFindBox()
{
    if (GtkWidget* box = Box(Current(), false)) {
        gtk_widget_grab_focus(box);
        if (GTK_IS_TEXT_VIEW(box)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(box));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gtk_text_buffer_select_range(buffer, &start, &end);
        } else if (GTK_IS_EDITABLE(box)) {
            gtk_editable_select_region(GTK_EDITABLE(box), 0, -1);
        }
    }
}

void OVFindPanel::Swap()
{
    // Noted before the focus is taken away below, after which IsEditing would be false for both
    // boxes. At the end the focus returns to the same box, whose text is then the other one.
    const bool replaceEdited = IsEditing(Current(), true);
    const bool edited = replaceEdited || IsEditing(Current(), false);
    const std::u16string find = FindText(), replace = ReplaceText();
    gtk_window_set_focus(m_window, nullptr);
    ++m_writing;
    OVFindBar::SetFindString(replace);
    OVFindBar::SetReplaceString(find);
    --m_writing;
    // With find "a" and replace "b", each page now gets "b" as find text, and the pages with a
    // replace box get "a" there.
    for (CPage& page : m_pages) {
        SetBoxText(page, false, replace);
        SetBoxText(page, true, find);
    }
    if (edited)
        if (GtkWidget* box = Box(Current(), replaceEdited))
            gtk_widget_grab_focus(box);
}

void OVFindPanel::MenuItemChosen(const COVSyntaxItem& item)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    // The tags for the initial-text policy are handled first; a negative result means that the tag
    // is something else and goes to the switch.
    if (const int64_t policy = PolicyOfTag(item.tag); policy >= 0) {
        OVChooseFindDialogInit(policy);
        // Policy 4 keeps the current find text as the fixed one, and 0 leaves the boxes alone. The
        // others take their text at once, so the user sees the effect of the choice.
        if (policy == 4)
            OVSetFindInitFixed(FindText());
        else if (policy != 0) {
            TakeInitialFindText();
            FocusFindBox();
        }
        return;
    }
    switch (item.tag) {
    case OVSyntaxTagMultiline:
        SetMultiline(!m_bMultiline);
        // Saved after SetMultiline has flipped the member, so the new value is stored.
        defaults.SetBool("OVFindMultiline", m_bMultiline);
        break;
    case OVSyntaxTagSwap: Swap(); break;
    case OVSyntaxTagFuzzy: OVFuzzyOptions::BeginSheetForWindow(m_window, {}); break;
    case OVSyntaxTagBatchItem: {
        const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
        // The list is read anew here and may have changed since the menu was opened, so the index
        // is checked before use.
        if (item.batchIndex < 0 || size_t(item.batchIndex) >= items.size())
            break;
        const OVBatchItem& chosen = items[size_t(item.batchIndex)];
        OVFindBar::SetFindFlags(FlagsWithBatchItem(OVFindBar::FindFlags(), chosen.Flags()));
        OVFindBar::SetFindString(chosen.find);
        break;
    }
    case OVSyntaxTagInitAutoSave:
        OVSetFindDialogInitAutoSave(!OVFindDialogInitAutoSave());
        OVChooseFindDialogInit(OVFindDialogInit());
        break;
    case OVSyntaxTagEditorFont:
        OVToggleFindEditorFont();
        ApplyEditorFont();
        break;
    case OVSyntaxTagAutoHighlight:
        // The order differs on purpose between the two branches: erasing works only while the
        // setting is on, so it comes before switching off, and highlighting needs the setting on,
        // so it comes after.
        if (defaults.Bool("OVAutoFindHighlight").value_or(false)) {
            EraseAutoHighlight();
            defaults.SetBool("OVAutoFindHighlight", false);
        } else {
            defaults.SetBool("OVAutoFindHighlight", true);
            AutoHighlight();
        }
        break;
    case OVSyntaxTagSyncWithFind: OVFindBar::SetSyncFindReplace(!OVFindBar::SyncFindReplace()); break;
    case OVSyntaxTagNumberRange:
        OVNumberRange::BeginSheetForWindow(m_window, FindText(), [weak = weak_from_this()](std::optional<std::u16string> range) {
            const auto self = weak.lock();
            if (!self || !range)
                return;
            gtk_window_set_focus(self->m_window, nullptr);
            ++self->m_writing;
            OVFindBar::SetFindString(*range);
            --self->m_writing;
            self->SetFindTexts(*range);
        });
        break;
    default: {
        // A syntax entry: its text goes in at the box's selection, as if typed.
        GtkWidget* box = m_menuReplace ? ReplaceBox() : FindBox();
        if (!box)
            break;
        gtk_widget_grab_focus(box);
        if (GTK_IS_TEXT_VIEW(box)) {
            gtk_text_buffer_delete_selection(gtk_text_view_get_buffer(GTK_TEXT_VIEW(box)), TRUE, TRUE);
            gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(box)), item.insert.c_str(), -1);
        } else if (GTK_IS_EDITABLE(box)) {
            gtk_editable_delete_selection(GTK_EDITABLE(box));
            // With "abXYc" and "XY" selected, the deletion leaves "abc" and at = 2. Inserting
            // "[0-9]" moves at forward to 7, and the cursor is put there, behind the new text, so
            // that typing goes on after it.
            int at = gtk_editable_get_position(GTK_EDITABLE(box));
            gtk_editable_insert_text(GTK_EDITABLE(box), item.insert.c_str(), -1, &at);
            gtk_editable_set_position(GTK_EDITABLE(box), at);
        }
        TakeFields();
        break;
    }
    }
}

// ---- advanced options ---------------------------------------------------------------------

void OVFindPanel::ShowAdvanced()
{
    // Stored first because the sheet's model is made from the shared flags; a box just ticked
    // would otherwise be missing from it.
    TakeOptions();
    if (AdvancedShown()) {
        OVBeep(2);
        return;
    }
    const bool shown = BeginAdvanced(m_window, [weak = weak_from_this()](uint64_t flags) {
        OVFindBar::SetFindFlags(flags);
        if (const auto self = weak.lock())
            self->ShowHide();
    });
    if (!shown)
        OVBeep(2);
}

// Opens the sheet over another window and does not need the panel: IfMade refreshes it if it
// exists and does not create it. The returned string is empty in both cases; a refusal shows
// itself by the beep.
std::string OVFindPanel::ShowAdvancedForWindow(GtkWindow* window)
{
    if (AdvancedShown() || !BeginAdvanced(window, [](uint64_t flags) {
            OVFindBar::SetFindFlags(flags);
            if (OVFindPanel* panel = IfMade())
                panel->ShowHide();
        })) {
        OVBeep(2);
        return {};
    }
    return {};
}

GtkWindow* OVFindPanel::AdvancedWindow()
{
    return AdvancedShown() ? AdvancedShown()->Window() : nullptr;
}

// ---- the batch list's owner ---------------------------------------------------------------

void OVFindPanel::BatchListTakeFields()
{
    TakeFields();
    TakeOptions();
}

std::u16string OVFindPanel::BatchListFindString()
{
    // Reads the batch page that fits m_bReplace, even if a normal page is showing.
    return BoxText(m_pages[m_bReplace ? 3 : 2], false);
}

std::u16string OVFindPanel::BatchListReplaceString()
{
    // Page 3 is the only batch page with a replace box, so it is read whatever is showing.
    return BoxText(m_pages[3], true);
}

uint64_t OVFindPanel::BatchListFindFlags()
{
    return OVFindBar::FindFlags();
}

// The strings and flags are set with the listener held back, so one AppFindChanged at the end
// shows them together instead of a refresh after each. The replace string of the item is used only
// on a replace page.
void OVFindPanel::BatchListSelectedItem(const OVBatchItem& item)
{
    ++m_writing;
    OVFindBar::SetFindString(item.find);
    if (m_bReplace)
        OVFindBar::SetReplaceString(item.replace);
    OVFindBar::SetFindFlags(OVFindPanelBatch::ChosenFlags(OVFindBar::FindFlags(), item.Flags()));
    --m_writing;
    AppFindChanged(false);
}

// ---- commands -----------------------------------------------------------------------------

void OVInstallFindPanelCommands()
{
    // Launching finished: the old lines-to-search default moves into the host settings.
    OVLaunchHook(OVLaunchStep::FindLinesSearch) = [] {
        ::OVFindPanel::ApplyLinesSearch();
        return 0;
    };
    ::OVFindPanel::SetShower([](bool replace, bool batch) {
        // Shared() builds the panel the first time it is asked for, so nothing is built until a
        // find dialog is wanted.
        OVFindPanel::Shared().ShowPage(replace, batch);
        return true;
    });
    for (const bool replace : {false, true}) {
        COVCommandPerformer performer;
        // replace is captured by value, so each of the two performers keeps its own page.
        performer.perform = [replace](int64_t, const COVCommandObject&) { OVFindPanel::Shared().ShowPage(replace, false); };
        OVSetCommandPerformer(replace ? "showReplaceDialog:" : "showFindDialog:", std::move(performer));
    }
}

}  // namespace ov::gtk
