// The editor pane's find-all entries: count the matches, select or bookmark all of them,
// and extract them (of one text, of several documents, of a batch) into a document the
// caller made, over the pane object's find-all commands, as the find bar and the find
// panel call them.

#include "app/find/extract_options.h"
#include "app/find/find_errors.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_entry_support.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

namespace ov::gtk {

namespace {

constexpr int32_t Failed = int32_t(0x80004005u);

using entry::Finish;
using entry::HoldsNul;

/// The pane of editor with its counts set to 0 first; null without one.
COVPane* PaneOf(OvEditorView* editor, int64_t* count, int64_t* lines = nullptr)
{
    if (count)
        *count = 0;
    if (lines)
        *lines = 0;
    return editor ? OVPaneOf(editor) : nullptr;
}

/// The context lines and separator of an extract: none, or with the pane's extract display
/// of flags on, the stored ones of the display mode flags hold (the separator only when a
/// block has context lines to be told apart by).
struct CExtractContext {
    int32_t above = 0;
    int32_t below = 0;
    std::u16string separator;
    const char16_t* Separator() const { return separator.empty() ? nullptr : separator.c_str(); }
};

CExtractContext ContextOf(const COVPane& pane, uint64_t flags)
{
    CExtractContext context;
    const int32_t mode = OVExtractOptions::OutputDisplayOfFlags(flags);
    if (!pane.extractDisplayOfFlags || mode < 0)
        return context;
    context.above = OVExtractOptions::LinesAboveForOutputDisplay(mode);
    context.below = OVExtractOptions::LinesBelowForOutputDisplay(mode);
    if (context.above > 0 || context.below > 0)
        context.separator = OVExtractOptions::Separator();
    return context;
}

}  // namespace

void OVSetExtractDisplayOfFlags(OvEditorView* editor, bool on)
{
    if (COVPane* pane = editor ? OVPaneOf(editor) : nullptr)
        pane->extractDisplayOfFlags = on;
}

int32_t OVCountString(OvEditorView* editor, const std::u16string& find, uint64_t flags, int64_t* count)
{
    return OVCountString(editor, find, flags, count, nullptr);
}

int32_t OVCountString(OvEditorView* editor, const std::u16string& find, uint64_t flags, int64_t* count,
                      int64_t* lines)
{
    COVPane* pane = PaneOf(editor, count, lines);
    if (!pane)
        return Failed;
    if (HoldsNul(find))
        return entry::TextHoldsNul;
    return Finish(*pane, pane->view->Count(find.c_str(), flags, count, lines), false);
}

int32_t OVSelectAllString(OvEditorView* editor, const std::u16string& find, uint64_t flags, int64_t* count)
{
    COVPane* pane = PaneOf(editor, count);
    if (!pane)
        return Failed;
    if (HoldsNul(find))
        return entry::TextHoldsNul;
    // Several selections only while the user allows them.
    if (!g_HostSettings.m_bEnableMultiSel || pane->doc->IsEmpty())
        return 1;
    return Finish(*pane, pane->view->SelectAllFound(find.c_str(), flags, count, nullptr), true);
}

int32_t OVBookmarkAllString(OvEditorView* editor, const std::u16string& find, uint64_t flags, int64_t* count)
{
    COVPane* pane = PaneOf(editor, count);
    if (!pane)
        return Failed;
    if (HoldsNul(find))
        return entry::TextHoldsNul;
    int64_t matches = 0;
    return Finish(*pane, pane->view->BookmarkAllFound(find.c_str(), flags, &matches, count), false);
}

int32_t OVExtractString(OvEditorView* editor, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags, CBasicDoc& into, int64_t* count)
{
    COVPane* pane = PaneOf(editor, count);
    if (!pane)
        return Failed;
    if (HoldsNul(find) || HoldsNul(replace))
        return entry::TextHoldsNul;
    const char16_t* replacement = replace.empty() ? nullptr : replace.c_str();
    const CExtractContext context = ContextOf(*pane, flags);
    if (HoldsNul(context.separator))
        return OVSeparatorHoldsNul;
    return Finish(*pane,
                  pane->view->Extract(find.c_str(), replacement, flags & ~ovFindReplaceOpenDoc, into, count,
                                      context.above, context.below, context.Separator(), nullptr, nullptr),
                  false);
}

int32_t OVExtractString(OvEditorView* editor, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags, CBasicDoc& into, int64_t* count, const std::vector<CBasicDoc*>& documents)
{
    COVPane* pane = PaneOf(editor, count);
    if (!pane)
        return Failed;
    if (HoldsNul(find) || HoldsNul(replace))
        return entry::TextHoldsNul;
    const char16_t* replacement = replace.empty() ? nullptr : replace.c_str();
    const CExtractContext context = ContextOf(*pane, flags);
    if (HoldsNul(context.separator))
        return OVSeparatorHoldsNul;
    return Finish(*pane,
                  pane->view->Extract(find.c_str(), replacement, flags | ovFindReplaceOpenDoc, into, count,
                                      context.above, context.below, context.Separator(), &documents, nullptr),
                  false);
}

int32_t OVExtractBatch(OvEditorView* editor, const std::vector<CBasicDoc::CMultiItem>& items, bool replace,
                       uint64_t flags, const std::u16string& separator, CBasicDoc& into, int64_t* count)
{
    COVPane* pane = PaneOf(editor, count);
    if (!pane)
        return Failed;
    if (HoldsNul(separator))
        return entry::TextHoldsNul;
    for (const CBasicDoc::CMultiItem& item : items)
        if (HoldsNul(item.strFind) || HoldsNul(item.strReplace))
            return entry::TextHoldsNul;
    // Without the replacements whole matching lines are written.
    if (!replace)
        flags |= ovFindLineOnly;
    const char16_t* heading = separator.empty() ? nullptr : separator.c_str();
    return Finish(*pane,
                  pane->view->ExtractMulti(items, replace, flags, into, count, 0, 0, nullptr, heading), false);
}

}  // namespace ov::gtk
