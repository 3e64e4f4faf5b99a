#pragma once
// A run of piece records: the text records of one step at one place, such as the old text
// of a step whose lines held line breaks of their own (records joined into one line each),
// recorded in pieces, those of such a line read with their breaks kept inside it, the others
// with their breaks as line ends (SaveTakenText), or the old texts of many deletions at one
// place. Undo puts the whole run back by one insertion, which makes every line once, so the
// replay is linear in the text however many pieces it holds (one insertion a record moved
// every line after the place each time); its way back is one inserted range, whose Redo is
// one deletion.

#include "core/document/history/history_list.h"
#include "core/runtime/platform/status.h"

#include <cstddef>

class CDocCore;
struct CPointU;

/// The first record of the run of piece records that ends at list[last] (the one a backwards
/// replay meets first): text records at list[last]'s place, each continuing the group of the
/// one before it, at least two of them holding text, no piece's text starting with an LF
/// after a CR that ends a piece of the other kind (kept or plain: one insertion would make
/// the two one CR LF); in any mode. last itself when there is no such run. The breaks of a
/// record read with breaks kept are never line ends (wherever it meets the others: at a line
/// boundary, or inside a line, as the pieces of several deletions at one place may), so any
/// records at one place, the pieces of one text or of several deletions there, come back by
/// one insertion, whose kept spans are the kept records' texts, as they would one by one.
size_t PieceRunStart(const CHistoryList& list, size_t last);

/// Seam for tests: true makes PieceRunStart and CPieceRuns answer last itself, so that every
/// piece record is replayed by itself (the reference a test compares the one insertion with).
extern bool g_bPieceRunsRecordByRecord;

/// PieceRunStart for the records of one list replayed backwards: the chain of records at one
/// place is walked once, when its last record is asked for, and its other records are then
/// answered at once, so that a step of many deletions at one place is replayed in linear time.
/// The list must not change between calls.
class CPieceRuns {
public:
    explicit CPieceRuns(const CHistoryList& list) : m_list(list) {}

    /// As PieceRunStart(list, last).
    size_t Start(size_t last);

private:
    static constexpr size_t npos = size_t(-1);

    const CHistoryList& m_list;
    /// The chain last walked: [m_nChain, m_nChainLast], with the second of its records that
    /// hold text (npos: none).
    size_t m_nChain = npos, m_nChainLast = 0;
    size_t m_nSecondText = npos;
    /// The first record of the chain whose text starts with an LF after a CR ending a piece of
    /// the other kind (npos: none).
    size_t m_nFirstApart = npos;
};

/// Puts the text of list[first..last] back at its place (pos: in, that place; out, the end
/// of list[first]'s text in it, where the replay record by record leaves the caret) by one
/// insertion, as the ordinary insertion of the replay (quiet: the views
/// are told later) and with its undo record. InsertStringLogical's status; memory running out
/// before the insertion raises with the text as it was. The run's text is copied into one
/// text first: Undo of such a step needs room for a second copy of its old text.
ov::HRESULT InsertPieceRun(CDocCore& doc, const CHistoryList& list, size_t first, size_t last, CPointU& pos,
                           bool quiet);
