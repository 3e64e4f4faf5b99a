#pragma once
// OVWizard: the base of the step-by-step dialogs. Several templates are the pages of one modal
// window (a GtkStack) with "< Back", "Next >" (reading "Finish" on the last page) and "Cancel";
// a subclass approves leaving each page forwards and finishing, and hears every click and
// every change of a text field. When any page has resize rules the window is resizable and
// comes back at its last size, kept under the first page's name in "OVDialogSizes".
//
// Layout in points, the content W × (H + 52) where W × H are the largest template sizes: the
// pages above, a separator line 12 points in from both sides, and the buttons 10 points above
// the bottom, 32 high, laid out from the right edge less 12: Next, Back touching it, Cancel 12
// points left of Back; each at least 96 wide, Next as wide as its wider title. Main thread only.

#include "app/dialogs/gtk/dialog_controller.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

class OVWizard : public std::enable_shared_from_this<OVWizard> {
public:
    OVWizard() = default;
    virtual ~OVWizard();
    OVWizard(const OVWizard&) = delete;
    OVWizard& operator=(const OVWizard&) = delete;

    /// A wizard of class TWizard over the pages; null when any template is unknown.
    template <class TWizard = OVWizard, class... TArgs>
    static std::shared_ptr<TWizard> Make(const std::vector<std::string>& pages, std::string_view title, TArgs&&... args)
    {
        auto wizard = std::make_shared<TWizard>(std::forward<TArgs>(args)...);
        if (!wizard->InitWithPagesTitle(pages, title))
            return nullptr;
        return wizard;
    }

    /// initWithPages:title: builds the window with page 0 shown; false when any template is
    /// unknown (or there are no pages). Once, on a wizard held by a shared_ptr.
    bool InitWithPagesTitle(const std::vector<std::string>& pages, std::string_view title);
    /// beginSheetForWindow:completion: makes the window resizable when a page has resize rules
    /// and shows it modally over parent; returns at once. The completion gets true when the
    /// wizard finished, false when it was cancelled or closed (also with its parent).
    void BeginSheetForWindow(GtkWindow* parent, OVDialogCompletion completion);
    bool WorksWhenModal() const { return true; }

    /// page, showPage: (clamped to the pages).
    int32_t Page() const { return m_iPage; }
    void ShowPage(int32_t index);
    /// back: the previous page (no hook); next: GoNext; cancel: Finish(false).
    void Back() { ShowPage(m_iPage - 1); }
    void Next() { GoNext(); }
    void Cancel() { Finish(false); }
    /// goNext: leaves the page when WizardLeavePage agrees: to the next page (false), or on the
    /// last page finishes when WizardFinish agrees (true).
    bool GoNext();
    /// nextToFinish: GoNext until it finishes or the page stays, at most pages + 1 times.
    bool NextToFinish();
    /// finish: keeps the size, closes the window and runs the completion once.
    void Finish(bool ok);
    /// makeResizable: when a page has resize rules and the window is not resizable yet: the
    /// minimum is the size now; the kept size comes back (within the work area of parent's
    /// monitor).
    void MakeResizable(GtkWindow* parent = nullptr);

    /// control: the control with the identifier on the first page that has one, or null;
    /// idOf: a control's identifier from the page that holds it, or empty.
    GtkWidget* Control(std::string_view id) const;
    std::string IdOf(GtkWidget* control) const;
    /// controlClicked: radio partners off, then WizardCommand; controlTextDidChange: a text
    /// field changed, WizardCommand with its identifier.
    void ControlClicked(GtkWidget* sender);
    void ControlTextDidChange(GtkWidget* field);

    /// Hooks: wizardCommand:sender: (empty here), wizardLeavePage: (whether the page may be
    /// left forwards; true here), wizardFinish (true here), wizardHelpDialog: (the dialog
    /// whose help to show for a page; the page itself here).
    virtual void WizardCommand(const std::string& id, GtkWidget* sender);
    virtual bool WizardLeavePage(int32_t page);
    virtual bool WizardFinish();
    virtual std::string WizardHelpDialog(const std::string& page);

    GtkWindow* Window() const { return m_window ? GTK_WINDOW(m_window.Get()) : nullptr; }
    OvDialogView* PageView(int32_t index) const;
    GtkWidget* BackButton() const { return m_back; }
    GtkWidget* NextButton() const { return m_next; }
    GtkWidget* CancelButton() const { return m_cancel; }
    bool Resizable() const { return m_bResizable; }
    /// The size key: the first page's name.
    const std::string& SizeKey() const { return m_sSizeKey; }

private:
    void KeepSize();
    void MakeButtons(int width);

    GObjectPtr<OvDialogPanel> m_window;
    std::vector<GObjectPtr<OvDialogView>> m_pages;
    std::vector<std::string> m_pageNames;
    std::vector<GtkWidget*> m_pageBoxes;
    GtkWidget* m_pageBox = nullptr;
    GtkWidget* m_back = nullptr;
    GtkWidget* m_next = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkWidget* m_line = nullptr;
    int32_t m_iPage = 0;
    std::string m_sNext, m_sFinish;
    OVDialogCompletion m_completion;
    bool m_bResizable = false;
    bool m_bShown = false;
    std::string m_sSizeKey;
    COVSize m_sizePageBoxBase;
    std::map<int32_t, COVSize> m_pageBaseSizes;
};

}  // namespace ov::gtk
