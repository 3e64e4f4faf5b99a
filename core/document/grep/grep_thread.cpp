// Find in one file: the body of a worker task (ThreadGrepFile), claiming files, and
// the file loop every scan shares. Everything that reads a file's mapped bytes runs under
// the map-fault guard: a file cut short by another program ends with its failure line.

#include "core/document/grep/grep_file_loop.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_match_handlers.h"
#include "core/document/grep/grep_views.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/codepage/decode_head.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <set>
#include <string>

namespace {

constexpr uint32_t CpUtf8 = 65001, CpUtf16Le = 65537, CpUtf16Be = 65538, CpHex = 65540;

enum class Route { Utf16, Utf16Swapped, Bytes, Converted };

// The open file, its mapping and the current view: owned outside the guarded reads, so
// that a fault that ends them leaves nothing behind.
struct CMappedFile {
    ov::FileHandle m_hFile = nullptr;
    void* m_pMap = nullptr;
    void* m_pView = nullptr;
    uint64_t m_nViewOffset = 0;  // file offset of the view's first byte
    uint64_t m_nViewBytes = 0;
    bool m_bRead = false;  // the view is the task's buffer holding the whole file

    void Unmap()
    {
        if (m_pView && !m_bRead)
            ov::UnmapView(m_pView);
        m_pView = nullptr;
        m_bRead = false;
    }
    void Close()
    {
        Unmap();
        if (m_pMap)
            ov::CloseMap(m_pMap);
        m_pMap = nullptr;
        if (m_hFile && m_hFile != ov::InvalidFileHandle())
            ov::CloseFile(m_hFile);
        m_hFile = nullptr;
    }
};

// One file's scan: its status and, for a failure line, the system error code.
struct CFileOutcome {
    ov::HRESULT m_hr = 1;
    uint32_t m_nSystemError = 0;
    uint32_t m_nCodePage = 0;  // the page the file was searched in (names a 0x2000000F line)
};

int64_t LargestView(const CGrepData& run)
{
    if (run.m_pFileSeams && run.m_pFileSeams->m_nLargestView > 0)
        return run.m_pFileSeams->m_nLargestView;
    if (g_nMaxMemoryTotal <= GrepDefaultView || run.m_bRetry)
        return GrepDefaultView;
    return std::min<int64_t>(g_nMaxMemoryTotal, GrepLargestView);
}

// Maps the view of the file that holds pos: from pos rounded down to the mapping step, and
// the largest view's bytes from pos on (to the file's end). A view shorter than the largest
// is always the file's last: the cuts take a shorter view for the last one and search it
// whole, so a view ending early would split a match, a number or a CR LF at its end. False
// when the mapping fails (or a test refuses it).
bool MapViewAt(CMappedFile& mapped, const CGrepFileInfo& file, uint64_t pos, int64_t largest, int64_t view,
               const CGrepFileSeams* seams)
{
    mapped.Unmap();
    const uint64_t step = largest >= 4 * 0x10000 ? 0x10000 : 0x1000;
    mapped.m_nViewOffset = pos / step * step;
    mapped.m_nViewBytes =
        std::min<uint64_t>(uint64_t(largest) + (pos - mapped.m_nViewOffset), file.m_nSize - mapped.m_nViewOffset);
    mapped.m_pView = ov::MapViewRangeRO(mapped.m_pMap, mapped.m_nViewOffset, mapped.m_nViewBytes);
    if (!mapped.m_pView)
        return false;
    if (seams && seams->m_pfnViewMapped && !seams->m_pfnViewMapped(file, view)) {
        mapped.Unmap();
        errno = EIO;
        return false;
    }
    return true;
}

// Reads a small file whole into the task's buffer as its one view. False when it cannot be
// read whole (it shrank, or a test refuses its view), with errno set.
bool ReadWhole(CMappedFile& mapped, CGrepUniqueData& task, const CGrepFileInfo& file, const CGrepFileSeams* seams)
{
    const size_t size = size_t(file.m_nSize);
    if (task.m_FileBytes.size() < size)
        task.m_FileBytes.resize(size);
    char* buffer = task.m_FileBytes.data();
    const int fd = ov::FileDescriptor(mapped.m_hFile);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;  // the file is shorter than the walk saw it
            return false;
        }
        got += size_t(n);
    }
    mapped.m_pView = buffer;
    mapped.m_bRead = true;
    mapped.m_nViewOffset = 0;
    mapped.m_nViewBytes = size;
    if (seams && seams->m_pfnViewMapped && !seams->m_pfnViewMapped(file, 0)) {
        mapped.Unmap();
        errno = EIO;
        return false;
    }
    return true;
}

// True when the run writes context lines (formats 0, 2 and 6 with lines before or after).
bool WritesContextOf(const CGrepData& run)
{
    const uint8_t f = run.m_nOutputFormat;
    return (f == 0 || f == 2 || f == 6) && (run.m_nLinesBefore > 0 || run.m_nLinesAfter > 0);
}

