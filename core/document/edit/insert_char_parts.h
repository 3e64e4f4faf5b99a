#pragma once
// Helpers of the typing code shared by its units.

#include "core/runtime/config/customize_info.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CDocCore;

/// The units the key being typed in overwrite mode took into the open typing run (the
/// character under the caret), until its own character goes in.
void NoteKeyOverwrote(const CDocCore& doc, size_t units);
/// The key's character went in, or the key ended.
void ForgetKeyOverwrote();
/// Closes the typing run before a typing aid of the key being typed changes the text (an
/// indent, a tab as spaces): what the key overwrote goes with the key's step (a deletion
/// that opens it), not with the run before the key, which is recorded without it.
void CloseRunBeforeTypingAid(CDocCore& doc);

/// While it lives, a re-indent for a character typed into `line` of `doc` may add indent
/// but cuts no blank at or after column `from`: a half of a pair wrapped around a selection,
/// whose selected text there the pair keeps.
class CReindentKeepsFromScope {
public:
    CReindentKeepsFromScope(const CDocCore& doc, int64_t line, int64_t from);
    ~CReindentKeepsFromScope();
    CReindentKeepsFromScope(const CReindentKeepsFromScope&) = delete;
    CReindentKeepsFromScope& operator=(const CReindentKeepsFromScope&) = delete;

private:
    const CDocCore* m_pDoc;
    int64_t m_nLine, m_nFrom;
};
/// Whether a re-indent of `line` may cut its blanks up to column `cutEnd`.
bool ReindentMayCut(const CDocCore& doc, int64_t line, int64_t cutEnd);

/// The configuration's properties, or the defaults when the document has none.
const CCustomizeInfo& EditInfoOf(const CDocCore& doc);
