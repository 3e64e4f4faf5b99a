#pragma once
// The line readers: one algorithm that hands out a line's text without loading it, over
// the kind of the source file's code page (wide, hexadecimal, byte) x locked (with a read
// context) or unlocked x whole or limited text. The table of instances is below.

#include "core/document/str_line.h"
#include "core/runtime/platform/status.h"

class CDocCore;
class CThreadBuf;

enum class ELineTextKind { Wide, Hex, Byte };

/// Why the last line read or load on this thread failed: 0x8007000E when memory ran out,
/// `ov::E_LINE_FILE_UNREADABLE` when the temporary line file could not give the bytes
/// back, 0x80004005 for another cause. Every failed read and load notes its cause, and
/// each road that tells a failed read in words (a line's load, a copy, a save, taking a
/// range's lines) clears the note as it starts, so that a note is never an older failure's
/// (a quiet read that failed while drawing leaves one); `TakeLineReadFailure` answers the
/// note and clears it (0 when none), for the words of the refusal (`LineUnreadStatus`).
void NoteLineReadFailure(ov::HRESULT status);
ov::HRESULT TakeLineReadFailure();

/// Hands out the text of line in out. Locked instances read through ctx (its window, its
/// pinned block of the temporary line file) and the store's locked getters; unlocked ones
/// through the file's own window and the unlocked getters (single-threaded callers, or a
/// wholly resident temporary line file). Limited instances take at most `g_xColLimit`
/// stored bytes, always copy into buf, end the text with a 0 unit, and hand out `NULL_STR`
/// for a line they cannot read. A line that cannot be read is otherwise handed out as
/// nothing (out unchanged).
template <ELineTextKind TKind, bool TLocked, bool TLimit>
void ReadLineText(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx);

#define OV_LINE_READER_ROWS(X, KIND)                 \
    X(ELineTextKind::KIND, false, false)             \
    X(ELineTextKind::KIND, false, true)              \
    X(ELineTextKind::KIND, true, false)              \
    X(ELineTextKind::KIND, true, true)

#define OV_LINE_READER_EXTERN(K, L, M) \
    extern template void ReadLineText<K, L, M>(const CStrLine&, CDocCore*, CStrPtrT<char16_t>&, CLineBuf&, CThreadBuf*);
OV_LINE_READER_ROWS(OV_LINE_READER_EXTERN, Wide)
OV_LINE_READER_ROWS(OV_LINE_READER_EXTERN, Hex)
OV_LINE_READER_ROWS(OV_LINE_READER_EXTERN, Byte)
#undef OV_LINE_READER_EXTERN

/// The unlocked readers under the names the document object uses.
inline void LoadStrLineTextWide(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    ReadLineText<ELineTextKind::Wide, false, false>(line, doc, out, buf, nullptr);
}
inline void LoadStrLineTextByte(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    ReadLineText<ELineTextKind::Byte, false, false>(line, doc, out, buf, nullptr);
}

// The checked loaders of the save writers (read/line_text_loaders.cpp): the unlocked readers
// with a result. A line held in memory, or one of 0 stored bytes, is true (the latter leaves
// out untouched, which reads as empty). Otherwise out is set on success and left null on
// failure. The scratch buffer grows to what a loader writes (3 units per byte for 65540, one
// per byte for byte pages, one per two bytes for UTF-16), so callers may pass any size.

/// Lines of 65537 (a pointer into the source bytes) and 65538 (swapped into buf). A 65538
/// line whose source file is closed, or whose bytes cannot be read, reports critical error 12.
bool LoadStrLineTextChecked(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf);
/// Lines of 65540 as hexadecimal text, three units per byte.
bool LoadStrLineTextHex(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf);
/// Lines of byte code pages, decoded; also false when the bytes decode to nothing.
bool LoadStrLineText(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf);

/// Decodes c source bytes of a byte-encoding line into buf (room for c + 1 units made by
/// the caller) and hands the text out: UTF-8 by the kernel, single-byte pages by the
/// document's table, others by the code page's converter.
void DecodeLineBytes(CDocCore* doc, const char* bytes, uint32_t c, CLineBuf& buf, CStrPtrT<char16_t>& out);

/// The kind of a file code page.
inline ELineTextKind LineTextKindOf(uint32_t codePage)
{
    return codePage == 65537 || codePage == 65538 ? ELineTextKind::Wide
           : codePage == 65540                    ? ELineTextKind::Hex
                                                  : ELineTextKind::Byte;
}

/// The replace engine's name for the checked loaders: the loader of the document's code
/// page (`LoadStrLineTextChecked` for 65537 and 65538, `LoadStrLineTextHex` for 65540,
/// `LoadStrLineText` for byte pages), with its result.
inline bool LoadStrLineTextForReplace(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf,
                                      uint32_t codePage)
{
    switch (LineTextKindOf(codePage)) {
    case ELineTextKind::Wide:
        return LoadStrLineTextChecked(line, doc, out, buf);
    case ELineTextKind::Hex:
        return LoadStrLineTextHex(line, doc, out, buf);
    default:
        return LoadStrLineText(line, doc, out, buf);
    }
}
