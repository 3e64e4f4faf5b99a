#pragma once
// MakeColumnsSameLoop: the per-line loops that fill up the lines of a range with separators
// at their ends so that every line has the same number of separators.

#include "core/runtime/platform/status.h"

#include <cstdint>

class CDocCore;
struct CSV;

/// Where a loop reads line text and how it stores a filled line: lines held in memory
/// (appended in the line's own block from the main heap), lines read in place from a
/// wide-encoding file (code page 65537, 65538 or 65540) or from a byte-encoding file
/// (both stored with SetStrLineText).
enum class ESameStorage { Mem, Wide, Byte };

/// The growing pass raises the target at every line with more separators and fills up the
/// lines with fewer; the filling pass fills up the lines below a fixed target.
enum class ESamePass { Grow, Fill };

/// A test's injected failure at one line: 1 the store fails, 2 no text block can be had,
/// 3 the line's text cannot be read.
struct CSameCountFault {
    int64_t m_nLine = -1;
    uint8_t m_nKind = 0;
};

/// One loop's arguments and results.
struct CSameCountArgs {
    int64_t m_yFirst = 0;
    int64_t m_yEnd = 0;            ///< the range is [m_yFirst, m_yEnd)
    int32_t m_nTarget = 0;         ///< separators a line must reach; the growing pass raises it
    uint32_t m_nHistory = 0;       ///< carried by every undo record of the call
    int64_t m_yLastRaise = 0;      ///< growing pass: the last line that raised the target
    int64_t m_yStopped = -1;       ///< after a failure: the first line not done (-1 otherwise)
    const CSameCountFault* m_pFault = nullptr;
};

/// The status of a refused line: a filled line would exceed 2^31 - 1 units.
inline constexpr ov::HRESULT E_SAME_LINE_TOO_LONG = ov::E_TOO_LONG;

/// The status of a table the mode cannot write without changing its cells: a padded or
/// transposed line would read as other cells.
inline constexpr ov::HRESULT E_TABLE_NOT_HELD = static_cast<ov::HRESULT>(0xA0000062u);

/// Runs one pass over the lines on the calling thread, which holds the document for the
/// edit. Separators are counted by CsvCountSeparators. A filled line gets the changed marks
/// and, unless the edit state's m_bBulkEdit or m_bHistoryOff is set, one undo record
/// (insertion from its old to its new end, kind 0x1000003, the history value); a caller that
/// set m_bNewUndoGroup gets them all in one undo group. Returns 0 when a line was filled, 1
/// when none was (also for an empty range), or a failure with m_yStopped the first line not
/// done: lines before it stay filled (and recorded), lines from it on are unchanged.
/// Failures: 0x80070057 for a mode without a separator or a range outside the lines; 0x8007000E when a buffer or a text
/// block cannot be had; E_SAME_LINE_TOO_LONG for a line that would exceed 2^31 - 1 units
/// (refused before the line is stored; before any line when the target alone exceeds it);
/// 0x80004005 when a line's text cannot be read (never taken for an empty line);
/// E_TABLE_NOT_HELD for a line whose last cell would take the separators appended to it (a
/// trailing backslash in escape mode, the first units of a longer separator: refused
/// before the line is stored); the store's negative status.
template <ESameStorage TStorage, ESamePass TPass>
ov::HRESULT MakeColumnsSameLoop(CDocCore* doc, const CSV& mode, CSameCountArgs& args);

#define OV_SAME_COUNT_EXTERN(S, P) \
    extern template ov::HRESULT MakeColumnsSameLoop<S, P>(CDocCore*, const CSV&, CSameCountArgs&);
OV_SAME_COUNT_EXTERN(ESameStorage::Mem, ESamePass::Grow)
OV_SAME_COUNT_EXTERN(ESameStorage::Mem, ESamePass::Fill)
OV_SAME_COUNT_EXTERN(ESameStorage::Wide, ESamePass::Grow)
OV_SAME_COUNT_EXTERN(ESameStorage::Wide, ESamePass::Fill)
OV_SAME_COUNT_EXTERN(ESameStorage::Byte, ESamePass::Grow)
OV_SAME_COUNT_EXTERN(ESameStorage::Byte, ESamePass::Fill)
#undef OV_SAME_COUNT_EXTERN

/// The first pass of a padding over [m_yFirst, m_yEnd): whether every line short of the
/// target (m_nTarget, raised to the most separators of a line when grow is set) can take
/// the separators padding it. Reads each line once and changes nothing. 0 when all can;
/// E_TABLE_NOT_HELD with m_yStopped the line whose last cell would take them; 0x80004005 with
/// m_yStopped a line whose text cannot be read; 0x8007000E when no buffer can be had.
ov::HRESULT SamePaddingHeld(CDocCore* doc, const CSV& mode, CSameCountArgs& args, bool grow);

/// The storage kind of a document's lines, as the loops of the CSV operations pick it.
ESameStorage SameStorageOf(const CDocCore* doc);