// True when the run's lines carry a line number (formats 0, 4 and 6, and context lines).
bool CountsLinesOf(const CGrepData& run)
{
    const uint8_t f = run.m_nOutputFormat;
    return f == 0 || f == 4 || f == 6 || WritesContextOf(run);
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Code pages with shift states (ISO-2022, HZ, UTF-7): a stretch of bytes converts on its own only
// from a line start, where their texts return to the initial state.
bool ShiftStatePage(uint32_t cp)
{
    return (cp >= 50220 && cp <= 50229) || cp == 52936 || cp == 65000;
}

// The most bytes one character of a converted page takes (a shift sequence counted in).
int GrepMaxCharBytes(uint32_t cp)
{
    if (ShiftStatePage(cp))
        return 8;
    switch (cp) {
    case 51932: case 20932:  // EUC-JP: three bytes for its supplementary plane
        return 3;
    case 1361:  // Johab
        return 2;
    default:
        return std::max(ov::CodePageMaxCharSize(cp), 1);
    }
}

// The length of the character at p when only `readable` bytes from p may be read: the
// code page's step reads up to four bytes, which past the view's end are another object's.
int64_t CharStepWithin(uint32_t cp, const char* p, int64_t readable)
{
    char tail[5] = {};
    const char* from = p;
    if (readable < 4) {
        std::memcpy(tail, p, size_t(readable));
        from = tail;
    }
    return std::max<int64_t>(ov::CharNextOf(cp, from) - from, 1);
}

// Moves a byte cut of converted text back to a character boundary, so that both pieces
// convert on their own. UTF-8: before a continuation byte. Pages with shift states: after
// the last line end within reach. Multi-byte pages: after the last byte below 0x30, which is
// a whole character in all of them (GB18030's four-byte characters hold bytes 0x30-0x39,
// Johab's trail bytes begin at 0x31), or in EUC pages below 0x80; without one, characters are walked from the view's
// start, which is a boundary. Only `readable` bytes from `bytes` are read.
int64_t ByteBoundaryBefore(const char* bytes, int64_t cut, int64_t readable, uint32_t cp, int maxChar)
{
    if (maxChar <= 1 || cut <= 0)
        return cut;
    if (cp == CpUtf8) {
        int64_t at = cut;
        if (cut >= readable) {
            // At the end of what is readable: a character whose lead byte stands before the
            // cut and which needs more bytes than it has there begins what follows the cut.
            while (at > 1 && cut - at < 3 && (uint8_t(bytes[at - 1]) & 0xC0) == 0x80)
                --at;
            const uint8_t lead = uint8_t(bytes[at - 1]);
            const int64_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            return at > 1 && at - 1 + length > cut ? at - 1 : cut;
        }
        while (at > 0 && at < readable && cut - at < 4 && (uint8_t(bytes[at]) & 0xC0) == 0x80)
            --at;
        return at;
    }
    const bool shifts = ShiftStatePage(cp);
    // EUC pages build every multi-byte character of bytes from 0x8E up.
    const uint8_t single = (cp >= 51930 && cp <= 51950) || cp == 20932 ? 0x80 : 0x30;
    for (int64_t at = cut; at > 0 && cut - at < 0x10000; --at) {
        const uint8_t b = uint8_t(bytes[at - 1]);
        if (shifts ? IsBreak(char(b)) : b < single)
            return at;
    }
    if (shifts)
        return cut;
    int64_t at = 0;
    while (at < cut) {
        const int64_t step = CharStepWithin(cp, bytes + at, readable - at);
        if (at + step > cut)
            break;
        at += step;
    }
    return at;
}

// True when a line starts at i of the n units at text: after an LF, or after a CR whose next
// unit is in the text and is no LF (a CR at the text's end may be the first half of a CR LF).
template <class TUnit>
bool LineStartAt(const TUnit* text, int64_t n, int64_t i)
{
    return i > 0 && (text[i - 1] == TUnit('\n') || (text[i - 1] == TUnit('\r') && i < n && text[i] != TUnit('\n')));
}

// True when i of the n UTF-16 units at text lies between the two halves of a surrogate pair.
inline bool InsideSurrogatePair(const char16_t* text, int64_t n, int64_t i)
{
    return i > 0 && i < n && text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
}

// The searched text of the view for each route, the matches it leaves to the next view, and
// where (in file bytes) the next view's text begins.
class CFileScan {
public:
    CFileScan(CGrepData& run, CGrepUniqueData& task, CGrepViewSearch& search, CGrepFileInfo& file,
              CMappedFile& mapped, std::set<uint32_t>& checked, CFileOutcome& outcome, CDocCore& core)
        : m_run(run), m_task(task), m_search(search), m_file(file), m_mapped(mapped), m_checked(checked),
          m_out(outcome), m_core(core)
    {
    }

    // The whole file after its first view was mapped; runs under the guard.
    void Run()
    {
        m_bCountLines = CountsLinesOf(m_run);
        m_bContext = WritesContextOf(m_run);
        m_bCarryLines = m_bContext || m_run.m_nOutputFormat == 0 || m_run.m_nOutputFormat == 2;
        m_bShowParts = m_run.m_nOutputFormat == 6;
        m_out.m_hr = Head();
        if (m_out.m_hr != 1)
            return;
        m_out.m_hr = Views();
    }

    bool m_bMapFailed = false;

private:
    ov::HRESULT Head()
    {
        uint32_t cp = m_file.m_nCodePage;
        const uint32_t detect = SplitCodePageWord(&cp);
        const char* head = static_cast<const char*>(m_mapped.m_pView);
        const int64_t viewBytes = int64_t(m_mapped.m_nViewBytes);
        uint32_t found = cp;
        uint8_t unicode = 0, bom = 0, bigEndian = 0;
        const int32_t decoded = GrepDecodeFile(head, std::min<int64_t>(g_nDetectUTF8Size, viewBytes), cp, detect,
                                               found, unicode, bom, bigEndian, false, m_charset, 80);
        cp = found;
        m_out.m_nCodePage = cp;
        if (m_run.m_bCancel.load(std::memory_order_relaxed))
            return ov::E_ABORT;
        if ((m_run.m_nFindFlags & GrepSkipBinary) && !unicode) {
            int64_t reach = GrepBinaryReach;
            if (m_run.m_pFileSeams && m_run.m_pFileSeams->m_nBinaryReach > 0)
                reach = m_run.m_pFileSeams->m_nBinaryReach;
            reach = std::min(reach, viewBytes);
            if (reach > 0 && memchr_fast(head, 0, (unsigned long)reach))
                return StatusGrepNulByte;
        }
        if (decoded == DecodeNoCodePage)
            m_core.GrepOpenFailed(m_run, m_file.m_pszPath, 1, DecodeNoCodePage, 0, m_file.m_Results, m_charset);
        m_cp = cp;
        if (unicode) {
            m_route = bigEndian ? Route::Utf16Swapped : Route::Utf16;
            m_skip = bom ? 2 : 0;
            return 1;
        }
        m_skip = bom && cp == CpUtf8 ? 3 : 0;
        if (m_search.SearchesBytes(m_run, cp)) {
            m_route = Route::Bytes;
            return 1;
        }
        m_route = Route::Converted;
        if (cp == CpHex)
            return ov::E_INVALIDARG;
        m_task.m_MultiByteInfo.SetCP(cp);
        m_maxChar = GrepMaxCharBytes(cp);
        if (cp != CpUtf8 && !m_checked.count(cp)) {
            int32_t n = 0;
            const char16_t* text = m_search.TextToWrite(m_run, n);
            const bool writable = cp == ov::AnsiCodePage() ? m_run.m_nFindAnsiLen != 0
                                                            : CodePageRoundTrips(cp, text, n, m_task.m_MultiByteInfo);
            if (!writable)
                return StatusGrepNotWritable;
            m_checked.insert(cp);
        }
        return 1;
    }

    // The next view's start of an overlap cut moved back for a search whose matches may
    // span more than its find length: the overlap doubled until the search says no match
    // that begins before it runs past the view's end, at most to half the view (each view
    // still moves the search on by half a view; a match longer than that in one line is
    // cut). Bytes are converted for the question (from a character boundary); the scratch
    // is the task's text buffer, which a converted view fills only after its cut.
    template <class TUnit>
    int64_t WidenOverlap(const TUnit* text, int64_t searched, int64_t advance)
    {
        const int64_t floor = std::max<int64_t>(searched / 2, 1);
        int64_t back = advance;
        while (back > floor) {
            bool covers = false;
            if constexpr (sizeof(TUnit) == 2) {
                const char16_t* units = reinterpret_cast<const char16_t*>(text);
                covers = m_search.OverlapCovers(m_run, units + back, searched - back);
            } else {
                const char* bytes = reinterpret_cast<const char*>(text);
                const int64_t from = ByteBoundaryBefore(bytes, back, searched, m_cp, m_maxChar);
                const int64_t n = searched - from;
                char16_t* out = m_task.m_bufText.Room(n + 64);
                const int64_t units = GrepBytesToUtf16(m_cp, bytes + from, n, out, n + 64, m_task.m_MultiByteInfo);
                covers = units > 0 && m_search.OverlapCovers(m_run, out, units);
                back = std::min(back, std::max<int64_t>(from, 1));
            }
            if (covers)
                break;
            back = std::max<int64_t>(searched - 2 * (searched - back), floor);
        }
        return back;
    }

    // The view's text, searched length and advance in units; false when a view of bytes
    // did not convert (status in hr).
    template <class TUnit>
    void Cut(const TUnit* text, int64_t& searched, int64_t& advance, int32_t findLength)
    {
        m_lead = 0;
        m_bCutInLine = false;
        advance = searched;
        if (m_last)
            return;
        const int32_t breaks = m_run.m_nFindLineBreaks;
        const int64_t cutFrom = CutFrom(sizeof(TUnit));
        const int64_t whole = searched;
        if (m_search.Cut() != GrepViewCut::Overlap)
            advance = sizeof(TUnit) == 2
                          ? GrepCutViewAtLineW(reinterpret_cast<const char16_t*>(text), searched, breaks, cutFrom,
                                               FixedCut(2))
                          : GrepCutViewAtLineA(reinterpret_cast<const char*>(text), searched, breaks, cutFrom,
                                               FixedCut(1));
        else {
            advance = sizeof(TUnit) == 2 ? GrepCutViewW(reinterpret_cast<const char16_t*>(text), searched,
                                                        findLength, breaks, cutFrom)
                                         : GrepCutViewA(reinterpret_cast<const char*>(text), searched, findLength,
                                                        breaks, cutFrom);
            // The cut lies inside a line when the view reaches the cut's threshold and no line
            // end in its second half shortened it (the overlap may be no unit at all, for a find
            // one unit long).
            m_bCutInLine = searched == whole && whole >= cutFrom;
            if (m_bCutInLine && advance < searched && m_search.WidensOverlap(m_run))
                advance = WidenOverlap(text, searched, advance);
            // Inside a line, a match whose whole-word test reads the unit after the view's end
            // is left to the next view (UTF-16 here; bytes are cut with a character's bytes to
            // spare), which begins a character before its search start (`BesideLead`).
            if (sizeof(TUnit) == 2 && m_bCutInLine && advance > 1 && m_search.ReadsBesideMatches(m_run))
                --advance;
        }
        if (m_search.Cut() == GrepViewCut::WholeLines)
            KeepLinesWhole(text, whole, searched, advance, breaks);
    }

    // The expression cut: the view ends after the last LF of its second half (the line end
    // the engine itself knows), else after the last LF of its first half, so that the next
    // view begins where the whole text has a line start and holds that line whole; it
    // begins lines earlier for a match across line ends, and at the cut when those lines do
    // not fit. A line longer than the view keeps the fixed cut, with a notice line.
    template <class TUnit>
    void KeepLinesWhole(const TUnit* text, int64_t whole, int64_t& searched, int64_t& advance, int32_t breaks)
    {
        // A lone CR ends a line too; a CR whose next unit is not in the view may be the
        // first half of a CR LF and is not taken.
        auto afterLastLf = [text, whole](int64_t from, int64_t to) -> int64_t {
            for (int64_t i = to; i > from; --i)
                if (LineStartAt(text, whole, i))
                    return i;
            return -1;
        };
        const int64_t half = std::min(whole, CutFrom(sizeof(TUnit)));
        int64_t cut = afterLastLf(half, whole);
        if (cut < 0)
            cut = afterLastLf(0, half);
        // A match of an expression with line breaks may begin that many lines before the
        // cut; one line more is searched again even without them (a class such as \s takes
        // a line end).
        int64_t back = cut;
        for (int32_t k = 0; cut > 0 && back > 0 && k < std::max(breaks, 1); ++k)
            back = afterLastLf(0, back - 1);
        if (cut > 0 && (back <= 0 || back - (text[back - 1] == TUnit('\r') ? 1 : 0) <= 0)) {
            // Those lines do not fit in the view (or the only line start before them is right
            // after the lone CR the view begins with, where the view before ended): the next
            // view begins at the cut, the last line start. Only a match across the line end
            // before it is not found, which a search that stays in lines has none of.
            const int64_t lead = text[cut - 1] == TUnit('\r') ? 1 : 0;
            if (cut - lead > 1) {
                if (!m_search.MatchesStayInLines(m_run)) {
                    if (OverlapLongLine(text, whole, searched, advance))
                        return;
                    TellLongLine(u"lines are too long to search again after a view's cut; a match across the line end "
                                 u"at the cut is not found");
                }
                searched = advance = cut;
                m_lead = lead;
                return;
            }
            cut = -1;
        }
        // A line longer than the view goes on in overlapping views, or, for a search without
        // a bound on what a match reads, is cut at a fixed length.
        if (cut <= 0) {
            if (OverlapLongLine(text, whole, searched, advance))
                return;
            searched = advance = std::min(whole, FixedCut(sizeof(TUnit)));
            TellLongLine(u"a line is too long to search whole; a match across its cut is not found, and one beside "
                         u"the cut may be false (an anchor or word test)");
            return;
        }
        searched = cut;
        advance = back;
        // After a lone CR, which the engine does not take for a line end, the next view
        // begins at the CR and the engine sees it before its search start: no false anchor
        // or word start there.
        m_lead = text[advance - 1] == TUnit('\r') ? 1 : 0;
    }

    // The views over a line longer than a view for a search whose matches read at most its
    // reach around their start: the view's text ends at the fixed cut, the matches that begin
    // more than the reach before that end are this view's (all they read is in it), and the
    // next view begins the reach before those, as context only, so that the matches it takes
    // see all they read too: one search of the whole line gives the same. The ends lie on
    // character boundaries; gaps are counted in bytes for byte text, each unit taking at most
    // a character's bytes. When a line end lies in the stretch the next view reads again (or
    // a CR LF straddles the view's end), the view ends after the last such line end instead,
    // and the stretch is taken back from there. So a line that crosses a view's end is always
    // the line the next view begins inside, after its start: what a view hands on (the head
    // and the record of a line shown whole, the part around a match still to complete, the
    // lines held before the next view's start, the lines after a match still owed, the last
    // line written, where the last match ended) belongs to that line or to lines before it,
    // as when views are cut at a fixed length; a view that ends after a line end hands on
    // whole lines, as when views are cut at a line start. False (nothing changed) without a
    // reach, for a page with shift states (a stretch converts alone only from a line start),
    // or when the overlap would take more than half the view.
    template <class TUnit>
    bool OverlapLongLine(const TUnit* text, int64_t whole, int64_t& searched, int64_t& advance)
    {
        const int64_t reach = m_search.Reach(m_run);
        if (reach < 0)
            return false;
        int perUnit = 1;
        if constexpr (sizeof(TUnit) == 1) {
            if (ShiftStatePage(m_cp))
                return false;
            perUnit = GrepMaxCharBytes(m_cp);
        }
        auto boundary = [&](int64_t p) -> int64_t {
            if constexpr (sizeof(TUnit) == 1) {
                return ByteBoundaryBefore(reinterpret_cast<const char*>(text), p, whole, m_cp, perUnit);
            } else {
                return InsideSurrogatePair(reinterpret_cast<const char16_t*>(text), whole, p) ? p - 1 : p;
            }
        };
        // Two units more than the reach: a boundary moves a gap's ends by less than a unit.
        const int64_t gap = (reach + 2) * perUnit;
        const int64_t most = std::min(whole, FixedCut(sizeof(TUnit)));
        if (gap > most / 4)
            return false;
        int64_t end = boundary(most);
        int64_t trusted = boundary(end - gap);
        int64_t start = boundary(trusted - gap);
        // The last line start from the stretch's start to one unit past the view's end (after
        // an LF, or a CR whose next unit is in the view and no LF); a character boundary. One
        // at the stretch's start counts too: the next view would begin at the start of the line
        // that crosses the view's end.
        for (int64_t i = std::min(whole, end + 1); i >= start && i > 0; --i) {
            if (LineStartAt(text, whole, i)) {
                end = i;
                trusted = boundary(end - gap);
                start = boundary(trusted - gap);
                break;
            }
        }
        if (start <= 0 || end - trusted < gap || trusted - start < gap)
            return false;
        searched = end;
        advance = trusted;
        m_lead = trusted - start;
        return true;
    }

    // The notice line of a file whose lines are too long to be searched whole, once a file.
    void TellLongLine(const char16_t* text)
    {
        if (m_bToldLongLine)
            return;
        m_bToldLongLine = true;
        m_core.GrepOpenFailed(m_run, m_file.m_pszPath, 1, StatusGrepLineTooLong, 0, m_file.m_Results, text);
    }

    int64_t CutFrom(size_t unitBytes) const
    {
        const int64_t half = std::min<int64_t>(GrepCutFromBytes, m_viewBytes / 2);
        return half / int64_t(unitBytes);
    }
    int64_t FixedCut(size_t unitBytes) const
    {
        if (m_run.m_pFileSeams && m_run.m_pFileSeams->m_nFixedCut > 0)
            return m_run.m_pFileSeams->m_nFixedCut;
        return std::min<int64_t>(GrepFixedCut, m_viewBytes / int64_t(unitBytes) - 1);
    }

    // The bytes of the pieces a mapped view is searched in: for bytes converted to UTF-16 by
    // a search that takes pieces (`SearchesInPieces`) without context lines and with no line
    // end in its find text, pieces of about `GrepConvertPieceBytes`, each converted into a
    // buffer that stays in the cache and searched before the next (instead of the whole
    // view's text written out and read back); else 0, the whole view. A piece ends at a line
    // end of its second half, as a view does, so no line crosses a piece's end that would
    // not cross the view's. A find text over line ends would need as many line ends in that
    // half to keep a match across the cut, so it keeps whole views.
    int64_t PieceBytes(int64_t largest) const
    {
        if (m_route != Route::Converted || !m_search.SearchesInPieces() || m_search.Cut() == GrepViewCut::WholeLines ||
            m_bContext || m_run.m_nFindLineBreaks > 0)
            return 0;
        int64_t piece = GrepConvertPieceBytes;
        if (m_run.m_pFileSeams && m_run.m_pFileSeams->m_nConvertPiece > 0)
            piece = m_run.m_pFileSeams->m_nConvertPiece;
        return piece < largest ? piece : 0;
    }

    // Shortens the n bytes at bytes to the piece searched next: base bytes, doubled until
    // the second half holds a line end, at most to the mapped view's end. False when the
    // rest of a view mapped further back (not fresh) holds no such piece: the view of its
    // start is to be mapped.
    bool ChoosePiece(const char* bytes, int64_t& n, int64_t base, bool fresh)
    {
        int64_t piece = base;
        while (piece < n && !memrchr2X(bytes + piece / 2, '\r', '\n', (unsigned long)(piece - piece / 2)))
            piece = std::min(n, 2 * piece);
        if (piece < n) {
            n = piece;
            m_last = false;
            m_viewBytes = piece;
            return true;
        }
        return m_last || fresh;
    }

    ov::HRESULT Views()
    {
        const int64_t largest = LargestView(m_run);
        const int64_t base = PieceBytes(largest);
        uint64_t pos = 0;  // file byte where this view's text begins (before a signature)
        int64_t viewIndex = 0, pieceIndex = 0;
        bool fresh = true;  // the mapped view was mapped for pos
        for (;;) {
            const char* bytes = static_cast<const char*>(m_mapped.m_pView) + (pos - m_mapped.m_nViewOffset);
            int64_t n = int64_t(m_mapped.m_nViewOffset + m_mapped.m_nViewBytes - pos);
            m_last = m_mapped.m_nViewOffset + m_mapped.m_nViewBytes >= m_file.m_nSize;
            m_viewBytes = largest;
            // A signature is no text: skipped before the piece is chosen, so the piece's
            // second half is the window the cut looks for its line end in.
            const int64_t skip = pieceIndex == 0 ? std::min<int64_t>(m_skip, n) : 0;
            bytes += skip;
            n -= skip;
            if (base == 0 || ChoosePiece(bytes, n, base, fresh)) {
                if (m_single)
                    std::atomic_ref<uint64_t>(m_run.m_nViewPos).store(pos, std::memory_order_relaxed);
                m_viewPos = pos + uint64_t(skip);
                int64_t nextBytes = 0;
                ov::HRESULT hr = 1;
                if (m_route == Route::Bytes)
                    hr = ByteView(bytes, n, nextBytes);
                else if (m_route == Route::Converted)
                    hr = ConvertedView(bytes, n, nextBytes);
                else
                    hr = Utf16View(bytes, n, nextBytes);
                // A view read after the limit was reached keeps the limit's status (but for
                // a cancel): the run still stops there.
                if (m_bFinishing && hr != 1 && hr != ov::E_ABORT)
                    return StatusGrepMatchLimit;
                if (hr != 1 || m_last)
                    return hr;
                if (m_run.m_bCancel.load(std::memory_order_relaxed))
                    return ov::E_ABORT;
                pos += uint64_t(skip + nextBytes);
                if (m_single)
                    GrepRaiseFileFraction(m_run, int32_t(double(pos) * 65536.0 / double(m_file.m_nSize)));
                ++pieceIndex;
                // The next piece begins in the mapped view: searched there, the view kept.
                const uint64_t mappedEnd = m_mapped.m_nViewOffset + m_mapped.m_nViewBytes;
                if (base > 0 && (pos + uint64_t(base) <= mappedEnd || mappedEnd >= m_file.m_nSize)) {
                    fresh = false;
                    continue;
                }
            }
            m_mapped.Unmap();
            if (m_run.m_bCancel.load(std::memory_order_relaxed))
                return ov::E_ABORT;
            ++viewIndex;
            fresh = true;
            if (!MapViewAt(m_mapped, m_file, pos, largest, viewIndex, m_run.m_pFileSeams)) {
                if (m_bFinishing)
                    return StatusGrepMatchLimit;
                m_bMapFailed = true;
                m_out.m_nSystemError = uint32_t(ov::LastError());
                return StatusGrepViewFailed;
            }
        }
    }

    ov::HRESULT Utf16View(const char* bytes, int64_t n, int64_t& nextBytes)
    {
        int64_t units = n / 2;
        const char16_t* text = reinterpret_cast<const char16_t*>(bytes);
        if (m_route == Route::Utf16Swapped) {
            char16_t* swapped = m_task.m_bufText.Room(units + 64);
            memcpySwap_parallel(reinterpret_cast<char*>(swapped), bytes, (unsigned long)(units * 2));
            text = swapped;
        }
        int64_t advance = 0;
        Cut(text, units, advance, m_search.FindLength(m_run, false));
        BesideLead(text, units, advance);
        const bool endsAtBreak = !m_last && (units + 1) * 2 <= n && IsBreak(text[units]);
        nextBytes = (advance - m_lead) * 2;
        m_leadUnits = m_lead;
        m_bytesPerUnit = 2.0;
        return Search(text, units, advance, endsAtBreak);
    }

    ov::HRESULT ByteView(const char* bytes, int64_t n, int64_t& nextBytes)
    {
        int64_t searched = n;
        int64_t advance = 0;
        Cut(bytes, searched, advance, m_search.FindLength(m_run, true));
        // The expression search converts the lines it takes: a cut inside a long line moves
        // to a character's start as for text converted with its view.
        if (m_search.Cut() == GrepViewCut::WholeLines)
            CutAtCharacter(bytes, n, searched, advance, GrepMaxCharBytes(m_cp));
        nextBytes = advance - m_lead;
        m_leadUnits = m_lead;
        m_bytesPerUnit = 1.0;
        return Search(bytes, searched, advance, !m_last && searched < n && IsBreak(bytes[searched]));
    }

    // The overlap cut inside a line, for a search whose whole-word test reads the unit before
    // a match: the next view begins the character before the advance, as context, so that
    // the test sees it (a view that began at the advance would take its start for no unit).
    template <class TUnit>
    void BesideLead(const TUnit* text, int64_t searched, int64_t advance)
    {
        if (m_last || m_lead != 0 || !m_bCutInLine || m_search.Cut() != GrepViewCut::Overlap || advance <= 1 ||
            advance > searched || IsBreak(text[advance - 1]) || !m_search.ReadsBesideMatches(m_run))
            return;
        if constexpr (sizeof(TUnit) == 2) {
            m_lead = InsideSurrogatePair(reinterpret_cast<const char16_t*>(text), searched, advance - 1) ? 2 : 1;
        } else {
            // A boundary at the view's start would give a next view that moves on by nothing.
            const int64_t from = ByteBoundaryBefore(text, advance - 1, searched, m_cp, m_maxChar);
            if (from > 0)
                m_lead = advance - from;
        }
    }

    // Moves the next view's start, when it lies inside a line, back to a character's start;
    // a cut that ended the searched text moves with it (whole lines keep theirs). A start
    // right after a line end begins a character whatever byte follows: moving it back over
    // a stray continuation byte there would take it to the line end itself and, at a view's
    // first line end, give a view that moves the search on by nothing (searched for ever).
    // A view that is not the file's last and is searched whole (shorter than its cut, as
    // after a signature) may end inside a character too: that character begins the next.
    void CutAtCharacter(const char* bytes, int64_t n, int64_t& searched, int64_t& advance, int maxChar) const
    {
        if (m_last || advance > n || (advance < n && IsBreak(bytes[advance])) ||
            (advance > 0 && IsBreak(bytes[advance - 1])))
            return;
        const bool ends = searched == advance;
        advance = ByteBoundaryBefore(bytes, advance, n, m_cp, maxChar);
        if (ends)
            searched = advance;
    }

    ov::HRESULT ConvertedView(const char* bytes, int64_t n, int64_t& nextBytes)
    {
        int64_t searched = n;
        int64_t advance = 0;
        // The overlap of the plain cut in bytes: enough whole characters for any match.
        const int32_t findBytes =
            m_maxChar * (m_search.FindLength(m_run, false) + std::max(m_run.m_nFindLineBreaks, 0)) + 2;
        Cut(bytes, searched, advance, findBytes);
        CutAtCharacter(bytes, n, searched, advance, m_maxChar);
        BesideLead(bytes, searched, advance);
        const bool endsAtBreak = !m_last && searched < n && IsBreak(bytes[searched]);
        char16_t* text = m_task.m_bufText.Room(searched + 96);
        const int64_t capacity = searched + 96;
        if (m_run.m_bCancel.load(std::memory_order_relaxed))
            return ov::E_ABORT;
        // The head in two pieces, the next view's lead apart: the units the lead converts to
        // are the context the next view begins with.
        const int64_t lead = std::min(m_lead, advance);
        const int64_t before =
            GrepBytesToUtf16(m_cp, bytes, advance - lead, text, capacity, m_task.m_MultiByteInfo);
        const int64_t leadUnits = GrepBytesToUtf16(m_cp, bytes + advance - lead, lead, text + before,
                                                   capacity - before, m_task.m_MultiByteInfo);
        const int64_t head = before + leadUnits;
        const int64_t tail =
            GrepBytesToUtf16(m_cp, bytes + advance, searched - advance, text + head, capacity - head,
                             m_task.m_MultiByteInfo);
        if ((advance > lead && before == 0) || (lead > 0 && leadUnits == 0) || (searched > advance && tail == 0))
            return m_run.m_bCancel.load(std::memory_order_relaxed) ? ov::E_ABORT : StatusGrepNoUtf16;
        nextBytes = advance - m_lead;
        m_leadUnits = leadUnits;
        m_bytesPerUnit = head + tail > 0 ? double(searched) / double(head + tail) : 1.0;
        return Search(static_cast<const char16_t*>(text), head + tail, m_last ? head + tail : head, endsAtBreak);
    }

    template <class TUnit>
    ov::HRESULT Search(const TUnit* text, int64_t searched, int64_t advance, bool endsAtBreak)
    {
        // A cancel between views: nothing of this view is written (not even the lines after a
        // match of the view before).
        if (!m_bFirstView && m_run.m_bCancel.load(std::memory_order_relaxed))
            return ov::E_ABORT;
        CGrepScanView<TUnit> view;
        view.m_pText = text;
        view.m_nSearched = searched;
        view.m_nAdvance = m_last ? searched : advance;
        view.m_bLast = m_last;
        view.m_bEndsAtBreak = endsAtBreak;
        view.m_nLine = m_line;
        view.m_pCounted = text;
        view.m_nCodePage = m_cp;
        view.m_nFilePos = m_viewPos;
        view.m_dBytesPerUnit = m_bytesPerUnit;
        view.m_bOneFile = m_single;
        view.m_pFile = &m_file;
        view.m_pFrequency = m_task.m_pFrequencyTexts;
        view.m_nFileFound = m_fileFound;
        view.m_Context.m_pStart = text;
        view.m_Context.m_pEnd = text + searched;
        view.m_Context.m_pszPath = m_file.m_pszPath;
        view.m_Context.m_nCodePage = m_cp;
        view.m_Context.m_nLastEmitted = m_lastEmitted;
        view.m_Context.m_nAfterReach = m_afterReach;
        view.m_Context.m_nFirstLine = int64_t(m_line);
        view.m_Context.m_bStartsInLine = !m_bFirstView && m_bNextInLine;
        view.m_Context.m_bEndsAtBreak = !m_last && endsAtBreak;
        if (!m_bFirstView && searched > 0 && IsBreak(text[0])) {
            // The view begins at the line end of the last line of the view before.
            const TUnit* p = text + ((text[0] == TUnit('\r') && searched > 1 && text[1] == TUnit('\n')) ? 2 : 1);
            view.m_Context.m_pStart = p;
            view.m_Context.m_nFirstLine = int64_t(m_line) + 1;
            view.m_Context.m_bStartsInLine = false;
        }
        view.m_Context.m_bLastView = m_last;
        if (m_bCarryLines || m_bShowParts) {
            view.m_Context.m_pCarry = &Carry<TUnit>();
            if constexpr (sizeof(TUnit) == 2)
                GrepContinueLineW(m_run, view.m_Context, m_file.m_Results);
            else
                GrepContinueLineA(m_run, view.m_Context, m_file.m_Results);
        }
        if (m_bContext && !m_bFirstView) {
            const std::basic_string<TUnit>& held = Held<TUnit>();
            if (!held.empty()) {
                view.m_Context.m_pHeld = held.data();
                view.m_Context.m_pHeldEnd = held.data() + held.size();
                view.m_Context.m_nHeldFirst = m_heldFirst;
            }
            if constexpr (sizeof(TUnit) == 2)
                GrepContinueContextW(m_run, view.m_Context, m_file.m_Results);
            else
                GrepContinueContextA(m_run, view.m_Context, m_file.m_Results);
        }
        // No match begins before the end of the last one reported in the view before.
        view.m_nFrom = std::min(std::max(m_carry, m_context), searched);
        view.m_nContext = std::min(m_context, searched);
        m_carry = 0;
        if (m_crossing) {
            const int64_t at = sizeof(TUnit) == 2
                                   ? GrepMapToLineEndW(reinterpret_cast<const char16_t*>(text), 0, searched)
                                   : GrepMapToLineEndA(reinterpret_cast<const char*>(text), 0, searched);
            view.m_nFrom = std::max(view.m_nFrom, at < 0 ? view.m_nAdvance : at);
            m_crossing = at < 0;
        }
        // After the match that reached the limit, a view is read only for the lines after it
        // and the rest of its line (written above), never searched.
        const ov::HRESULT hr = m_bFinishing ? ov::HRESULT(1) : m_search.Search(m_run, view);
        if (view.m_nFound)
            m_run.m_nFound.fetch_add(view.m_nFound);
        m_fileFound += view.m_nFound;
        m_crossing = m_crossing || view.m_bCrossing;
        const bool limit = m_bFinishing || hr == StatusGrepMatchLimit;
        if (m_last)
            return m_bFinishing ? StatusGrepMatchLimit : hr;
        if (hr != 1 && !(hr == StatusGrepMatchLimit && (m_bCarryLines || m_bShowParts)))
            return hr;
        // The next view's text begins the lead's units before the advance.
        const TUnit* next = text + view.m_nAdvance - m_leadUnits;
        m_context = m_leadUnits;
        // No match of the next view begins before the end of the last one reported, nor
        // before where this view's search began (after the rest of a line reported in the
        // views before, which may end inside what the next view reads again).
        m_carry = std::max<int64_t>(std::max(view.m_nResume, view.m_nFrom) - (view.m_nAdvance - m_leadUnits), 0);
        if (!m_bCountLines) {
            m_line = 0;
        } else if (view.m_pCounted < next) {
            if constexpr (sizeof(TUnit) == 2)
                m_line = view.m_nLine + uint64_t(GrepCountLinesW(text, view.m_pCounted, next));
            else
                m_line = view.m_nLine + uint64_t(GrepCountLinesA(text, view.m_pCounted, next));
        } else {
            m_line = view.m_nLine;
        }
        m_lastEmitted = view.m_Context.m_nLastEmitted;
        m_afterReach = view.m_Context.m_nAfterReach;
        // Whether the next view begins inside a line.
        const bool atBreak = next < text + view.m_nSearched ? IsBreak(*next) : view.m_bEndsAtBreak;
        m_bNextInLine = !atBreak && next > text && !IsBreak(next[-1]);
        // The held lines take the carried line's head before it moves on to the next view.
        if (m_bContext)
            HoldLines(view, next);
        if (m_bCarryLines)
            CarryHead(view, next);
        if (m_bShowParts) {
            if constexpr (sizeof(TUnit) == 2)
                GrepCarryTailW(m_carry16, text, next);
            else
                GrepCarryTailA(m_carry8, text, next);
        }
        m_bFirstView = false;
        if (limit) {
            // Lines after the match or the rest of a shown line lie in the next view: it is
            // read for them alone.
            m_bFinishing = m_afterReach > m_lastEmitted || m_carry16.m_pRecord || m_carry8.m_pRecord ||
                           m_carry16.m_pShown || m_carry8.m_pShown;
            return m_bFinishing ? ov::HRESULT(1) : StatusGrepMatchLimit;
        }
        return hr;
    }

    template <class TUnit>
    CGrepLineCarry<TUnit>& Carry()
    {
        if constexpr (sizeof(TUnit) == 2)
            return m_carry16;
        else
            return m_carry8;
    }

    // After a view's search, before the next view: when the next view begins inside a line,
    // keeps that line's units from its start (in this view, or carried from the views before
    // and this view's units) up to the next view's start (bounded below).
    template <class TUnit>
    void CarryHead(const CGrepScanView<TUnit>& view, const TUnit* next)
    {
        CGrepLineCarry<TUnit>& carry = Carry<TUnit>();
        const TUnit* const text = view.m_pText;
        if (!m_bNextInLine) {
            carry.m_bHead = false;
            carry.m_bHeadFull = false;
            carry.m_Head.clear();
            carry.m_pRecord = nullptr;
            return;
        }
        const TUnit* start = next;
        while (start > text && !IsBreak(start[-1]))
            --start;
        const bool continues = start == text && view.m_Context.m_bStartsInLine && carry.m_bHead;
        if (!continues) {
            carry.m_Head.clear();
            carry.m_bHeadFull = false;
        }
        // At most as many bytes as a largest view has (128 MiB at least; whatever the unit, so
        // UTF-16 text keeps no more than bytes do; never more units than a result line
        // keeps): a longer line is shown up to that and the rest of the view where it ends.
        int64_t bytes = std::max<int64_t>(LargestView(m_run), GrepDefaultView);
        if (m_run.m_pFileSeams && m_run.m_pFileSeams->m_nCarriedHeadBytes > 0)
            bytes = m_run.m_pFileSeams->m_nCarriedHeadBytes;
        const size_t most = std::min<size_t>(0x3FFFFFFE, size_t(bytes) / sizeof(TUnit));
        // Once the bound cut the head, the units of the views after do not follow its last.
        const size_t room = carry.m_bHeadFull ? 0 : most - std::min(most, carry.m_Head.size());
        size_t take = std::min<size_t>(size_t(next - start), room);
        if (take < size_t(next - start) && !carry.m_bHeadFull) {
            carry.m_bHeadFull = true;
            // The line is shown cut: the user is told, once a file.
            TellLongLine(u"a line is too long to show whole; it is shown up to the bound and its end");
        }
        // A surrogate pair, or a character of bytes (UTF-8), the bound cuts is left out whole.
        if constexpr (sizeof(TUnit) == 2) {
            if (take > 0 && take < size_t(next - start) && start[take - 1] >= 0xD800 && start[take - 1] < 0xDC00)
                --take;
        } else {
            for (size_t back = 0; take > 0 && take < size_t(next - start) && back < 3 &&
                                  (uint8_t(start[take]) & 0xC0) == 0x80;
                 ++back)
                --take;
        }
        // Room is taken before the view's units are read (a fault in them leaks nothing).
        carry.m_Head.reserve(carry.m_Head.size() + take);
        carry.m_Head.append(start, start + take);
        carry.m_bHead = true;
    }

    template <class TUnit>
    std::basic_string<TUnit>& Held()
    {
        if constexpr (sizeof(TUnit) == 2)
            return m_held16;
        else
            return m_held8;
    }

    // After a view's search, before the next view: keeps the lines before the next view's
    // start that it does not hold and that the lines before a match at its start may need
    // (at most the run's lines before, none already written), each followed by one LF, and
    // whether the next view begins inside a line. next is where the next view's text begins,
    // m_line the number of the line it begins in.
    template <class TUnit>
    void HoldLines(const CGrepScanView<TUnit>& view, const TUnit* next)
    {
        const CGrepContextView<TUnit>& context = view.m_Context;
        const TUnit* const text = view.m_pText;
        std::basic_string<TUnit>& held = Held<TUnit>();
        // The first line of the next view (the line it begins inside, or the one after its
        // first line end), and where the line before that one ends in this view (none when
        // the line the next view begins inside begins at this view's start).
        const bool atBreak = next < text + view.m_nSearched ? IsBreak(*next) : view.m_bEndsAtBreak;
        const bool afterBreak = !atBreak && next > text && IsBreak(next[-1]);
        const bool inLine = !atBreak && !afterBreak;
        const TUnit* end = next;
        if (inLine) {
            while (end > context.m_pStart && !IsBreak(end[-1]))
                --end;
            // The line began in the views before: the lines before it stay held.
            if (end == context.m_pStart && context.m_bStartsInLine)
                return;
        }
        const bool lineBefore = !inLine || end > context.m_pStart;
        if (afterBreak || (inLine && lineBefore))
            end -= end - 1 > text && end[-1] == TUnit('\n') && end[-2] == TUnit('\r') ? 2 : 1;
        const int64_t firstLine = int64_t(m_line) + (atBreak ? 1 : 0);
        const int64_t wanted =
            std::min<int64_t>(std::max(m_run.m_nLinesBefore, 0), firstLine - 1 - m_lastEmitted);
        if (wanted <= 0) {
            held.clear();
            return;
        }
        // The lines of this view, walked back from end (never before the view's start).
        const TUnit* start = end;
        int64_t lines = 0;
        if (lineBefore && end >= context.m_pStart) {
            for (lines = 1; ; ++lines) {
                while (start > context.m_pStart && !IsBreak(start[-1]))
                    --start;
                if (lines == wanted || start <= context.m_pStart)
                    break;
                --start;  // the line end before
                if (start > context.m_pStart && *start == TUnit('\n') && start[-1] == TUnit('\r'))
                    --start;
            }
        }
        // Those the view before held, when more are wanted and the walk reached this view's
        // first line (also a line it began inside: the held lines lie before that line), or
        // the view holds no line before the next view's (it is only the line end of an
        // empty line before a line longer than a view, which its first line is counted
        // after).
        int64_t fromHeld = 0;
        if (lines < wanted && start <= context.m_pStart && context.m_pHeld)
            fromHeld = std::min(wanted - lines, context.m_nFirstLine - context.m_nHeldFirst);
        std::basic_string<TUnit>& spare = Spare<TUnit>();
        spare.clear();
        if (fromHeld > 0) {
            const TUnit* p = context.m_pHeld;
            for (int64_t skip = context.m_nFirstLine - context.m_nHeldFirst - fromHeld; skip > 0; --skip)
                p = std::find(p, context.m_pHeldEnd, TUnit('\n')) + 1;
            spare.append(p, context.m_pHeldEnd);
        }
        // A line this view began inside: its units in the views before first.
        const CGrepLineCarry<TUnit>& carry = Carry<TUnit>();
        if (lines > 0 && start == context.m_pStart && context.m_bStartsInLine && carry.m_bHead)
            spare.append(carry.m_Head);
        for (const TUnit* p = start; p < end; ++p) {
            if (*p == TUnit('\r') && p + 1 < end && p[1] == TUnit('\n'))
                continue;
            spare.push_back(IsBreak(*p) ? TUnit('\n') : *p);
        }
        if (lines > 0)
            spare.push_back(TUnit('\n'));
        held.swap(spare);
        m_heldFirst = firstLine - lines - fromHeld;
    }

    template <class TUnit>
    std::basic_string<TUnit>& Spare()
    {
        if constexpr (sizeof(TUnit) == 2)
            return m_spare16;
        else
            return m_spare8;
    }

public:
    bool m_single = false;

private:
    CGrepData& m_run;
    CGrepUniqueData& m_task;
    CGrepViewSearch& m_search;
    CGrepFileInfo& m_file;
    CMappedFile& m_mapped;
    std::set<uint32_t>& m_checked;
    CFileOutcome& m_out;
    CDocCore& m_core;
    char16_t m_charset[80] = {};
    Route m_route = Route::Converted;
    uint32_t m_cp = 0;
    int64_t m_skip = 0;
    int m_maxChar = 1;
    bool m_last = false;
    bool m_crossing = false;
    int64_t m_carry = 0;    ///< units of the next view's text already covered by a reported match
    int64_t m_lead = 0;     ///< units (bytes for byte text) before the advance the next view begins with, as context
    bool m_bCutInLine = false;  ///< the overlap cut of this view lies inside a line
    int64_t m_leadUnits = 0;  ///< the lead in units of the searched text (of its conversion for converted bytes)
    int64_t m_context = 0;  ///< units at this view's start that are context only
    bool m_bFirstView = true;
    // The match limit was reached in a view before: views are read only to complete what
    // its last match showed (lines after it, its line's rest).
    bool m_bFinishing = false;
    // The bytes of one view or piece as the loop searches it (its cut and fixed cut).
    int64_t m_viewBytes = GrepDefaultView;
    bool m_bCountLines = false;
    // Context lines are written: views are not cut into pieces (a piece's context would
    // stop at its start and end).
    bool m_bContext = false;
    bool m_bToldLongLine = false;
    uint64_t m_line = 0;
    int64_t m_fileFound = 0;
    int64_t m_lastEmitted = -1;
    // The last line the lines after a match are to reach (-1: none), carried to the next view.
    int64_t m_afterReach = -1;
    // The lines before the next view that the lines before a match there may need (each
    // followed by one LF), the number of the first, and whether the next view begins inside
    // a line; the spare buffers build the next lines.
    std::u16string m_held16, m_spare16;
    std::string m_held8, m_spare8;
    int64_t m_heldFirst = 0;
    bool m_bNextInLine = false;
    // Whole lines are shown (formats 0 and 2, or context lines): a line across a view's cut
    // is carried into the next view and its record completed there.
    bool m_bCarryLines = false;
    // Format 6: the units before each view's start are carried (a tail) and a shown part
    // that reaches a view's end is completed from the next.
    bool m_bShowParts = false;
    CGrepLineCarry<char16_t> m_carry16;
    CGrepLineCarry<char> m_carry8;
    // The file byte the view's text begins at, and the bytes of the file one unit of it
    // stands for (one-file runs' progress).
    uint64_t m_viewPos = 0;
    double m_bytesPerUnit = 1.0;
};

// Opens, maps and scans one file; the file, mapping and view are closed when it returns.
void ScanFile(CDocCore& core, CGrepData& run, CGrepUniqueData& task, CGrepViewSearch& search, CGrepFileInfo& file,
              std::set<uint32_t>& checked, CFileOutcome& out)
{
    CMappedFile mapped;
    struct CClose {
        CMappedFile& m;
        ~CClose() { m.Close(); }
    } close{mapped};
    ov::FileHandle handle = nullptr;
    if (ov::Failed(ov::OpenFileReadSequential(file.m_pszPath, handle)) || handle == ov::InvalidFileHandle()) {
        out.m_nSystemError = uint32_t(ov::LastError());
        out.m_hr = StatusGrepCannotOpen;
        return;
    }
    mapped.m_hFile = handle;
    const int64_t largest = LargestView(run);
    if (int64_t(file.m_nSize) <= std::min<int64_t>(largest, GrepReadWholeBytes)) {
        if (!ReadWhole(mapped, task, file, run.m_pFileSeams)) {
            out.m_nSystemError = uint32_t(ov::LastError());
            out.m_hr = StatusGrepViewFailed;
            return;
        }
    } else {
        mapped.m_pMap = ov::CreateFileMapRO(handle, file.m_nSize);
        if (!mapped.m_pMap) {
            out.m_nSystemError = uint32_t(ov::LastError());
            out.m_hr = StatusGrepCannotOpen;
            return;
        }
        if (!MapViewAt(mapped, file, 0, largest, 0, run.m_pFileSeams)) {
            out.m_nSystemError = uint32_t(ov::LastError());
            out.m_hr = StatusGrepViewFailed;
            return;
        }
    }
    CFileScan scan(run, task, search, file, mapped, checked, out, core);
    scan.m_single = run.m_Files.size() == 1;
    auto body = [&scan] { scan.Run(); };
    if (!ov::GuardedMapAccess(body)) {
        // The file shrank under a view: its bytes are gone.
        out.m_nSystemError = EIO;
        out.m_hr = StatusGrepViewFailed;
    }
}

CGrepFileInfo* Claim(CGrepData& run, CGrepUniqueData& task)
{
    const int32_t files = int32_t(run.m_Files.size());
    for (;;) {
        int32_t index = 0;
        if (!task.m_bSmallFiles) {
            index = run.m_nNextLarge.fetch_add(1);
            if (index >= run.m_nLargeFiles) {
                task.m_bSmallFiles = true;
                continue;
            }
        } else {
            index = run.m_nLargeFiles + run.m_nNextSmall.fetch_add(1);
            if (index >= files)
                return nullptr;
        }
        if (run.m_pFileSeams && run.m_pFileSeams->m_pfnClaimed)
            run.m_pFileSeams->m_pfnClaimed(run, index);
        CGrepFileInfo& file = run.m_Files[size_t(index)];
        if (!file.m_bDone.load(std::memory_order_acquire))
            return &file;
    }
}

bool LimitReached(const CGrepData& run)
{
    return run.m_nMaxFound != 0 && run.m_nFound.load() >= run.m_nMaxFound;
}

}  // namespace

