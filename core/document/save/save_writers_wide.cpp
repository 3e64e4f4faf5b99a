// The writers of file-backed documents saved as UTF-16 in their own byte order, or in a
// code page other than their file's, and the newline tables of the targets.

#include "core/document/save/save_writers.h"

#include "core/document/read/line_reader.h"
#include "core/document/read/my_file.h"

#include <algorithm>

namespace {

// Entries follow the line-end kinds CR LF, CR, LF, none. The lengths have to be stored, since
// these strings contain zero bytes and a string-length call would stop at the first one.
const CNewlineTable Utf16BeTable = {{"\0\r\0\n", "\0\r", "\0\n", ""}, {4, 2, 2, 0}};
const CNewlineTable Utf16LeTable = {{"\r\0\n\0", "\r\0", "\n\0", ""}, {4, 2, 2, 0}};
// The lengths are all 0, so the strings are not written: the eolLen tests skip the append, and
// rows of the dump join without a gap.
const CNewlineTable HexTable = {{"\r\n", "\r", "\n", ""}, {0, 0, 0, 0}};
const CNewlineTable ByteTable = {{"\r\n", "\r", "\n", ""}, {2, 1, 1, 0}};

// Chooses by the code page the file was read in, not by the target. WriteLinesConvert depends on
// this, because its codePage parameter already names the target.
bool LoadByFileCodePage(CDocCore* doc, const CStrLine& rec, CStrPtrT<char16_t>& text, CLineBuf& buf)
{
    switch (doc->m_nFileCodePage) {
    case 65537:
    case 65538: return LoadStrLineTextChecked(rec, doc, text, buf);
    case 65540: return LoadStrLineTextHex(rec, doc, text, buf);
    default: return LoadStrLineText(rec, doc, text, buf);
    }
}

}  // namespace

// The position need not be aligned to a block; only the piece size is limited. With blocks of
// 65536 bytes, a line of 150000 goes out as 65536, 65536 and 18928. An empty line succeeds without
// a read.
bool CopySourceBytes(CDocCore* doc, const CStrLine& rec, CMyFileWrite& writer)
{
    CMyFile& file = doc->m_File;
    uint64_t pos = rec.GetStoredPos();
    uint64_t left = rec.m_cbStored;
    while (left > 0) {
        const uint64_t piece = std::min(left, file.BlockBytes());
        const char* bytes = file.GetBytes(pos, piece, doc->m_bSortedSinceSave);
        // Each piece is appended before the next one is requested, so the pointer is not needed
        // across calls. A failure in a later piece leaves the earlier ones appended, and the
        // caller ends the walk.
        if (!bytes || !writer.Write(bytes, piece))
            return false;
        pos += piece;
        left -= piece;
    }
    return true;
}

const CNewlineTable& NewlineTableOf(uint32_t codePage)
{
    // The result refers to a constant with static lifetime, so its arrays can be handed on as
    // eolBytes and eolLens for a whole save.
    switch (codePage) {
    case 65538: return Utf16BeTable;
    case 65537: return Utf16LeTable;
    case 65540: return HexTable;
    default: return ByteTable;
    }
}

bool WriteLinesWide(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer, uint32_t codePage,
                    IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                    CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    CSaveLineArgs a =
        MakeSaveLineArgs(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe, mode);
    // The target is the file's own code page: untouched lines lying back to back go out as
    // runs, their line ends checked against the table's units of that byte order.
    a.bSourceRuns = true;
    // Gets lines outside memory that no run has taken. Source bytes are already in the target's
    // byte order and are copied; text from the temporary line file is encoded.
    return WriteLinesFrame(a, [&](const CStrLine& rec, int64_t, CLineBuf& lineBuf) {
        if (rec.m_cbStored == 0)
            return true;
        if (rec.InSourceFile())
            return CopySourceBytes(doc, rec, writer);
        CStrPtrT<char16_t> text;
        // codePage goes to the encoder because one function serves both byte orders.
        return LoadStrLineTextChecked(rec, doc, text, lineBuf) && EncodeWide(writer, text.m_p, text.m_nLen, codePage, buf);
    });
}

bool WriteLinesConvert(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                       uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                       const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    // bSourceRuns stays false: copying runs would put bytes of the file's encoding into a target
    // of another one.
    const CSaveLineArgs a =
        MakeSaveLineArgs(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe, mode);
    return WriteLinesFrame(a, [&](const CStrLine& rec, int64_t, CLineBuf& lineBuf) {
        // Skips loading and encoding, yet the frame still appends the line end in the target's
        // encoding.
        if (rec.m_cbStored == 0)
            return true;
        CStrPtrT<char16_t> text;
        // There is no InSourceFile test as in the same-encoding writers: untouched lines and those
        // in the temporary line file both pass through UTF-16. The load must succeed before text
        // is used, which the order of the && ensures.
        return LoadByFileCodePage(doc, rec, text, lineBuf) &&
               EncodeLine(writer, text.m_p, text.m_nLen, codePage, conv, buf, asciiSafe);
    });
}

bool OnSaveDocument_WideSame(CDocCore* doc, int64_t first, int64_t end, bool /*same*/, uint8_t newlineMode,
                             bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                             IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                             CDocProgress* progress, bool asciiSafe, bool /*adopt*/)
{
    // Keeps mode - 1 a valid kind for the four-entry tables; false comes back with nothing
    // written.
    if (newlineMode > 3)
        return false;
    return WriteLinesWide(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe,
                          newlineMode | (bookmarkedOnly ? SaveBookmarkedOnly : 0));
}

// The shared way out for all four dispatchers when the encodings differ, so it must cope with
// wide, hexadecimal and byte files alike; LoadByFileCodePage makes that distinction for each line.
bool OnSaveDocument_Convert(CDocCore* doc, int64_t first, int64_t end, bool /*same*/, uint8_t newlineMode,
                            bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                            IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                            CDocProgress* progress, bool asciiSafe, bool /*adopt*/)
{
    if (newlineMode > 3)
        return false;
    return WriteLinesConvert(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe,
                             newlineMode | (bookmarkedOnly ? SaveBookmarkedOnly : 0));
}

bool OnSaveDocument_Wide(CDocCore* doc, int64_t first, int64_t end, bool same, uint8_t newlineMode,
                         bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                         IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                         CDocProgress* progress, bool asciiSafe, bool adopt)
{
    if (newlineMode > 3)
        return false;
    // Only with equal code pages may source bytes be copied. Going from 65537 to 65538 also takes
    // the converting path, since the bytes of each unit must change places.
    if (same)
        return OnSaveDocument_WideSame(doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage,
                                       conv, eolBytes, eolLens, progress, asciiSafe, adopt);
    return OnSaveDocument_Convert(doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage, conv,
                                  eolBytes, eolLens, progress, asciiSafe, adopt);
}
