#pragma once
// Pieces of the save driver (`CBasicDoc::SaveFileSub`, `CBasicDoc::SaveLines`) that tests
// and other writers of whole files use.

#include "core/runtime/platform/status.h"

#include <cstdint>

/// The question asked before a document whose load lost characters (bytes that did not
/// decode) is saved over its own file, with the path as its text and the buttons Yes, No
/// and Cancel (Cancel the default): Yes saves anyway (the replacement characters take the
/// place of those bytes), No asks for another encoding (`StatusSaveInOtherEncoding`),
/// Cancel saves nothing (0x80004004).
inline constexpr uint32_t MessageSaveAfterLossyLoad = 1182;

/// A save the user turned to another encoding at the lossy-save question: nothing written.
inline constexpr ov::HRESULT StatusSaveInOtherEncoding = static_cast<ov::HRESULT>(0xA0000051u);

/// A save asked to lose nothing (`CBasicDoc::m_bSaveRefusesLoss`) met text the code page
/// cannot hold: nothing written, the target keeps its bytes.
inline constexpr ov::HRESULT StatusSaveWouldLoseText = static_cast<ov::HRESULT>(0xA0000052u);

/// A file-backed document's source was changed by another program after it was opened
/// (before the save or while it wrote): saving would copy foreign bytes, so nothing is
/// written. The status of every other pass over lines of a changed source file.
inline constexpr ov::HRESULT StatusSaveSourceChanged = static_cast<ov::HRESULT>(0x8007001Eu);

/// Copies bytes [from, to) of source to destination (created, or truncated unless append;
/// appended at its end otherwise) through the writing calls, one 1 MiB piece at a time. An
/// empty range succeeds; a short read, a failed write or a failed close fails.
ov::HRESULT CopyFileRange(const char16_t* source, const char16_t* destination, uint64_t from, uint64_t to,
                          bool append);