int64_t GrepMapToLineEndW(const char16_t* text, int64_t from, int64_t searched)
{
    if (from >= searched)
        return -1;
    const char16_t* at = NextCrLfW(text + from, text + searched);
    return at ? at - text : -1;
}

int64_t GrepMapToLineEndA(const char* text, int64_t from, int64_t searched)
{
    if (from >= searched)
        return -1;
    const char* at = NextCrLfA(text + from, text + searched);
    return at ? at - text : -1;
}

ov::HRESULT GrepFileLoop(CDocCore& core, CGrepData& run, CGrepUniqueData& task, CGrepViewSearch& search)
{
    std::set<uint32_t> checked;
    ov::HRESULT last = 1;
    for (;;) {
        // Another task may have reached the match limit: no new file is begun after it.
        if (LimitReached(run))
            return StatusGrepStoppedAtLimit;
        CGrepFileInfo* file = Claim(run, task);
        if (!file)
            return last;
        task.m_pCurFile = file;
        // The found texts this file adds to the task's frequency list, taken out again when
        // the file is given up (a retry or the next item would count them twice).
        const size_t frequencyBefore = task.m_pFrequencyTexts ? task.m_pFrequencyTexts->size() : 0;
        auto dropFrequency = [&] {
            if (task.m_pFrequencyTexts)
                task.m_pFrequencyTexts->resize(frequencyBefore);
        };
        CFileOutcome out;
        auto scan = [&] {
            ScanFile(core, run, task, search, *file, checked, out);
            const ov::HRESULT hr = out.m_hr;
            if ((ov::Failed(hr) && hr != ov::E_OUTOFMEMORY && hr != ov::E_ABORT && hr != StatusGrepStoppedAtLimit) ||
                hr == StatusGrepMatchLimit) {
                core.GrepOpenFailed(run, file->m_pszPath, 1, hr, out.m_nSystemError, file->m_Results,
                                    hr == StatusGrepExpressionGaveUp
                                        ? u"the expression gave up in this file (too many steps or too "
                                          u"little memory); matches after that point are unknown"
                                        : nullptr);
            } else if ((run.m_nFindFlags & GrepShowIgnored) && hr > 1) {
                char16_t name[80] = {};
                if (hr == StatusGrepNotWritable)
                    GetEncodingWebNameHost(out.m_nCodePage, name, 80);
                core.GrepOpenFailed(run, file->m_pszPath, 1, hr, 0, file->m_Results, name[0] ? name : nullptr);
            }
        };
        if (!ov::CallCatchNoMemory(scan))
            out.m_hr = ov::E_OUTOFMEMORY;
        const ov::HRESULT hr = out.m_hr;
        task.m_pCurFile = nullptr;
        if (hr == ov::E_OUTOFMEMORY) {
            // Not done: the pass with one task and smaller views takes the file again.
            search.FileRanOutOfMemory(run, *file);
            file->m_Results.Clear();
            dropFrequency();
            return ov::E_OUTOFMEMORY;
        }
        if (run.m_bCancel.load(std::memory_order_relaxed) || hr == StatusGrepStoppedAtLimit) {
            file->m_Results.Clear();
            dropFrequency();
            file->m_bDone.store(true, std::memory_order_release);
            return hr == StatusGrepStoppedAtLimit || run.m_bMaxReached.load() ? StatusGrepStoppedAtLimit
                                                                              : ov::E_ABORT;
        }
        if (task.m_pFrequencyTexts && task.m_pFrequencyTexts->size() > frequencyBefore) {
            const CGrepFrequencySpan span{int32_t(file - run.m_Files.data()), frequencyBefore,
                                          task.m_pFrequencyTexts->size()};
            auto keep = [&] { task.m_FrequencySpans.push_back(span); };
            if (!ov::CallCatchNoMemory(keep)) {
                dropFrequency();
                return ov::E_OUTOFMEMORY;
            }
        }
        file->m_bDone.store(true, std::memory_order_release);
        run.m_nFilesDone.fetch_add(1, std::memory_order_acq_rel);
        if (hr == ov::E_ABORT || hr == StatusGrepBadExpression)
            return hr;
        if (hr == StatusGrepMatchLimit) {
            if (!run.m_bMaxReached.load()) {
                run.m_bMaxReached.store(true);
                run.m_bCancel.store(true, std::memory_order_relaxed);
            }
            return hr;
        }
        last = hr;
    }
}

ov::HRESULT ThreadGrepFile(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    if (run.m_pfnTaskHook)
        run.m_pfnTaskHook(core, run, task);
    const uint64_t flags = run.m_nFindFlags;
    ov::HRESULT hr = ov::S_OK;
    // Out of memory outside a file's own scope (compiling the expression, the task's sets)
    // ends the task as out of memory too, so the driver's retry takes its files.
    auto scan = [&] {
        if ((flags & GrepNumberRange) && run.m_pNumRange)
            hr = GrepFileNumRange(core, run, task);
        else if (flags & GrepRegExp)
            hr = GrepFileRegex(core, run, task);
        else if (flags & GrepFuzzy)
            hr = GrepFileFuzzy(core, run, task);
        else
            hr = GrepFilePlain(core, run, task);
    };
    if (!ov::CallCatchNoMemory(scan)) {
        task.m_pCurFile = nullptr;
        task.m_ppRegex = nullptr;
        hr = ov::E_OUTOFMEMORY;
    }
    return hr;
}
