#pragma once
// The initial find text and the find dialogs' settings: the policies by which the find bar
// and the find dialogs fill the find string when they open (0 keep the last one, 1 the
// selection, 2 the word at the caret, 3 the selection else the word, 4 the fixed text),
// whether a chosen policy is remembered, the fixed text and the dialogs' editor-font switch.

#include <cstdint>
#include <functional>
#include <string>

/// The find bar's policy ("OVFindBInit", 3 when absent).
int64_t OVFindBarInit();
bool OVFindBarInitAutoSave();
void OVSetFindBarInitAutoSave(bool on);
/// Remembers the policy when auto-save is on (or never set).
void OVChooseFindBarInit(int64_t policy);
/// Reads the dialogs' stored policy into the running program.
void OVLoadFindDialogInit();
/// The dialogs' policy of the running program (read first when not yet read).
int64_t OVFindDialogInit();
bool OVFindDialogInitAutoSave();
void OVSetFindDialogInitAutoSave(bool on);
/// Takes the policy at once; stores it when auto-save is on (or never set).
void OVChooseFindDialogInit(int64_t policy);
void OVSetFindInitFixed(const std::u16string& text);
void OVToggleFindEditorFont();
/// Whether the dialogs' boxes use the editor's font.
bool OVFindEditorFont();

/// What the document offers for a policy (`textForFindInit:`): bit 0 the selection, bit 1
/// the word at the caret when the selection gives nothing; empty for nothing.
using OVTextForFindInit = std::function<std::u16string(int64_t policy)>;
/// Sets the shared find string by the policy: the fixed text (4), nothing (0), else the
/// document's text escaped (control characters and backslashes; expression characters too
/// when the flags hold an expression), turning escape sequences on when escaping changed a
/// plain text. A text longer than 65,536 units is none.
void OVTakeFindBarInitialText(const OVTextForFindInit& textForFindInit, int64_t policy);

/// The dialogs' policy back to "not read" (tests).
void OVForgetFindDialogInitForTests();
