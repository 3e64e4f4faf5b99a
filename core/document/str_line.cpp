// Line records: the shared blocks, marking a line edited, queries of a line in memory,
// loading stored text, lengths without loading.

#include "core/document/str_line.h"

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/utf8_string.h"
#include "core/runtime/platform/map_fault_guard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

StrStruct EmptyStrStruct = {0, 5, 0, {0}};
const char16_t NULL_STR[1] = {0};

namespace {
bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u' ' || c == u'\x3000';
}
}  // namespace

void CStrLine::MarkEdited(CDocCore* doc)
{
    if (m_pText) {
        m_wFlags |= LineFlag::Held;
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        m_cbStored = 0;
        if (m_pText != &EmptyStrStruct) {
            m_pText->m_byCharFlags = 0;
            m_wFlags &= uint16_t(~LineFlag::LayoutMark);
        }
    }
    m_wFlags |= LineFlag::Changed;
    if (doc) {
        if (doc->m_bFileOrderIntact.load(std::memory_order_relaxed))
            doc->m_bFileOrderIntact.store(0, std::memory_order_relaxed);
        doc->InvalidateLayout();
    }
}

void CStrLine::SetBlockLength(int32_t n)
{
    if (!m_pText || m_pText == &EmptyStrStruct)
        return;
    m_pText->m_nLen = n;
    m_pText->m_byCharFlags = 0;
    m_wFlags &= uint16_t(~LineFlag::LayoutMark);
}

std::u16string CStrLine::GetStringWithCrLf(bool noLineEnd) const
{
    const char16_t* text = GetText();
    std::u16string s = text ? std::u16string(text) : std::u16string();
    if (!noLineEnd) {
        static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
        s += Ends[GetLineEnd()];
    }
    return s;
}

int32_t CStrLine::GetIndentLogicalLen() const
{
    return GetIndentStringLen(0);
}

bool CStrLine::IsSpace(int32_t n) const
{
    const char16_t* text = GetText();
    for (int32_t i = 0; i < n; ++i) {
        if (!IsBlank(text[i]))
            return false;
    }
    return true;
}

int32_t CStrLine::GetIndentStringLen(int32_t pos) const
{
    const int32_t len = GetLength();
    const char16_t* text = GetText();
    int32_t i = pos < 0 ? 0 : pos;
    while (i < len && IsBlank(text[i]))
        ++i;
    return i > pos ? i - (pos < 0 ? 0 : pos) : 0;
}

std::u16string CStrLine::GetIndentString(int32_t pos) const
{
    const int32_t n = GetIndentStringLen(pos);
    return n ? std::u16string(GetText() + pos, size_t(n)) : std::u16string();
}

bool CStrLine::SpaceOnly() const
{
    const char16_t* text = GetText();
    if (!text)
        return true;
    for (; *text; ++text) {
        if (!IsBlank(*text))
            return false;
    }
    return true;
}

uint32_t CStrLine::WatchChar(int32_t pos) const
{
    const int32_t len = GetLength();
    if (!m_pText || pos < 0 || pos >= len)
        return 0;
    const char16_t* text = GetText();
    const char16_t c = text[pos];
    if (c >= 0xD800 && c <= 0xDBFF && pos + 1 < len && text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF)
        return 0x10000u + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[pos + 1]) - 0xDC00);
    return c;
}

bool CStrLine::TabToSpace(CDocCore* doc)
{
    std::u16string s(GetText() ? GetText() : u"", size_t(GetLength()));
    if (doc->TabToSpaceRef(0, s) == 0)
        return false;
    // A text that finds no room leaves the line as it was: no change to report.
    return !ov::Failed(SetNewString(doc, s.data(), int32_t(s.size()), -1, true));
}

bool CStrLine::SpaceToTab(CDocCore* doc)
{
    std::u16string s(GetText() ? GetText() : u"", size_t(GetLength()));
    if (!doc->SpaceToTabRef(s) || s == std::u16string_view(GetText() ? GetText() : u"", size_t(GetLength())))
        return false;
    return !ov::Failed(SetNewString(doc, s.data(), int32_t(s.size()), -1, true));
}

uint8_t CStrLine::SettledCommentState(const CDocCore* doc, int64_t line) const
{
    if (doc->IsSmall())
        return 0;
    // The settle writes only the due lines' states, never this record's text.
    if (doc->m_nStatesDueFrom != INT64_MAX)
        const_cast<CDocCore*>(doc)->SettleStatesTo(line < 0 ? INT64_MAX : line);
    return StoredCommentState();
}

namespace {
PFN_SCAN_ATTR ApplicableScan(const CDocCore* doc, uint8_t state)
{
    const CCommentTokenizer* tok = doc->m_pTokenizer;
    if (!tok || tok->m_bNoCommentScan || (state & 7) == 7)
        return nullptr;
    return tok->Select();
}
bool OnlyTabsAndSpaces(const char16_t* text)
{
    for (; text && *text; ++text) {
        if (*text != u'\t' && *text != u' ')
            return false;
    }
    return true;
}
}  // namespace

