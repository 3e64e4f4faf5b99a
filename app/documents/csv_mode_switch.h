#pragma once
// The switch of a document's separated-values mode: the line breaks held inside quoted
// cells become real line breaks before a mode that reads them differently takes over, then
// the whole document is laid out in the new mode through the document's progress (Stop
// leaves the old mode and layout as they were); the mode a file takes when it is opened;
// what a mode gives a document it is set in (heading lines and columns, cell mode).

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <memory>

class CBasicDoc;
struct CCsvSwitchBefore;

/// The status of a mode switch refused because the document is still being read.
inline constexpr ov::HRESULT E_CSV_MODE_WHILE_READING = ov::E_ABORT;

/// Puts doc in mode (0: no separated values; otherwise a 1-based position in the mode
/// table). 0 when done, 1 when the document is in that mode already, 0x80070057 for a mode
/// the table does not hold, 0x80004004 when stopped through the progress or while the
/// document reads; the status of the split or the layout when either fails (out of memory
/// for a layout that could not check every piece). A stop or failure before the new mode
/// joined any record leaves the document as it was: records the split made into several
/// lines are joined again, the undo list, the modified flag, the old mode, the layout and
/// the messages are as before. A failure after some records were joined keeps the new mode
/// (the text is whole) and answers the failure.
ov::HRESULT OVSwitchCsvMode(CBasicDoc& doc, int64_t mode);

/// The switch in three steps, for a caller that runs the middle one on the document's work
/// queue: OVPrepareCsvModeSwitch (main thread) checks the mode and notes what the document
/// is (S_OK: go on; any other answer is OVSwitchCsvMode's and nothing changed);
/// OVRunCsvModeSwitch (any thread, nothing else reading the document) splits, lays out and
/// puts back as OVSwitchCsvMode does, reporting to the document's progress without showing
/// it, and tells no view; OVFinishCsvModeSwitch (main thread, whatever the run answered)
/// tells the views, and leaves cell mode outside a mode.
struct COVCsvModeSwitch {
    uint8_t m_nMode = 0;
    /// Whether the run shows the document's progress (a run on the main thread).
    bool m_bShowProgress = false;
    std::shared_ptr<CCsvSwitchBefore> m_pBefore;
};
ov::HRESULT OVPrepareCsvModeSwitch(CBasicDoc& doc, int64_t mode, COVCsvModeSwitch& job);
ov::HRESULT OVRunCsvModeSwitch(CBasicDoc& doc, COVCsvModeSwitch& job);
void OVFinishCsvModeSwitch(CBasicDoc& doc);

/// The open of a file, after its read succeeded: the mode it had (a file read again), else the first mode the document's
/// configuration lets fit (its detection mask, DetectCSV) is set and the whole document is
/// laid out in it; in a mode whose quotes may hold line breaks each such record becomes one
/// line. The history is fresh: that join is no undo step, and the document stays unedited
/// (its text saves to the file's bytes). The mode found, 0 when none fits (nothing changed).
/// A layout stopped or failing part-way leaves the document in no mode with its lines whole.
uint8_t OVDetectCsvModeAtOpen(CBasicDoc& doc);

/// What the document's mode gives it once set (after a switch or an open in it): its
/// heading lines and heading columns from the mode's "csv.heading" and "csv.rowHeading"
/// (within the lines and columns there are), and cell mode when autoCell. No mode: no
/// heading lines or columns and no cell mode.
void OVTakeCsvModeDefaults(CBasicDoc& doc, bool autoCell);
