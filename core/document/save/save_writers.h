#pragma once
// The writer families of saving and their shared frame: the walk over a range of lines
// with the bookmark filter, the line-end rule, in-memory text through the line encoders,
// and progress with cancellation. A family supplies only how it writes text that is not in
// memory (in the source file or the temporary line file).

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/document/save/line_encoders.h"
#include "core/document/save/my_file_write.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/progress_counter.h"

#include <algorithm>
#include <cstdint>
#include <optional>

/// The line-end bytes of a target code page by line-end kind (CRLF, CR, LF, none).
struct CNewlineTable {
    const char* m_apBytes[4];
    int m_anLen[4];
};

/// The table of a target code page: UTF-16BE/LE units for 65538/65537, nothing at all for
/// 65540 (its lines are rows of a byte dump), else the single bytes.
const CNewlineTable& NewlineTableOf(uint32_t codePage);

/// Bit of the mode word that keeps only bookmarked lines; the low byte is the newline mode.
constexpr uint32_t SaveBookmarkedOnly = 0x100;

/// What every writer family gets, in the order of its parameter list.
struct CSaveLineArgs {
    CDocCore* pDoc = nullptr;
    int64_t yFirst = 0;
    int64_t yEnd = 0;  ///< exclusive
    CSaveBuf* pBuf = nullptr;
    CMyFileWrite* pWriter = nullptr;
    uint32_t nCodePage = 0;  ///< target
    IMLangConvertCharset* pConv = nullptr;
    const char* const* apEol = nullptr;  ///< 4 entries, by line-end kind
    const int* anEolLen = nullptr;       ///< 4 entries
    CDocProgress* pProgress = nullptr;
    bool bAsciiSafe = false;
    uint32_t nMode = 0;  ///< newline mode | SaveBookmarkedOnly
    /// The family copies untouched lines read in place as they lie and writes line ends
    /// in the file's own encoding: such lines lying back to back may go out as one run.
    bool bSourceRuns = false;
};

/// The parameter list of a writer family, each declared with it below (the parameters are
/// named there).
using SaveWriterFn = bool(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                          uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                          const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode);
/// The save driver's parameter list of a dispatcher (named with the dispatchers below).
using SaveDispatchFn = bool(CDocCore* doc, int64_t first, int64_t end, bool same, uint8_t newlineMode,
                            bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                            IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                            CDocProgress* progress, bool asciiSafe, bool adopt);

/// The arguments of a writer family from its parameter list.
inline CSaveLineArgs MakeSaveLineArgs(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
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
    return a;
}

/// The line-end kind a line is written with: the mode's kind (mode - 1) for a mode other
/// than 0 unless the line has none (kind 3), else its own.
inline uint8_t SaveLineEndKind(uint8_t own, uint32_t newlineMode)
{
    return newlineMode != 0 && own != LineEndNone ? uint8_t(newlineMode - 1) : own;
}

/// The UTF-16 scratch of a writer: the longer of the longest line read and the wrap column,
/// plus 96 units (the loaders grow it for longer text). False when it cannot be had.
inline bool AllocSaveLineBuf(const CDocCore* doc, CLineBuf& buf)
{
    const int64_t units = int64_t(std::max<int64_t>(doc->m_nLongestLine, int64_t(doc->m_nWrapWidth))) + 96;
    if (units <= 0 || units > 0x7FFFFE00)
        return false;
    return buf.TryGetBuf(int(units)) != nullptr;
}

/// Writes lines [y, end) with end <= limit as one run when they are untouched, lie back to
/// back in the source file and the bytes between them are the line ends the writer would
/// append (newline mode 0): the run's bytes in one append, then the line end of its last
/// line from the table. A run never crosses a block of the source file. Returns end; y
/// when no run of two lines or more starts at y (the line is left to the caller); -1 when
/// the source bytes cannot be had or an append failed (its status is in the writer).
int64_t WriteSourceRun(const CSaveLineArgs& a, int64_t y, int64_t limit);