char16_t CStrLine::GetLastChar(const CDocCore* doc, int64_t line) const
{
    uint8_t state = SettledCommentState(doc, line);
    const char16_t* text = GetText();
    if (!text)
        return 0;
    const char16_t* from = text;
    if (PFN_SCAN_ATTR scan = ApplicableScan(doc, state)) {
        const char16_t* runEnd = nullptr;
        if (scan(doc, text, state, &runEnd, nullptr, doc->m_pConfig) == ScanRestIsComment)
            return 0;
        if (runEnd)
            from = runEnd;
    }
    if (state & 0x10)
        return 0;
    const char16_t* end = from + std::char_traits<char16_t>::length(from);
    while (end > from) {
        --end;
        if (!IsBlank(*end))
            return *end;
    }
    return 0;
}

bool CStrLine::IsSpaceLine(const CDocCore* doc, int64_t line) const
{
    uint8_t state = SettledCommentState(doc, line);  // the scan below moves it on
    if (!doc->IsSmall()) {
        if (state & 0x10)
            return true;
        if ((state & 7) == 7)
            return OnlyTabsAndSpaces(GetText());
    }
    if (PFN_SCAN_ATTR scan = ApplicableScan(doc, state)) {
        const char16_t* runEnd = nullptr;
        if (GetText() && scan(doc, GetText(), state, &runEnd, nullptr, doc->m_pConfig) == ScanRestIsComment)
            return true;
    }
    return OnlyTabsAndSpaces(GetText());
}

uint8_t* CStrLine::GetAttrArray(const CDocCore* doc, int32_t first, int32_t end, int64_t line) const
{
    const int32_t len = GetLength();
    if (end == -1)
        end = len;
    if (end < first)
        end = first;
    auto* attrs = new uint8_t[size_t(end - first) + 1]();
    const char16_t* text = GetText();
    if (!text)
        return attrs;
    uint8_t state = SettledCommentState(doc, line);
    const char16_t* runStart = text;
    const char16_t* pos = text;
    const char16_t* textEnd = text + len;
    const char16_t* runEnd = nullptr;
    bool called = false;
    for (;;) {
        PFN_SCAN_ATTR scan = ApplicableScan(doc, state);
        uint8_t working = state;
        const char16_t* next = nullptr;
        if (scan) {
            const char16_t* reported = nullptr;
            next = scan(doc, pos, working, &reported, nullptr, doc->m_pConfig);
            runEnd = reported ? reported : textEnd;
            called = true;
        } else if (!called) {
            runEnd = textEnd;
        }
        for (int32_t i = int32_t(runStart - text); i < int32_t(runEnd - text); ++i) {
            if (i >= first && i < end)
                attrs[i - first] = state;
        }
        if (runEnd >= text + end || !next || next == ScanRestIsComment || *next == 0)
            break;
        state = working;
        runStart = runEnd;
        pos = next;
    }
    return attrs;
}

// A line is simple (every unit below U+0300) when nothing asks for a character check and
// its text is still the file's, else when its block says so.
int32_t CStrLine::GetMarginLength(const CDocCore* doc, int64_t line, const char16_t* text, int32_t count) const
{
    bool simple = !doc->m_bCheckChars && !doc->m_bCheckCharsForced && !(m_wFlags & LineFlag::Changed) &&
                  (!doc->UsesTempFile() || InSourceFile());
    if (!simple)
        simple = m_pText && (m_pText->m_byCharFlags & 3) == 1;
    return doc->MeasureColumns(text, count, line, simple);
}

void CStrLine::ThreadSafeBookmarkSet(CDocCore* doc)
{
    if (m_byFlags & LINE_BOOKMARK)
        return;
    m_byFlags |= LINE_BOOKMARK;
    doc->m_nBookmarks.fetch_add(1, std::memory_order_relaxed);
}

const char16_t* CStrLine::GetPreviewString(CDocCore* doc, CLineBuf& buf, int64_t line, int32_t& len) const
{
    len = GetLength();
    if (doc->m_pfnHideMarkdown && m_pText) {
        const int32_t n = doc->m_pfnHideMarkdown(doc, GetText(), len, buf, line);
        if (n >= 0) {
            len = n;
            return buf.m_p;
        }
    }
    return GetText();
}

