#pragma once
// The Find panel on screen: one non-modal window with four pages, Find, Replace, Batch Find
// and Batch Replace, over the shared find state. It shows that state in its boxes and option
// controls, writes the user's edits back, and sends every command to the current document
// (else the frontmost document window's). Closing it only hides it; it stays transient for
// the active document window. The rules it follows are app/find/find_panel.h's.
//
// Typing in the find box finds incrementally and highlights all matches once no input waits
// (keys typed during a long scan coalesce); a find string written by the panel itself (a
// change told by another window, the initial text) runs neither. Main thread only.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/find/batch_commands.h"
#include "app/find/batch_list_model.h"
#include "app/find/find_boxes.h"
#include "app/find/find_panel.h"
#include "app/find/syntax_menu.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

class OVBatchList;
class COVFindPanelBatchHost;
class OVPanelResizer;

/// Gives the one-line boxes (combos) editorFont's family at their own point size and the
/// multi-line boxes (texts) editorFont itself; with no editorFont every box shows its own font
/// again. A box never given the editor font is left alone.
void OVApplyFindEditorFont(const std::vector<GtkWidget*>& combos, const std::vector<GtkTextView*>& texts,
                           const PangoFontDescription* editorFont);

class OVFindPanel final : public ::OVFindPanel, public OVBatchListOwner, public std::enable_shared_from_this<OVFindPanel> {
public:
    /// The panel, made on first use, never freed.
    static OVFindPanel& Shared();
    /// The panel when it was made, else null.
    static OVFindPanel* IfMade();
    ~OVFindPanel() override;

    GtkWindow* Window() const { return m_window; }
    bool Visible() const;
    /// showReplace: / showReplace:batch: the page (made current, the window shown and focused).
    void ShowReplace(bool replace) { ShowPage(replace, m_bBatch); }
    void ShowPage(bool replace, bool batch);
    bool ShowsReplace() const { return m_bReplace; }
    bool ShowsBatch() const { return m_bBatch; }
    bool Multiline() const { return m_bMultiline; }
    void SetMultiline(bool on);
    /// Orders the panel out and erases the automatic highlight.
    void Close();

    /// The page at an index (Find, Replace, Batch Find, Batch Replace) and the current one.
    OvDialogView* PageView(int index) const { return m_pages[size_t(index)].view; }
    OvDialogView* CurrentView() const { return PageView(Index()); }
    /// The current page's control with the identifier, or null.
    GtkWidget* CurrentControl(std::string_view id) const;
    /// The find box of the current form on the current page (an entry or a text view).
    GtkWidget* FindBox() const;
    GtkWidget* ReplaceBox() const;
    std::u16string FindText() const;
    std::u16string ReplaceText() const;
    /// Writes text into both forms of every page's find box (the handlers do not run).
    void SetFindTexts(const std::u16string& text);

    void TakeFields();
    void TakeOptions();
    bool Option(std::string_view id) const;
    bool AllDocuments() const { return Option("IDC_OPEN_DOC"); }
    /// appFindChanged: the shared state into all pages; notified: told by another window.
    void AppFindChanged(bool notified);
    void ShowHide();
    /// The action of every control of the pages.
    void ControlClicked(GtkWidget* control, const std::string& id);

    void ShowMessage(const std::string& text, bool error);
    const std::string& Message() const { return m_sMessage; }
    /// The target document: the current document, else the frontmost document window's; 0
    /// for none (documentView beeps).
    static uint64_t DocumentViewOrNil();
    static uint64_t DocumentView();

    void FindIncremental();
    void AutoHighlight();
    void EraseAutoHighlight();

    /// The commands of the buttons.
    void FindNext();
    void FindPrevious();
    void Count();
    void SelectAll();
    void Bookmark();
    void Extract(GtkWidget* sender);
    void Replace();
    void ReplaceAll();
    void AddToBatch(GtkWidget* sender);
    /// checkBeforeSearch:flags: then(go on) once answered: at once without the question, after
    /// the CR alert otherwise.
    void CheckBeforeSearch(std::function<void()> then);
    /// The CR question for find: answered(true) to go on (the separate CR/LF bit set when the
    /// user chose it), answered(false) when declined.
    void AskSeparateCRLF(const std::u16string& find, std::function<void(bool go)> answered);
    /// The CR question or the multiple-selection question on screen (tests), or null.
    GtkWindow* Question() const { return m_question; }