/// Walks lines [yFirst, yEnd) of a writer family: skips unbookmarked lines when asked,
/// encodes in-memory text (the document's last line without a line end), hands other
/// text to writeStored(record, y, lineBuf) -> bool and appends the line end after it, and
/// counts every line on the progress object, stopping when it answers cancel. With
/// bSourceRuns, newline mode 0 and every line wanted, runs of untouched lines go out
/// whole (`WriteSourceRun`), each ending at the latest where the next progress check
/// falls. True when every line was written; any failure ends the walk at once.
template <class TWriteStored>
bool WriteLinesFrame(const CSaveLineArgs& a, TWriteStored&& writeStored)
{
    CLineBuf lineBuf;
    if (!AllocSaveLineBuf(a.pDoc, lineBuf))
        return false;
    if (a.yFirst >= a.yEnd)
        return true;
    CMyFileWrite& writer = *a.pWriter;
    const uint32_t newlineMode = a.nMode & 0xFF;
    const bool bookmarkedOnly = (a.nMode & SaveBookmarkedOnly) != 0;
    const bool runs = a.bSourceRuns && newlineMode == 0 && !bookmarkedOnly;
    const int64_t yLast = a.pDoc->GetLineCount() - 1;
    std::optional<ov::CProgressCounter> progress;
    if (a.pProgress)
        progress.emplace(*a.pProgress);
    for (int64_t y = a.yFirst; y < a.yEnd; ++y) {
        SourceReadPoint(y);  // a test's point between the lines or runs the walk reads
        const CStrLine& rec = *a.pDoc->RecordAt(y);
        if (runs && !rec.m_pText && rec.InSourceFile()) {
            const int64_t room = progress ? progress->ItemsBeforeCheck() : a.yEnd - y;
            const int64_t end = WriteSourceRun(a, y, y + std::min(a.yEnd - y, room));
            if (end < 0)
                return false;
            if (end > y) {
                for (int64_t k = y; k < end; ++k) {
                    if (progress && !progress->Step(k + 1, a.pProgress->m_nTotal))
                        return false;
                }
                y = end - 1;  // the loop steps on to end
                continue;
            }
        }
        if (!bookmarkedOnly || (rec.m_byFlags & LINE_BOOKMARK)) {
            const bool last = y == yLast;
            const uint8_t kind = SaveLineEndKind(rec.GetLineEnd(), newlineMode);
            const char* eol = a.apEol[kind];
            const int eolLen = last ? 0 : a.anEolLen[kind];
            writer.m_yLine = y;
            bool ok;
            if (rec.m_pText) {
                const int64_t n = rec.m_pText->m_nLen;
                if (n > 0)
                    ok = last ? EncodeLine(writer, rec.m_pText->Text(), n, a.nCodePage, a.pConv, *a.pBuf, a.bAsciiSafe)
                              : EncodeLineEol(writer, rec.m_pText->Text(), n, a.nCodePage, a.pConv, *a.pBuf,
                                              a.bAsciiSafe, eol, eolLen);
                else
                    ok = eolLen == 0 || writer.Write(eol, uint64_t(eolLen));
            } else {
                ok = writeStored(rec, y, lineBuf) && (eolLen == 0 || writer.Write(eol, uint64_t(eolLen)));
            }
            if (!ok)
                return false;
        }
        if (progress && !progress->Step(y + 1, a.pProgress->m_nTotal))
            return false;
    }
    return true;
}

/// Appends the source-file bytes of a line read in place as they lie, a block window at a
/// time (a line may be longer than one window). False when they cannot be read or appended.
bool CopySourceBytes(CDocCore* doc, const CStrLine& rec, CMyFileWrite& writer);

// The wide and converting families. Parameters: the document; first line; end line
// (exclusive); the byte scratch; the writer; the target code page; the reference record or
// none; the newline byte and length tables; the progress object (may be null); the
// ASCII-safe switch; the mode word. True when every line was written.

/// A UTF-16LE/BE file saved in its own code page: source bytes copied as they lie (lines
/// lying back to back as one run, as the byte families do), other text encoded.
SaveWriterFn WriteLinesWide;
/// A file-backed document saved in a code page other than its file's: every line's text
/// decoded to UTF-16 and encoded into the target.
SaveWriterFn WriteLinesConvert;

// Dispatchers of file-backed documents, with the save driver's parameter list: the
// document; first line; end line; same encoding (the file's code page is the target);
// newline mode; bookmarked only; the byte scratch; the writer; the target code page; the
// reference record or none; the newline tables; the progress object; the ASCII-safe switch;
// the adopt switch (always false here: these families never change line records). False
// at once for a newline mode above 3.

/// Targets 65537 and 65538: the same-encoding writer, else the converting one.
SaveDispatchFn OnSaveDocument_Wide;
SaveDispatchFn OnSaveDocument_WideSame;
/// Any target whose code page differs from the file's.
SaveDispatchFn OnSaveDocument_Convert;

// The same-encoding families of byte and hexadecimal files: untouched lines in the source
// file are copied as they lie, lines held as UTF-16 (in memory or in the temporary line
// file) are encoded. Parameters as the wide family.

/// Code page 65540: hexadecimal text back to bytes, no line ends.
SaveWriterFn WriteLinesHex;
/// A byte code page (UTF-8 and 65539 included) without references.
SaveWriterFn WriteLinesCodePage;
/// A byte code page through the reference record.
SaveWriterFn WriteLinesCharset;

/// Same-encoding entries with the save driver's parameter list.
SaveDispatchFn OnSaveDocument_HexSame;
SaveDispatchFn OnSaveDocument_CodePageSame;
SaveDispatchFn OnSaveDocument_CharsetSame;

/// Dispatchers with the save driver's parameter list: the same-encoding entry when the
/// file's code page is the target, else the converting writer.
SaveDispatchFn OnSaveDocument_Hex;
SaveDispatchFn OnSaveDocument_CodePage;
SaveDispatchFn OnSaveDocument_Charset;