int CStrLine::FindFormFeed(CDocCore* doc) const
{
    auto judge = [](char16_t firstUnit, char16_t lastUnit) { return firstUnit == 0x0C ? 1 : lastUnit == 0x0C ? 2 : 0; };
    if (m_pText) {
        const int32_t len = m_pText->m_nLen;
        return len == 0 ? 0 : judge(GetText()[0], GetText()[len - 1]);
    }
    if (m_cbStored == 0)
        return 0;
    const uint64_t pos = GetStoredPos();
    if (InSourceFile()) {
        const char* bytes = doc->m_File.GetBytes(pos, m_cbStored, doc->m_bSortedSinceSave);
        if (!bytes)
            return 0;
        const uint32_t page = doc->m_nFileCodePage;
        if (page == 65537 || page == 65538) {
            if (m_cbStored < 2)
                return 0;
            uint16_t a, b;
            std::memcpy(&a, bytes, 2);
            std::memcpy(&b, bytes + ((m_cbStored - 2) & ~1u), 2);
            const uint16_t ff = page == 65537 ? 0x000C : 0x0C00;
            return a == ff ? 1 : b == ff ? 2 : 0;
        }
        return bytes[0] == 12 ? 1 : bytes[m_cbStored - 1] == 12 ? 2 : 0;
    }
    CStrLineFile& store = doc->m_TempLineFile;
    const uint32_t units = m_cbStored / 2;
    if (units == 0)
        return 0;
    if (store.IsOpen() && store.InOneBlock(pos, m_cbStored)) {
        CTempFileBlock* block = store.GetBlockRead(uint32_t(pos >> store.m_nBlockShift));
        const uint64_t offset = pos & (store.BlockBytes() - 1);
        // A block the cut store holds short has no bytes of this line: never its stale ones.
        if (!block || offset + m_cbStored > block->Valid())
            return 0;
        const char16_t* text = reinterpret_cast<const char16_t*>(block->m_pData + offset);
        return judge(text[0], text[units - 1]);
    }
    auto* copy = static_cast<char16_t*>(std::malloc(size_t(units) * 2));
    if (!copy)
        return 0;
    const int result = store.Read(copy, pos, units * 2) ? judge(copy[0], copy[units - 1]) : 0;
    std::free(copy);
    return result;
}

bool IsSingleUnitCodePage(uint32_t codePage)
{
    return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605) || codePage == 10000 ||
           codePage == 65539 || codePage == 65540;
}

int64_t BytesToHexText(const uint8_t* bytes, int64_t n, char16_t* dst)
{
    static const char16_t Digits[] = u"0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        dst[3 * i] = Digits[bytes[i] >> 4];
        dst[3 * i + 1] = Digits[bytes[i] & 15];
        dst[3 * i + 2] = u' ';
    }
    return 3 * n;
}

namespace {

/// The most bytes of a line past its ASCII head copied on the stack to measure it.
constexpr size_t ShortRestBytes = 4096;

}  // namespace

int32_t CStrLine::GetLengthLocked(CDocCore* doc, bool convert)
{
    if (m_pText)
        return m_pText->m_nLen;
    bool unread = false;
    int32_t len = 0;
    {
        // The map-fault guard runs under the lines' lock: the lock is taken outside the
        // guarded call, so a fault's jump back never leaves it held.
        ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
        if (m_pText)
            return m_pText->m_nLen;
        len = StoredLengthLocked(doc, convert, unread);
    }
    // A line whose bytes could not be had is told to a caret move or search that asks,
    // as the lines they read are (the file is checked outside the lock).
    if (unread)
        NoteLineUnread(*doc);
    return len;
}

int32_t CStrLine::StoredLengthLocked(CDocCore* doc, bool convert, bool& unread) const
{
    if (m_cbStored == 0)
        return 0;
    const uint32_t page = doc->m_nFileCodePage;
    if (!InSourceFile() || page == 65537 || page == 65538)
        return int32_t(m_cbStored / 2);
    if (page == 65540)
        return int32_t(3 * m_cbStored);
    if (!convert || IsSingleUnitCodePage(page))
        return int32_t(m_cbStored);
    const uint32_t n = m_cbStored;
    const char* bytes = doc->m_File.GetBytes(GetStoredPos(), n, doc->m_bSortedSinceSave);
    unread = !bytes;
    if (!bytes)
        return int32_t(n);
    // The units the readers hand out for these bytes, ill-formed ones included. The bytes
    // may lie in the file's mapped view: they are read under the map-fault guard, and a
    // file cut short under them answers as bytes that cannot be had (the byte length, the
    // line noted unread), never a count over zero pages. Only the plain scans run under
    // the guard; the code-page conversion counts a copy.
    if (page == 65001) {
        int32_t units = int32_t(n);
        auto count = [&] { units = int32_t(ov::Utf8ToUtf16Count(bytes, long(n))); };
        unread = !ov::GuardedMapAccess(count);
        return unread ? int32_t(n) : units;
    }
    int32_t ascii = 0;
    if (doc->m_bAsciiSafeCP) {
        const char* high = nullptr;
        auto scan = [&] { high = NextChar80OrAbove(bytes, long(n)); };
        unread = !ov::GuardedMapAccess(scan);
        if (unread || !high)
            return int32_t(n);
        ascii = int32_t(high - bytes);
    }
    // A short rest is copied on the stack; a longer one to the heap, where no room for the
    // copy answers as bytes that cannot be had.
    const size_t restBytes = size_t(n) - size_t(ascii);
    char shortRest[ShortRestBytes];
    std::unique_ptr<char[]> longRest;
    char* rest = shortRest;
    if (restBytes > sizeof(shortRest)) {
        longRest.reset(new (std::nothrow) char[restBytes]);
        if (!longRest)
            return int32_t(n);
        rest = longRest.get();
    }
    auto copy = [&] { std::memcpy(rest, bytes + ascii, restBytes); };
    unread = !ov::GuardedMapAccess(copy);
    if (unread)
        return int32_t(n);
    return ascii + ov::MultiByteToUtf16(page, 0, rest, int(restBytes), nullptr, 0);
}
