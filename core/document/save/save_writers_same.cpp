// The same-encoding writers of byte and hexadecimal files: one line walk, three encoders.
// Untouched lines are copied from the source file as they lie; text held as UTF-16 (edited
// lines, the temporary line file) is encoded into the file's own code page.

#include "core/document/save/save_writers.h"

#include "core/document/read/line_reader.h"

namespace {

enum class EEncoder { Hex, CodePage, Charset };

template <EEncoder TEncoder>
bool WriteLinesSame(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                    uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                    const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    CSaveLineArgs a;
    a.pDoc = doc;
    a.yFirst = first;
    a.yEnd = end;
    a.pBuf = &buf;
    a.pWriter = &writer;
    a.nCodePage = codePage;
    a.pConv = conv;
    a.apEol = eolBytes;
    a.anEolLen = eolLens;
    a.pProgress = progress;
    a.bAsciiSafe = asciiSafe;
    a.nMode = mode;
    return WriteLinesFrame(a, [&](const CStrLine& rec, int64_t, CLineBuf& lineBuf) {
        if (rec.m_cbStored == 0)
            return true;
        if (rec.InSourceFile())
            return CopySourceBytes(doc, rec, writer);
        CStrPtrT<char16_t> text;
        if constexpr (TEncoder == EEncoder::Hex)
            return LoadStrLineTextHex(rec, doc, text, lineBuf) && EncodeHex(writer, text.m_p, text.m_nLen, buf);
        else if constexpr (TEncoder == EEncoder::Charset)
            return LoadStrLineText(rec, doc, text, lineBuf) && EncodeCharset(writer, text.m_p, text.m_nLen, conv, buf);
        else
            return LoadStrLineText(rec, doc, text, lineBuf) &&
                   EncodeCodePage(writer, text.m_p, text.m_nLen, codePage, buf, asciiSafe);
    });
}

uint32_t ModeWord(uint8_t newlineMode, bool bookmarkedOnly)
{
    return newlineMode | (bookmarkedOnly ? SaveBookmarkedOnly : 0);
}

}  // namespace

bool WriteLinesHex(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer, uint32_t codePage,
                   IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                   CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    return WriteLinesSame<EEncoder::Hex>(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress,
                                         asciiSafe, mode);
}

bool WriteLinesCodePage(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                        uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                        const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    return WriteLinesSame<EEncoder::CodePage>(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens,
                                              progress, asciiSafe, mode);
}

bool WriteLinesCharset(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                       uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                       const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    return WriteLinesSame<EEncoder::Charset>(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens,
                                             progress, asciiSafe, mode);
}

bool OnSaveDocument_HexSame(CDocCore* doc, int64_t first, int64_t end, bool, uint8_t newlineMode, bool bookmarkedOnly,
                            CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage, IMLangConvertCharset* conv,
                            const char* const eolBytes[4], const int eolLens[4], CDocProgress* progress,
                            bool asciiSafe, bool)
{
    return newlineMode <= 3 && WriteLinesHex(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens,
                                             progress, asciiSafe, ModeWord(newlineMode, bookmarkedOnly));
}

bool OnSaveDocument_CodePageSame(CDocCore* doc, int64_t first, int64_t end, bool, uint8_t newlineMode,
                                 bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                                 IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                                 CDocProgress* progress, bool asciiSafe, bool)
{
    return newlineMode <= 3 && WriteLinesCodePage(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens,
                                                  progress, asciiSafe, ModeWord(newlineMode, bookmarkedOnly));
}

bool OnSaveDocument_CharsetSame(CDocCore* doc, int64_t first, int64_t end, bool, uint8_t newlineMode,
                                bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                                IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                                CDocProgress* progress, bool asciiSafe, bool)
{
    return newlineMode <= 3 && WriteLinesCharset(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens,
                                                 progress, asciiSafe, ModeWord(newlineMode, bookmarkedOnly));
}

#define OV_SAVE_DISPATCHER(Name, SameEntry)                                                                          \
    bool Name(CDocCore* doc, int64_t first, int64_t end, bool same, uint8_t newlineMode, bool bookmarkedOnly,        \
              CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage, IMLangConvertCharset* conv,                   \
              const char* const eolBytes[4], const int eolLens[4], CDocProgress* progress, bool asciiSafe,           \
              bool adopt)                                                                                            \
    {                                                                                                                \
        if (newlineMode > 3)                                                                                         \
            return false;                                                                                            \
        return (same ? SameEntry : OnSaveDocument_Convert)(doc, first, end, same, newlineMode, bookmarkedOnly, buf,  \
                                                           writer, codePage, conv, eolBytes, eolLens, progress,      \
                                                           asciiSafe, adopt);                                        \
    }

OV_SAVE_DISPATCHER(OnSaveDocument_Hex, OnSaveDocument_HexSame)
OV_SAVE_DISPATCHER(OnSaveDocument_CodePage, OnSaveDocument_CodePageSame)
OV_SAVE_DISPATCHER(OnSaveDocument_Charset, OnSaveDocument_CharsetSame)

#undef OV_SAVE_DISPATCHER
