#pragma once
// What the editor pane's find entries share: the follow-ups after a command and the
// check for a text the commands would cut short.

#include "app/find/find_errors.h"
#include "app/pane/gtk/editor_pane.h"
#include "core/search/find_string.h"

#include <cstdint>
#include <string>

namespace ov::gtk::entry {

/// The follow-ups after a command, and a refusal for want of a selection in words.
inline int32_t Finish(COVPane& pane, int32_t status, bool scroll)
{
    pane.TextEdited();
    pane.CaretMoved(scroll);
    if (status == int32_t(0xA0000012u))
        pane.window->ReportText(OVFindErrorText(status));
    return status;
}

/// A text holding U+0000 would be cut short at it by the commands: the find's own check.
using ::HoldsNul;
/// The status of an entry that refuses a find or replacement text holding U+0000, nothing
/// done (a status of its own: the core's 0x80070057 stands for other bad arguments).
inline constexpr int32_t TextHoldsNul = int32_t(0xA00000CDu);

}  // namespace ov::gtk::entry
