#pragma once
// The workers of each match mode as rows of the single-threaded driver's worker table:
// collect, rewrite, cells and extract.

#include "core/document/replace/st_mem/driver.h"

/// Puts one mode's collect workers into its row (`CStMemWorkerTable::m_apfn[slot]`).
/// Plain text ignoring case with whole words and multi-line finds (mode 0).
void FillCollectTextNoCase(PFN_ST_MEM_WORKER* row);
/// Plain text matching case with whole words and multi-line finds (mode 1).
void FillCollectTextCase(PFN_ST_MEM_WORKER* row);
/// Regular expressions (mode 2 and every value without a row of its own).
void FillCollectRegex(PFN_ST_MEM_WORKER* row);
/// Plain substrings through the string kernels (modes 3 and 4).
void FillCollectSimpleNoCase(PFN_ST_MEM_WORKER* row);
void FillCollectSimpleCase(PFN_ST_MEM_WORKER* row);
/// Number ranges (mode 5).
void FillCollectNumRange(PFN_ST_MEM_WORKER* row);
/// Fuzzy patterns (mode 7).
void FillCollectFuzzy(PFN_ST_MEM_WORKER* row);

/// The rewrite workers of every mode (replace all within lines).
void FillRewriteRows(CStMemWorkerTable& table);

/// The extract workers of every mode (matched text, replacement texts, file names).
void FillExtractRows(CStMemWorkerTable& table);

/// The cell workers of every mode (insert column: the matches of a column range in a new
/// cell).
void FillCellsRows(CStMemWorkerTable& table);
