#pragma once
// The text of a range taken for an undo step: GetRangeText hands it to the caller, and
// DeleteRangeText records it as one deletion, both within the history limits.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <memory>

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
/// the length query or the copy. length (may be null) receives the units copied.
ov::HRESULT GetRangeText(CDocCore* doc, CPointU start, CPointU end, std::unique_ptr<char16_t[]>* buffer,
                         int64_t* length);

/// Records the text of [from, to), which the caller is about to remove, as one deletion
/// at from. *buffer is the scratch copy (made and freed here; null on return). 0 or above
/// when recorded (0 for an empty range), 0xA0000027, 0x80004004 or a failure status.
ov::HRESULT DeleteRangeText(CDocCore* doc, CPointU from, CPointU to, std::unique_ptr<char16_t[]>* buffer);
