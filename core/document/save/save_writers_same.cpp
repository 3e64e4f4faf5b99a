// The same-encoding writers of byte and hexadecimal files: one line walk, three encoders.
// Untouched lines are copied from the source file as they lie, those lying back to back as
// one run per append (`WriteSourceRun`, shared with the UTF-16 writer); text held as UTF-16
// (edited lines, the temporary line file) is encoded into the file's own code page.

#include "core/document/save/save_writers.h"

#include "core/document/read/line_reader.h"
#include "core/document/read/my_file.h"

namespace {

// A line whose bytes the writers copy from the source file as they lie.
bool Untouched(const CStrLine* rec)
{
    // In-memory text takes precedence over the stored position: a record with m_pText set is
    // encoded even when its old bytes still lie in the source file. The null test lets
    // WriteSourceRun pass a cursor's record straight in.
    return rec && !rec->m_pText && rec->InSourceFile();
}

// The n bytes at p are eol (a line end of a few bytes: no library call per line).
bool SameEol(const char* p, const char* eol, int n)
{
    // With n = 0 this answers true without looking at p, so a line without a line end matches, and
    // so do the rows of a hexadecimal file, whose table lengths are 0.
    for (int i = 0; i < n; ++i) {
        if (p[i] != eol[i])
            return false;
    }
    return true;
}

// Picks the encoder for text read back from the temporary line file. The choice is made at compile
// time, so the walk over the lines carries no branch for it.
enum class EEncoder { Hex, CodePage, Charset };

template <EEncoder TEncoder>
bool WriteLinesSame(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                    uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                    const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    // The whole parameter list goes into the record, even what one encoder ignores, because
    // WriteLinesFrame encodes in-memory text itself from these same fields.
    CSaveLineArgs a =
        MakeSaveLineArgs(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe, mode);
    // Must be set before the frame starts. It allows runs, but the frame still goes line by line
    // when the newline mode is not 0 or a bookmark filter is on.
    a.bSourceRuns = true;
    // The frame calls this for records without in-memory text that did not go out in a run. It
    // writes the text alone; the frame appends the line end after it returns true, and false ends
    // the walk.
    return WriteLinesFrame(a, [&](const CStrLine& rec, int64_t, CLineBuf& lineBuf) {
        // An empty line has nothing to load or copy, but it must report success so that its line
        // end is still written.
        if (rec.m_cbStored == 0)
            return true;
        // Reached by a line with no neighbour to form a run with, and by untouched lines when runs
        // are off.
        if (rec.InSourceFile())
            return CopySourceBytes(doc, rec, writer);
        CStrPtrT<char16_t> text;
        // Hexadecimal text has its own loader as well as its own encoder. The other two share a
        // loader and differ in what they encode with: the reference record, or the code page and
        // the ASCII-safe switch.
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
    // The newline mode fills the low byte and the filter is bit 8, so they cannot overlap: mode 2
    // with the filter gives 0x102, which the frame splits again with 0xFF and SaveBookmarkedOnly.
    return newlineMode | (bookmarkedOnly ? SaveBookmarkedOnly : 0);
}

}  // namespace

// Works in three steps: measure the run from the records alone, fetch its bytes once and cut it at
// the first line end that differs from the table, then append. Nothing is written before the last
// step, so returning y leaves the line wholly to the caller.
int64_t WriteSourceRun(const CSaveLineArgs& a, int64_t y, int64_t limit)
{
    CDocCore* doc = a.pDoc;
    CMyFile& file = doc->m_File;
    const int64_t yLast = doc->GetLineCount() - 1;
    CStrLineArray::CIterator cursor;
    cursor.Init(doc->m_aLines, y, limit, 1, y, true);
    const auto record = [](const CStrLineArray::CIterator& it) { return reinterpret_cast<const CStrLine*>(it.m_pCur); };
    if (limit - y < 2 || !Untouched(record(cursor)))
        return y;
    const uint64_t start = record(cursor)->GetStoredPos();
    // The mask needs a block size that is a power of two. With blocks of 0x10000 bytes, a start of
    // 0x12345 rounds down to 0x10000 and blockEnd becomes 0x20000.
    const uint64_t blockEnd = (start & ~(file.BlockBytes() - 1)) + file.BlockBytes();

    // The extent: each line starts where the one before ends with its line end, and the
    // line's text ends inside the block of the run's first byte.
    int64_t end = y;
    // next is where the following line must start; textEnd stops before the line end of the last
    // accepted line, which is written separately.
    uint64_t next = start, textEnd = start;
    for (; end < limit; ++end, cursor.Next()) {
        const CStrLine* rec = record(cursor);
        if (!Untouched(rec) || rec->GetStoredPos() != next || next + rec->m_cbStored > blockEnd)
            break;
        textEnd = next + rec->m_cbStored;
        // A line at 100 with 5 bytes of text and CR LF gives textEnd 105 and next 107, so a
        // following record stored elsewhere ends the run. The document's last line adds nothing,
        // as it is written without a line end.
        next = textEnd + uint64_t(end == yLast ? 0 : a.anEolLen[rec->GetLineEnd()]);
    }
    if (end - y < 2)
        return y;

    // The line ends inside the run must be the bytes the writer would append: a record's
    // line-end kind can change after the read (CR for LF has the same length).
    const char* bytes = textEnd > start ? file.GetBytes(start, textEnd - start, doc->m_bSortedSinceSave) : "";
    // A failed read is reported as -1 and not as y, so the frame stops instead of trying the line
    // alone. A run of empty lines with no line-end bytes uses the empty literal and needs no read.
    if (!bytes)
        return -1;
    // The first cursor has already moved past the run, so the check walks the records again from
    // y.
    CStrLineArray::CIterator check;
    check.Init(doc->m_aLines, y, end, 1, y, true);
    // Stops before the last line, whose line end lies outside the fetched bytes.
    for (int64_t k = y; k + 1 < end; ++k, check.Next()) {
        const CStrLine* rec = record(check);
        const uint8_t kind = rec->GetLineEnd();
        const uint64_t at = rec->GetStoredPos() + rec->m_cbStored - start;
        if (!SameEol(bytes + at, a.apEol[kind], a.anEolLen[kind])) {
            end = k + 1;
            textEnd = start + at;
            break;
        }
    }
    // A mismatch at the very first line leaves a run of one, which the caller writes with the
    // right line end.
    if (end - y < 2)
        return y;
    CMyFileWrite& writer = *a.pWriter;
    // The frame sets this only for lines it writes itself, so a run has to name its own line, here
    // its last.
    writer.m_yLine = end - 1;
    CMyFileWrite::CPart part{bytes, textEnd - start};
    if (!writer.WriteParts(&part, 1))
        return -1;
    // Taken from the record and not from the file, so a line-end kind changed after the read
    // reaches the target here.
    const uint8_t kind = doc->RecordAt(end - 1)->GetLineEnd();
    const int eolLen = end - 1 == yLast ? 0 : a.anEolLen[kind];
    if (eolLen > 0 && !writer.Write(a.apEol[kind], uint64_t(eolLen)))
        return -1;
    return end;
}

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
    // A mode above 3 is refused before anything is written: SaveLineEndKind would turn mode 4 into
    // kind 3, dropping line ends, and mode 5 into index 4, past the four table entries.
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

// Both candidates share one signature, so a single call serves either. The same flag alone
// decides, and the caller must have set it by comparing the file's code page with the target.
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
