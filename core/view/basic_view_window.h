#pragma once
// ov::IBasicViewWindow: what the pane object asks of the window of its pane. The pane
// host implements it; every call comes on the main thread.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>

namespace ov {

class IBasicViewWindow {
public:
    /// The text or the view state changed: redraw and bring dependent displays up to date.
    virtual void OnTextEdited() = 0;
    /// Lines [first, end) changed.
    virtual void OnLinesEdited(int64_t first, int64_t end) = 0;
    /// The caret moved; with scroll, first scroll so that it is visible.
    virtual void OnCaretMoved(bool scroll) = 0;
    /// Repaint the text area; the text did not change.
    virtual void InvalidateText() = 0;
    virtual void ScrollPage(bool down) = 0;
    /// Scroll horizontally so that the view column is shown.
    virtual void ScrollToColumn(int32_t column) = 0;
    virtual void Beep() = 0;
    /// Ask whether the read-only heading lines may be edited; on yes the setting is off
    /// and the answer is true.
    virtual bool AskClearReadOnlyHeadings() = 0;
    /// An operation failed with status (out of memory is shown as an alert).
    virtual void ReportError(HRESULT status) = 0;
    /// Tells the user something in words (a command refused, and why).
    virtual void ShowMessage(const std::u16string& text) = 0;

protected:
    ~IBasicViewWindow() = default;
};

}  // namespace ov
