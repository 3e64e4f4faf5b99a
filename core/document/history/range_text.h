#pragma once
// The text of a range taken for an undo step: GetRangeText hands it to the caller, and
// DeleteRangeText records it as one deletion, both within the history limits.

#include "core/document/edit/deleted_pieces.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDocCore;
struct CPointU;

/// Status: the range was too large to keep for undo; the history was cleared and the
/// caller goes on without undo (a success with a warning).
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = static_cast<ov::HRESULT>(0xA0000027u);
/// Status of the length query for a text over its limit.
constexpr ov::HRESULT S_OVER_SIZE_LIMIT = static_cast<ov::HRESULT>(0xA0000028u);

/// Copies the text of [start, end) into a new buffer (with a NUL) owned by *buffer, for an
/// undo step, within "host.maxUndoLines" and "host.maxUndoSize" (no limits while an undo
/// runs). 0 (no buffer for an empty range), 0xA0000027 after the user agreed to go on
/// without undo (history cleared), 0x80004004 when the user cancelled, or the failure of
/// the length query or the copy. length (may be null) receives the units copied. With
/// pieces, the text is also cut into the pieces its undo record is written in
/// (CutAtOwnBreaks), while the lines are as the text was taken: empty when one record says
/// it all; memory running out there answers E_OUTOFMEMORY with no buffer. However many
/// pieces it takes, Undo puts each run of them back by one insertion (piece_run.h).
ov::HRESULT GetRangeText(CDocCore* doc, CPointU start, CPointU end, std::unique_ptr<char16_t[]>* buffer,
                         int64_t* length, std::vector<CDeletedPiece>* pieces = nullptr);

/// Whether the range from start to end has more lines than an undo may keep, so that
/// GetRangeText would ask whether to go on without undo (an undo, and the way back of a step
/// failing part-way, keep any length). A step asks first, before it records the marks of
/// the range's lines: on a file read in place their records alone may pass the limit of
/// undo records and let the older steps go before the user could cancel.
bool RangeTooLongToKeep(CDocCore* doc, CPointU start, CPointU end);

/// Asks whether to go on without undo for a range that cannot be kept: 0x80004004 when the
/// user cancelled; else the rest of the step records nothing and S_TOO_LARGE_TO_UNDO. When
/// the range could not be kept because memory ran short, the history given up is freed at
/// once (its memory is what the step needs), never held until the step ends.
ov::HRESULT GoOnWithoutKeeping(CDocCore* doc, bool memoryShort = false);

/// Records text taken of the lines from at to end (as GetRangeText gave it, with its
/// pieces) as the old text of a step: operation 5 with flag. Without pieces one record from
/// at to end; with pieces one record per piece at at, in the text's order (the replay
/// puts the last one in first and each one before it), an in-line piece's breaks kept inside
/// its line and the others' read as line ends, the last piece keeping flag's CR-apart bit.
/// SaveHistory's status; memory running out raises as SaveHistory does.
ov::HRESULT SaveTakenText(CDocCore* doc, CPointU at, CPointU end, uint32_t flag, const char16_t* text,
                          int64_t length, const std::vector<CDeletedPiece>& pieces, bool askObserver,
                          uint32_t revision);

/// The text of the first lines of a document, [0, nEnd) up to the end of line nLast (its
/// line end excluded), as GetRangeText gives it (status taken), for the undo step of a
/// rewrite that replaces those lines.
struct CLeadingLinesText {
    int64_t nLast = 0;
    int32_t nLastLen = 0;
    std::unique_ptr<char16_t[]> text;
    int64_t nLength = 0;
    ov::HRESULT taken = 0;
};
/// Takes the text of lines [0, end) (end >= 1) by GetRangeText.
CLeadingLinesText GetLeadingLinesText(CDocCore* doc, int64_t end);

/// How GetRangeTextWith makes and fills its buffer in place of new[] and the span copy.
struct CRangeTextCopier {
    /// A buffer of units (the NUL included); null, or raising out of memory, when it cannot
    /// be had (the range is then too large to keep).
    std::function<char16_t*(int64_t units)> allocate;
    /// Frees a buffer allocate made.
    std::function<void(char16_t*)> release;
    /// Fills the buffer with [start, end) as GetSelStringLogicalBuf does (line ends as
    /// stored): the units written plus one, or a negative status.
    std::function<int64_t(char16_t* buffer, uint64_t units, CPointU start, CPointU end)> copy;
};

/// GetRangeText through the copier's buffer and copy, within the same limits and with the
/// same answers; *buffer (null unless 0 is answered with text) is then the caller's, to be
/// freed through the copier.
ov::HRESULT GetRangeTextWith(CDocCore* doc, CPointU start, CPointU end, const CRangeTextCopier& copier,
                             char16_t** buffer, int64_t* length);

/// Records the text of [from, to), which the caller is about to remove, as one deletion
/// at from. *buffer is the scratch copy (made and freed here; null on return). 0 or above
/// when recorded (0 for an empty range), 0xA0000027, 0x80004004 or a failure status.
ov::HRESULT DeleteRangeText(CDocCore* doc, CPointU from, CPointU to, std::unique_ptr<char16_t[]>* buffer);
