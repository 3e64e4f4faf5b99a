#pragma once
// The switch of a document's separated-values mode: the line breaks held inside quoted
// cells become real line breaks before a mode that reads them differently takes over, then
// the whole document is laid out in the new mode through the document's progress (Stop
// leaves the old mode and layout as they were).

#include "core/runtime/platform/status.h"

#include <cstdint>

class CBasicDoc;

/// The status of a mode switch refused because the document is still being read.
inline constexpr ov::HRESULT E_CSV_MODE_WHILE_READING = ov::E_ABORT;

/// Puts doc in mode (0: no separated values; otherwise a 1-based position in the mode
/// table). 0 when done, 1 when the document is in that mode already, 0x80070057 for a mode
/// the table does not hold, 0x80004004 when stopped through the progress or while the
/// document reads; the status of the split or the layout when either fails. A stopped or
/// failed layout puts the old mode and layout back; the split, once done, stays with its
/// own undo step (the text is the same either way).
ov::HRESULT OVSwitchCsvMode(CBasicDoc& doc, int64_t mode);