    /// showAdvanced: the advanced options as a sheet on the panel.
    void ShowAdvanced();
    /// showAdvancedForWindow: the same over another window (the find bar's); empty when shown,
    /// else the refusal for the status bar.
    static std::string ShowAdvancedForWindow(GtkWindow* window);
    /// The advanced options sheet on screen (tests), or null.
    static GtkWindow* AdvancedWindow();

    /// popUpMenuOf:replace: the syntax menu of a box under its button; the popover.
    GtkPopover* PopUpMenuOf(GtkWidget* button, bool replace);
    /// menuItemChosen: what a chosen item of that menu does.
    void MenuItemChosen(const COVSyntaxItem& item);

    OVBatchList* BatchList() const { return m_batchList.get(); }
    /// The batch commands of the batch pages and their host.
    OVFindPanelBatch& Batch() { return *m_batch; }
    COVFindPanelBatchHost& BatchHost() { return *m_batchHost; }

    // OVBatchListOwner
    bool BatchListOfReplace() override { return m_bReplace; }
    void BatchListTakeFields() override;
    std::u16string BatchListFindString() override;
    std::u16string BatchListReplaceString() override;
    uint64_t BatchListFindFlags() override;
    void BatchListSelectedItem(const OVBatchItem& item) override;
    _GtkWindow* BatchListWindow() override { return m_window; }

private:
    struct CPage {
        OvDialogView* view = nullptr;
        GtkWidget* content = nullptr;
        std::unique_ptr<::OVFindBoxes> boxes;
        std::vector<GtkWidget*> controls;
        std::string caption;
    };

    OVFindPanel() = default;
    void Build();
    int Index() const { return int(m_bReplace) + 2 * int(m_bBatch); }
    CPage& Current() { return m_pages[size_t(Index())]; }
    const CPage& Current() const { return m_pages[size_t(Index())]; }
    void LayOut();
    void SetUpBoxes(CPage& page);
    GtkWidget* Box(const CPage& page, bool replace) const;
    GtkTextView* MultiText(const CPage& page, bool replace) const;
    std::u16string BoxText(const CPage& page, bool replace) const;
    void SetBoxText(CPage& page, bool replace, const std::u16string& text);
    bool IsEditing(const CPage& page, bool replace) const;
    COVFindPage ReadPage(const CPage& page) const;
    void WritePage(CPage& page, const COVFindPage& state);
    void TextChanged(GtkWidget* box);
    void ScheduleIncremental();
    static gboolean RunIncremental(gpointer data);
    void TakeInitialFindText();
    void AfterFind();
    void FindForward(bool forward);
    void CloseIfFinished();
    void Run(bool takeOptions, bool check, std::function<void(uint64_t id)> command);
    void StoreOption(const std::string& id, bool on);
    void AskMultipleSelections();
    void Follow(GtkWindow* active);
    void Swap();
    void FocusFindBox();
    /// The editor font into every box of the four pages, or their own fonts back.
    void ApplyEditorFont();

    GtkWindow* m_window = nullptr;
    std::array<CPage, 4> m_pages;
    std::shared_ptr<OVBatchList> m_batchList;
    std::unique_ptr<COVFindPanelBatchHost> m_batchHost;
    std::unique_ptr<OVFindPanelBatch> m_batch;
    std::string m_sAdvancedTitle;
    std::string m_sMessage;
    bool m_bReplace = false;
    bool m_bBatch = false;
    bool m_bMultiline = false;
    /// The find string the panel last showed or stored: a notification with the same string
    /// is an option change and never switches the boxes to multi-line.
    std::u16string m_sKnownFind;
    bool m_bShownOnce = false;
    std::shared_ptr<OVPanelResizer> m_resizer;
    /// The syntax menu open belongs to the replace box.
    bool m_menuReplace = false;
    /// The panel writes its own controls: their handlers do nothing.
    int m_writing = 0;
    int m_showing = 0;  // inside ShowPage: the panel about to show rules the options
    guint m_incremental = 0;
    int m_incrementalWaits = 0;
    GtkWindow* m_question = nullptr;
    uint64_t m_listener = 0;
    /// The application whose active window the panel follows (compared, never used).
    gpointer m_app = nullptr;
};

/// Installs the performers of Find… and Replace… (the panel's Find and Replace pages) and the
/// shower the batch panel uses.
void OVInstallFindPanelCommands();

}  // namespace ov::gtk
