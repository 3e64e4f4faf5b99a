#pragma once
// The line encoders of saving: UTF-16 text into the bytes of a target code page (UTF-16LE/BE,
// hexadecimal text back to bytes, byte code pages with or without character references),
// appended to a file writer, with or without the line end.

#include "core/runtime/memory/buf.h"

#include <cstdint>

class CMyFileWrite;

/// How characters a byte code page lacks are written as references. The save driver fills
/// it (`InitConvertCharset`) when a reference option is set.
struct IMLangConvertCharset {
    uint32_t m_nCodePage = 0;
    /// Flags of the conversion: 0x400 (no best-fit characters) or 0.
    uint32_t m_dwFlags = 0;
    /// Code page that tests whether a character can be written (932 for the Japanese pages
    /// 50220, 50221, 50222 and 51932), and its flags.
    uint32_t m_nTestCodePage = 0;
    uint32_t m_dwTestFlags = 0;
    /// U+00A0..U+00FF are written as named references.
    bool m_bNamedEntity = false;
    /// U+00A5 is written as the byte 0x5C.
    bool m_bYenToBackslash = false;
};

/// The byte scratch buffer of the encoders; grown when a line needs more, content discarded.
using CSaveBuf = CBuf<char, int64_t, false, false>;

/// Whether text can be written in codePage: the Unicode pages, 65539 and 65540 always; the
/// Mac CJK pages 10001-10003 and 10008 and 50225 never (they do not write back what they
/// read, or have no encoder); any other page when its converter is there (the converter's
/// decoding is what is probed). An encoder asked to write a line in a page that cannot be
/// written sets its writer's status to StatusSaveCodePageNotWritable.
bool IsWritableCodePage(uint32_t codePage);
/// Whether codePage is one files are never written in (50225, the Mac CJK pages), as
/// against a page whose converter this system lacks.
bool IsNeverWrittenCodePage(uint32_t codePage);

/// Fills record for saving in codePage with references (named ones when named is set).
void InitConvertCharset(IMLangConvertCharset& record, uint32_t codePage, bool named);

/// The 96 HTML 4 names of U+00A0..U+00FF in code-point order ("nbsp" .. "yuml").
extern const char16_t* const HtmlLatin1Names[96];

// Every encoder appends the bytes of n units of text to writer and returns true when they
// were appended; false when the scratch buffer cannot be had, a conversion failed (a text
// that is not empty yet gives no bytes is a failure, never dropped) or the write failed
// (the writer's status then holds why). The line-end forms append eolLen bytes of eol
// behind the text. Characters written as the code page's default character are counted
// on the writer (`CMyFileWrite::NoteLossy`).

/// Dispatch: 65537/65538 wide, 65540 hexadecimal, with a record the charset encoder, else
/// the code-page encoder (the only one that sees asciiSafe).
bool EncodeLine(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage,
                IMLangConvertCharset* conv, CSaveBuf& buf, bool asciiSafe);
bool EncodeLineEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage,
                   IMLangConvertCharset* conv, CSaveBuf& buf, bool asciiSafe, const char* eol, int eolLen);

/// 65537: the text's bytes as they are; 65538: every unit byte-swapped. eol is already in
/// the target's byte order.
bool EncodeWide(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf);
bool EncodeWideEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                   const char* eol, int eolLen);
/// Hexadecimal digits back to bytes: pairs give a byte, a digit before a non-digit gives its
/// high half, a lone last digit gives its own value; other units are skipped.
bool EncodeHex(CMyFileWrite& writer, const char16_t* text, int64_t n, CSaveBuf& buf);
bool EncodeHexEol(CMyFileWrite& writer, const char16_t* text, int64_t n, CSaveBuf& buf, const char* eol,
                  int eolLen);
/// A byte code page through the reference record.
bool EncodeCharset(CMyFileWrite& writer, const char16_t* text, int64_t n, IMLangConvertCharset* conv, CSaveBuf& buf);
bool EncodeCharsetEol(CMyFileWrite& writer, const char16_t* text, int64_t n, IMLangConvertCharset* conv,
                      CSaveBuf& buf, const char* eol, int eolLen);
/// A byte code page without references: 65539 low bytes, 65001 UTF-8, else the code page's
/// converter (the ASCII-safe kernel when asciiSafe). 10001-10003, 10008 and 50225 are
/// refused (false), here and in the charset encoders.
bool EncodeCodePage(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                    bool asciiSafe);
bool EncodeCodePageEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                       bool asciiSafe, const char* eol, int eolLen);

/// The lone surrogates of n units of text (a surrogate without its other half): UTF-8
/// cannot hold them (its encoder writes U+FFFD for each). Their count, and in first the
/// column of the first (-1 when there is none).
uint64_t CountLoneSurrogates(const char16_t* text, int64_t n, int64_t& first);
/// Notes on writer the lone surrogates of a line that UTF-8 wrote as bytesWritten bytes
/// (an ASCII line, one byte a unit, holds none and is not looked at).
void NoteLoneSurrogates(CMyFileWrite& writer, const char16_t* text, int64_t n, int64_t bytesWritten);

/// Converts n units through conv, writing references for characters its code page lacks,
/// into out (capacity bytes). The byte count; 0 for n <= 0; -1 when n >= 2^31, a conversion
/// fails or a piece does not fit. With out null it only measures.
int64_t Utf16ToFileBytes(IMLangConvertCharset* conv, const char16_t* text, int64_t n, char* out, int64_t capacity);
