#pragma once
// OVPanelResizer: the resizing of a panel that shows one of several template contents at a
// time (the find panel under "OVFindPanelGrowth", the find-in-files panel under
// "OVGrepPanelGrowth"). Every content gets the one growth the user gave the panel (the rules
// are COVPanelGrowth's, panel_growth.h), its dialog view lays its controls out by the content's
// resize rules (OVFindResizeRules for the find contents), and the growth is written to the
// user defaults once the user's resizing settles. Sizes the panel is given from code never
// change the growth.
//
//     auto resizer = OVPanelResizer::InitWithWindowKey(panel, "OVFindPanelGrowth");
//     resizer->SetBaseOfContentViewRulesCategoryVertical(box, view, OVFindResizeRules(false, true, false), 2, true);
//     resizer->ShowContent(box);
//     resizer->SizeWindowToContent(box);
//
// Main thread only; the resizer holds the window weakly.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/panel_growth.h"
#include "app/dialogs/model/resize_layout.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ov::gtk {

class OVPanelResizer : public std::enable_shared_from_this<OVPanelResizer> {
public:
    /// initWithWindow:key: reads the growth stored under key and follows window's resizing.
    static std::shared_ptr<OVPanelResizer> InitWithWindowKey(GtkWindow* window, std::string key);
    ~OVPanelResizer();
    OVPanelResizer(const OVPanelResizer&) = delete;
    OVPanelResizer& operator=(const OVPanelResizer&) = delete;

    /// Registers content at its present size as its base, gives view the rules and the
    /// category and begins its resize layout; the view then fills the content.
    void SetBaseOfContentViewRulesCategoryVertical(GtkWidget* content, OvDialogView* view,
                                                   std::vector<COVResizeRule> rules, uint64_t category, bool vertical);
    /// The size the panel's content should have for content (its own size when unregistered).
    COVSize SizeOfContent(GtkWidget* content) const;
    /// The panel's size limits for content (nothing for an unregistered content).
    void ShowContent(GtkWidget* content);
    /// Sizes the panel from code to SizeOfContent(content): the growth stays.
    void SizeWindowToContent(GtkWidget* content);
    /// Follows the user's resizing: the growth from the content's size now.
    void WindowResized();
    /// Ends the resize layout of every registered dialog view.
    void EndLayouts();

    COVSize Growth() const { return m_growth.Growth(); }
    /// Writes the growth under the key.
    void StoreGrowth();

private:
    OVPanelResizer() = default;
    static void OnLayout(GdkSurface* surface, int width, int height, gpointer data);
    static void OnRealize(GtkWidget* window, gpointer data);
    GtkWindow* Window() const;
    GtkWidget* ShownContent() const;

    GWeakRef m_window {};
    std::string m_sKey;
    COVPanelGrowth m_growth;
    std::map<GtkWidget*, OvDialogView*> m_views;
    bool m_bSizing = false;
    bool m_bStorePosted = false;
    // What the handlers connected to hold (cleared when the resizer goes).
    std::shared_ptr<std::weak_ptr<OVPanelResizer>> m_pSelf;
};

}  // namespace ov::gtk
