#pragma once
// The writer of documents held in memory: every line's UTF-16 text encoded into the target
// code page, large UTF-8 saves converted on all cores. The writer never changes a line
// record: when a save makes the written file the document's own, the newline mode is applied
// to the records afterwards, in one pass, once the file is safely in place.

#include "core/document/save/save_writers.h"

#include <cstdint>

/// Knobs of the parallel UTF-8 path, for tests: the least range it takes, the thread count
/// it plans for (0: the hardware's), and a part allocation that fails (the part holding that
/// line, -1: none).
struct CUtf8SaveTuning {
    int64_t nMinLines = 4096;
    int nThreads = 0;
    int64_t yFailPartAt = -1;
};
CUtf8SaveTuning& Utf8SaveTuning();

/// Lines [first, end) of an all-in-memory document into writer. Parameters as the other
/// writer families (save_writers.h). UTF-8 targets without a reference record and without
/// the bookmark filter go through the parallel path from 4096 lines on two or more threads;
/// the rest, and what that path leaves, is written line by line. True when every line was
/// written; the line records are left as they were.
SaveWriterFn WriteLinesMemory;

/// The dispatcher of all-in-memory documents, with the save driver's parameter list. The
/// adopt switch changes nothing here (see `ApplyNewlineMode`). False at once for a newline
/// mode above 3.
SaveDispatchFn OnSaveDocument_Memory;

/// Gives every line whose line end is not "none" the kind of newline mode m (1 CR LF, 2 CR,
/// 3 LF); mode 0 changes nothing. Runs on all cores from 262,144 lines.
void ApplyNewlineMode(CDocCore* doc, uint8_t newlineMode);
