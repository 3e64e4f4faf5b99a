#pragma once
// A run of piece records: the old text of a step whose lines held line breaks of their own
// (records joined into one line each) is recorded in pieces at one place, those of such a
// line read with their breaks kept inside it, the others with their breaks as line ends
// (SaveTakenText). Undo puts the whole run back by one insertion, which makes every line
// once, so the replay is linear in the text however many pieces it holds; its way back is
// one inserted range, whose Redo is one deletion.

#include "core/document/history/history_list.h"
#include "core/runtime/platform/status.h"

#include <cstddef>

class CDocCore;
struct CPointU;

/// The first record of the run of piece records that ends at list[last] (the one a backwards
/// replay meets first): text records at list[last]'s place, each continuing the group of the
/// one before it, at least one read with breaks kept and one with line ends, every kept
/// piece beside the others at a line boundary (the pieces a text is cut in); in any mode (a
/// document that left the separated-values mode keeps the lines it joined). last itself when
/// there is no such run.
size_t PieceRunStart(const CHistoryList& list, size_t last);

/// Puts the text of list[first..last] back at its place (pos: in, that place; out, the end
/// of the text) by one insertion, as the ordinary insertion of the replay (quiet: the views
/// are told later) and with its undo record. InsertStringLogical's status; memory running out
/// before the insertion raises with the text as it was.
ov::HRESULT InsertPieceRun(CDocCore& doc, const CHistoryList& list, size_t first, size_t last, CPointU& pos,
                           bool quiet);
