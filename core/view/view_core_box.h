#pragma once
// Internal to the box replace units: the arguments a row writer receives from the
// dispatcher, the writer kinds and the table of writer instances.

#include "core/view/view_core.h"

#include <cstdint>
#include <string>
#include <vector>

/// What the dispatcher hands every row writer.
struct CBoxArgs {
    IViewCoreHooks* m_pHooks = nullptr;
    const std::vector<std::u16string>* m_pStrs = nullptr;
    int64_t m_nFirst = 0;
    int64_t m_nStep = 0;
    int32_t m_nWidth = 0;
    uint32_t m_nNumFlags = 0;
    int32_t m_nSideMode = -1;
    bool m_bSideFlag = false;
    char16_t m_chClose = 0;
    int32_t m_nTextLen = 0;
    /// The longest text a row may be given (a line's length is a 32-bit count); a row whose
    /// text would be longer refuses the whole call with BoxTooLong.
    int64_t m_nMaxTextUnits = INT32_MAX;
    bool m_bKeep = false;
    /// The rows' text is a typed string (the view's m_bTypingString).
    bool m_bTypedString = false;
    uint64_t m_nReplaceFlags = 0;
    /// Set by a writer whose replacement failed after it changed lines.
    bool m_bChanged = false;
    /// Set by a writer when a row's record gives its range other text than it holds (a
    /// line padded to a virtual position or a record over a line end counts as other).
    bool m_bDiffers = false;
    /// The command keeps the selection (numbering, fill): when every row's record gives its
    /// range the text it holds, the writer applies nothing. Typing, pasting and overwriting
    /// never set it: their carets go past what they wrote, changed or not.
    bool m_bSkipSame = false;
    /// Set by a writer that skipped for m_bSkipSame: it applied nothing, and the call gives
    /// back the selection as it was.
    bool m_bSame = false;
};

/// The row writer kinds.
enum EBoxKind : int {
    BoxText,
    BoxStrArray,
    BoxTabs,
    BoxWrap,
    BoxWrapTabs,
    BoxChars,
    BoxNumber16,
    BoxNumber16Pad,
    BoxNumber10,
    BoxNumber10Pad,
    BoxNumber8,
    BoxNumber8Pad,
    BoxNumber2,
    BoxNumber2Pad,
    BoxBackspace,
    BoxDelete,
    BoxKindCount
};

/// A row writer: 0 when the replacement was applied, 1 when there was nothing to write,
/// 0x80070057 for a numbering run it refuses, BoxTooLong for a row's text past
/// m_nMaxTextUnits (nothing written), 0x8007000E after out of memory (reported
/// through NoMemory), or the failure of applying the records.
using PFN_BOX_WRITER = ov::HRESULT (*)(CViewCore& core, CBoxArgs& args);

/// The writer of a kind, with array (one record per selection) or without (one record
/// per row of the view's box or line selection).
PFN_BOX_WRITER BoxWriter(EBoxKind kind, bool withArray);

/// Status of a refused numbering run.
constexpr ov::HRESULT BoxBadArgument = ov::HRESULT(0x80070057u);
/// Status of a text too long for a row ("A line or the document would become too long.").
constexpr ov::HRESULT BoxTooLong = ov::E_TOO_LONG;
