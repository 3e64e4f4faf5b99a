#pragma once
// Pieces of the save driver (`CBasicDoc::SaveFileSub`, `CBasicDoc::SaveLines`) that tests
// and other writers of whole files use.

#include "core/runtime/platform/status.h"

#include <cstdint>

/// The question asked before a document whose text is not its file's bytes is saved over
/// its own file (`IDocPrompt::AskSaveOverChangedBytes`, with the path and the causes the
/// read found, read/read_loss.h), with the buttons Yes, No and Cancel (Cancel the default):
/// Yes saves anyway (the text takes the place of those bytes), No asks for another encoding
/// (`StatusSaveInOtherEncoding`), Cancel saves nothing (0x80004004).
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

/// Refusals of a save before anything is written: the target and the document stay as they
/// were. Each names one reason, so the user can be told why and what to do instead.
/// A document whose lines are read from its file in place or kept in a temporary line
/// file cannot replace that file, under any name: only a save under another name can.
inline constexpr ov::HRESULT StatusSaveOverReadFile = static_cast<ov::HRESULT>(0xA0000053u);
/// Such a document cannot change its line ends in a copy, a portion's write-back or a
/// write of some of its lines (its untouched lines are copied as they are in the file).
inline constexpr ov::HRESULT StatusSaveLineEndsOfFileBacked = static_cast<ov::HRESULT>(0xA0000054u);
/// The document is still being read from its file.
inline constexpr ov::HRESULT StatusSaveWhileReading = static_cast<ov::HRESULT>(0xA0000055u);
/// Another save of the same document is running.
inline constexpr ov::HRESULT StatusSaveAlreadyRunning = static_cast<ov::HRESULT>(0xA0000056u);
/// The code page is one files are never written in: 50225 and the Mac CJK pages (only
/// read), or a page whose converter this system lacks (`IsWritableCodePage`). A document
/// read in place in such a page (not 50225) is saved in it while every line is copied as it
/// lies; a line that must be encoded refuses with this status then.
inline constexpr ov::HRESULT StatusSaveCodePageNotWritable = static_cast<ov::HRESULT>(0xA0000057u);
/// The newline mode is none of 0 (as they are), 1 CR LF, 2 CR, 3 LF.
inline constexpr ov::HRESULT StatusSaveUnknownLineEnds = static_cast<ov::HRESULT>(0xA0000058u);
/// A document opened through an open filter cannot replace the file it was filtered from
/// (only a copy may).
inline constexpr ov::HRESULT StatusSaveOverFilteredFile = static_cast<ov::HRESULT>(0xA0000059u);
/// The document is a portion of a larger file that is now shorter than the portion's end:
/// the bytes around the portion cannot be kept.
inline constexpr ov::HRESULT StatusSavePortionFileShrank = static_cast<ov::HRESULT>(0xA000005Au);
/// A write of some of the document's lines may not replace the document's own file.
inline constexpr ov::HRESULT StatusSaveLinesOverOwnFile = static_cast<ov::HRESULT>(0xA000005Bu);

/// Copies bytes [from, to) of source to destination (created, or truncated unless append;
/// appended at its end otherwise) through the writing calls, one 1 MiB piece at a time. An
/// empty range succeeds; a short read, a failed write or a failed close fails.
ov::HRESULT CopyFileRange(const char16_t* source, const char16_t* destination, uint64_t from, uint64_t to,
                          bool append);
