#pragma once
// The undo round of a model's command that changed its document: Undo, Redo, and Undo and
// Redo once more, each compared with what the pane showed before and after the command.

#include <string>

namespace ov::test {

/// "" when the round holds, else what went wrong: Undo gives before back (what Redo offers
/// aside), Redo gives after (what Undo offers aside: Redo writes its history records anew,
/// their count is not a count of steps); with again, Undo once more gives before and a second
/// Redo gives after's text. fit(seen, first) mends, in what an Undo gave (the first Undo when
/// first), what a known leftover changes. The pane p offers View(), Seen() and Text(); TSeen
/// has `text`, `undo`, `redo` and ==, and its `Describe` is found by argument lookup.
template <class TPane, class TSeen, class TFit>
std::string UndoRedoRound(TPane& p, const TSeen& before, const TSeen& after, bool again, TFit&& fit)
{
    if (p.View().UndoRedo(false) != 1)
        return ": no undo";
    TSeen undone = p.Seen();
    undone.redo = before.redo;
    fit(undone, true);
    if (!(undone == before))
        return ": undo gives " + Describe(undone) + " wanted " + Describe(before);
    if (p.View().UndoRedo(true) != 1)
        return ": no redo";
    TSeen redone = p.Seen();
    redone.undo = after.undo;
    if (!(redone == after))
        return ": redo gives " + Describe(redone) + " wanted " + Describe(after);
    if (!again)
        return "";
    if (p.View().UndoRedo(false) != 1)
        return ": no undo after redo";
    TSeen second = p.Seen();
    second.undo = before.undo;
    second.redo = before.redo;
    fit(second, false);
    if (!(second == before))
        return ": undo after redo gives " + Describe(second) + " wanted " + Describe(before);
    if (p.View().UndoRedo(true) != 1 || p.Text() != after.text)
        return ": no second redo";
    return "";
}

/// What `UndoRedoRound` takes when no leftover is mended.
inline constexpr auto NothingToFit = [](auto&, bool) {};

}  // namespace ov::test
