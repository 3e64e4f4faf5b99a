// The editor pane's replace entries: replace the selected match, replace all, find and
// replace with a batch of find strings, and highlight several strings, over the pane
// object's replace commands, as the find bar, the replace dialog and the batch list call them.

#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_entry_support.h"
#include "app/pane/pane_geometry.h"
#include "core/search/find_flags.h"

namespace ov::gtk {

namespace {

constexpr int32_t Failed = int32_t(0x80004005u);
/// The bits of the flags a highlight of several strings keeps: match case, whole word.
constexpr uint64_t HighlightBits = ovFindReplaceCase | ovFindReplaceOnlyWord;

using entry::Finish;
using entry::HoldsNul;

bool AnyHoldsNul(const std::vector<CBasicDoc::CMultiItem>& items)
{
    for (const CBasicDoc::CMultiItem& item : items)
        if (HoldsNul(item.strFind) || HoldsNul(item.strReplace))
            return true;
    return false;
}

}  // namespace

void OVHighlightStrings(OvEditorView* editor, const std::vector<std::u16string>& strings, uint64_t flags)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return;
    std::vector<CBasicDoc::CMultiItem> items;
    items.reserve(strings.size());
    for (const std::u16string& text : strings)
        if (!text.empty() && !HoldsNul(text))
            items.push_back(CBasicDoc::CMultiItem{text, std::u16string(), flags & HighlightBits});
    pane->view->SetFindHiliteMulti(items, flags & HighlightBits);
    pane->TextEdited();
}

int32_t OVReplaceString(OvEditorView* editor, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return Failed;
    if (HoldsNul(find) || HoldsNul(replace))
        return entry::TextHoldsNul;
    return Finish(*pane, pane->view->Replace(find.c_str(), replace.c_str(), flags), true);
}

int32_t OVReplaceAllString(OvEditorView* editor, const std::u16string& find, const std::u16string& replace,
                           uint64_t flags, int64_t* count)
{
    if (count)
        *count = 0;
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return Failed;
    if (HoldsNul(find) || HoldsNul(replace))
        return entry::TextHoldsNul;
    return Finish(*pane, pane->view->ReplaceAll(find.c_str(), replace.c_str(), flags, count), false);
}

int32_t OVFindBatch(OvEditorView* editor, const std::vector<CBasicDoc::CMultiItem>& items, bool next, bool around)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return Failed;
    if (AnyHoldsNul(items))
        return entry::TextHoldsNul;
    const uint64_t flags = (next ? ovFindNext : 0) | (around ? ovFindAround : 0);
    return Finish(*pane, pane->view->FindMulti(items, flags), true);
}

int32_t OVReplaceBatch(OvEditorView* editor, const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags,
                       int64_t* count)
{
    if (count)
        *count = 0;
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return Failed;
    if (!OVDocEditable(*pane->doc))
        return Failed;
    if (AnyHoldsNul(items))
        return entry::TextHoldsNul;
    return Finish(*pane, pane->view->ReplaceMulti(items, flags, count), false);
}

}  // namespace ov::gtk
