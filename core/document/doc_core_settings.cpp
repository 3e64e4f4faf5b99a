// The document's settings and capability queries: configuration answers with their
// `.editorconfig` overrides, save and watch permissions, find highlights, the lines a
// search pattern may span, layout questions, Markdown helpers and the file-order check.

#include "core/document/doc_core.h"
#include "core/document/layout/column_measure.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// A document without a configuration gets one shared set of defaults, built on first use.
const CCustomizeInfo& InfoOf(const CDocCore* doc)
{
    static const CCustomizeInfo defaults = [] {
        CCustomizeInfo info{};
        ov::MakeDefaultCustomizeInfo(-1, info);
        return info;
    }();
    return doc->m_pConfig ? doc->m_pConfig->m_CustomizeInfo : defaults;
}

// A value of 0 means that .editorconfig left the setting open, so the configuration answers.
bool UseEc(int32_t value)
{
    return g_bUseEditorconfig && value != 0;
}

}  // namespace

const char16_t* CDocCore::GetConfigName() const
{
    return m_pConfig ? m_pConfig->m_sName.c_str() : u"";
}

uint8_t CDocCore::GetConfigCrLfWrite() const
{
    return UseEc(m_EditConfig.m_byEcEndOfLine) ? m_EditConfig.m_byEcEndOfLine : InfoOf(this).m_nCrLfWrite;
}

// The .editorconfig value has three states: 0 not set, 2 on, and other values off.
uint8_t CDocCore::GetConfigDeleteSpaceEnd() const
{
    if (UseEc(m_EditConfig.m_nEcTrimTrailing))
        return m_EditConfig.m_nEcTrimTrailing == 2 ? 1 : 0;
    return InfoOf(this).m_byteDeleteSpaceEnd;
}

bool CDocCore::GetConfigEnsureFinalNL() const
{
    if (UseEc(m_EditConfig.m_nEcFinalNewline))
        return m_EditConfig.m_nEcFinalNewline == 2;
    return (InfoOf(this).m_bEnsureFinalNL & 1) != 0;
}

uint8_t CDocCore::GetConfigWrapMode() const
{
    // -1 stands for no line limit and turns wrapping off, matching the INT32_MAX of
    // GetConfigMargin; another set length gives mode 1.
    if (UseEc(m_EditConfig.m_nEcMaxLineLength))
        return m_EditConfig.m_nEcMaxLineLength == -1 ? 0 : 1;
    return InfoOf(this).m_nWrapMode;
}

int32_t CDocCore::GetConfigMargin(bool quote) const
{
    if (UseEc(m_EditConfig.m_nEcMaxLineLength)) {
        if (m_EditConfig.m_nEcMaxLineLength == -1)
            return INT32_MAX;
        // Both sources are held to at least 10 columns, so a configured 5 gives 10.
        return std::max(m_EditConfig.m_nEcMaxLineLength, 10);
    }
    const CCustomizeInfo& info = InfoOf(this);
    return std::max(quote ? info.m_nMarginQuote : info.m_nMarginNormal, 10);
}

int CDocCore::GetConfigTabSpace() const
{
    return ov::ConfigTabSpace(g_bUseEditorconfig, m_EditConfig.m_nEcIndentSize, m_EditConfig.m_nEcTabWidth,
                              InfoOf(this).m_nTabSpace);
}

bool CDocCore::IsInsertTabSpace() const
{
    if (UseEc(m_EditConfig.m_nEcIndentStyle))
        return m_EditConfig.m_nEcIndentStyle == 2;
    return (InfoOf(this).m_bInsertSpacesTab & 1) != 0;
}

bool CDocCore::IsECLineLengthSet() const
{
    return UseEc(m_EditConfig.m_nEcMaxLineLength);
}

bool CDocCore::IsVirtualSpace() const
{
    return InfoOf(this).m_bVirtualSpace;
}

// The first line's ending wins over the configured one for new lines, provided there is a second
// line and the ending is not LineEndNone. GetDocReturnType falls back on the value stored here.
void CDocCore::SaveCrLfDef()
{
    m_byDefReturnType = InfoOf(this).m_nCrLfNew;
    if (GetLogicalLines() > 1) {
        const uint8_t kind = RecordAt(0)->GetLineEnd();
        if (kind != LineEndNone)
            m_byDefReturnType = kind;
    }
}

// The marks for line ends and the end of file are required either way. Without all, the tab mark
// decides; with all, the marks for both kinds of space and for control characters must be on too.
bool CDocCore::AreMarksOn(bool all) const
{
    const CCustomizeInfo& info = InfoOf(this);
    if (info.m_bShowCR != 1 || info.m_bShowEOF != 1)
        return false;
    if (!all)
        return (info.m_bShowTab & 1) != 0;
    return (info.m_bShowTab & 1) && info.m_bShowSpace == 1 && info.m_bShowDbSpace == 1 && (info.m_bShowControl & 1);
}

bool CDocCore::NeedLowerEntireString() const
{
    return m_pConfig && m_pConfig->m_bNoDelimiter == 0 && m_pConfig->m_byteCaseClass != 0;
}

// A document that may not be edited refuses first, whatever its state. Then a change or the
// setting allows saving, and an unmodified untitled document qualifies only when it has content.
bool CDocCore::IsFileSaveEnabled() const
{
    if ((m_bFastView & 1) || IsReading() || IsLockedAccess())
        return false;
    if ((InfoOf(this).m_bSaveNotModified & 1) || (m_bModified & 1))
        return true;
    return m_bUntitled == 1 && !IsEmpty();
}

bool CDocCore::CanCheckFileChanged() const
{
    if (InfoOf(this).m_nCheckFileChanged == 0 || (m_bUntitled & 1))
        return false;
    return !(m_bGrepOutput & 1);
}

bool CDocCore::IsLspSupport() const
{
    return !m_pFastViewModel && !IsSmall() && m_nFileCodePage != 65539 && m_nFileCodePage != 65540 &&
           m_nCsvMode == 0 && GetLineCount() < 1000000;
}

uint8_t CDocCore::GetCompareMode() const
{
    return m_pComparePartner ? m_nCompareMode : 0;
}

// Applies only to an untitled document that is no grep output. Unless forced, a configured initial
// folder takes precedence and the call changes nothing. A null path clears the folder.
void CDocCore::SetCurrDir(const char16_t* path, bool force)
{
    if (m_bUntitled != 1 || (m_bGrepOutput & 1))
        return;
    const CCustomizeInfo& info = InfoOf(this);
    if (!force && ((info.m_bInitialFolder & 1) || info.m_szInitialFolder[0] != 0))
        return;
    if (path)
        m_strCurrDir = path;
    else
        m_strCurrDir.clear();
}

bool CDocCore::IsFirstHiliteMultiple() const
{
    bool empty = m_aFindHilite.empty();
    for (const auto& list : m_aFindSimple)
        empty = empty && list.empty();
    return !empty && (m_bFindHiliteMulti & 1);
}

// Counts the line breaks a pattern may span, with CR LF as one. Plain text is scanned for the
// characters themselves; a regular expression is also scanned for escapes. Either of the two flags
// tested first makes the answer 0.
int64_t CountNLInFindString(const char16_t* pattern, uint64_t flags)
{
    constexpr uint64_t Regex = 0x100, NumberRange = 0x100000000000ull, NoLines = 0x20000000;
    if ((flags & NoLines) || (flags & NumberRange))
        return 0;
    int64_t count = 0;
    const char16_t* p = pattern;
    if (!(flags & Regex)) {
        for (; *p; ++p) {
            if (*p == u'\r') {
                ++count;
                // Skips the LF of a pair: CR LF counts 1, while LF CR counts 2.
                if (p[1] == u'\n')
                    ++p;
            } else if (*p == u'\n') {
                ++count;
            }
        }
        return count;
    }
    // Accepts the line feed as a character or as \n, so a CR in either spelling pairs with an LF
    // in either spelling.
    auto lineFeedAt = [](const char16_t* q, int& units) {
        if (*q == u'\n') {
            units = 1;
            return true;
        }
        if (q[0] == u'\\' && q[1] == u'n') {
            units = 2;
            return true;
        }
        return false;
    };
    while (*p) {
        bool isCr = false;
        if (*p == u'\\' && p[1]) {
            const char16_t e = p[1];
            // An escape is consumed as a pair, so in \\n the second backslash belongs to the first
            // and the n is an ordinary letter.
            p += 2;
            if (e == u'r' || e == u'n') {
                ++count;
                isCr = e == u'r';
            } else {
                continue;
            }
        } else if (*p == u'\\') {
            ++p;
            continue;
        } else {
            const char16_t c = *p++;
            if (c == u'\r' || c == u'\n') {
                ++count;
                isCr = c == u'\r';
            } else {
                continue;
            }
        }
        int units = 0;
        if (isCr && lineFeedAt(p, units))
            p += units;
    }
    // The scan above passes over these spellings, so they are searched for separately. Each
    // occurrence counts by itself: \x0d\x0a adds 2.
    static const std::u16string_view Spellings[] = {u"\\x0d",   u"\\x0D",   u"\\x0a",   u"\\x0A",
                                                    u"\\x{0d}", u"\\x{0D}", u"\\x{0a}", u"\\x{0A}",
                                                    u"\\015",   u"\\012",   u"\\R"};
    const std::u16string_view raw(pattern);
    for (std::u16string_view spelling : Spellings)
        for (size_t at = raw.find(spelling); at != raw.npos; at = raw.find(spelling, at + spelling.size()))
            ++count;
    // The extra lines are added for each regular expression that gets here, even one without a
    // visible line break.
    return count + g_nLinesSearch;
}

int64_t CDocCore::CountNLForSearch(const char16_t* pattern, uint64_t flags) const
{
    int64_t count = CountNLInFindString(pattern, flags);
    const int64_t len = int64_t(std::char_traits<char16_t>::length(pattern));
    // For this code page the pattern is measured in groups of three units, the last of which may
    // lack its third. With 98 units and 16 bytes per line: 99 / 3 = 33 groups, 32 / 16 = 2, plus 1
    // gives 3. The test for a positive line size avoids a division by zero.
    if (m_nFileCodePage == 65540 && len >= 3)
        count += (m_nHexBytesPerLine > 0 ? ((len + 1) / 3 - 1) / m_nHexBytesPerLine : 0) + 1;
    // A match cannot span more breaks than the document has, which is one less than its lines.
    count = std::min(count, std::max<int64_t>(GetLineCount() - 1, 0));
    return std::min<int64_t>(count, INT32_MAX);
}

// Adds half the difference of the two metrics to the second one. With y 100, metrics 20 and 16
// give 100 + 16 + 2 = 118; equal metrics of 16 give 115, one less than the plain sum.
int64_t CDocCore::GetHorzLinePos(int64_t y) const
{
    const int64_t f = m_CharsetInfo.m_nMetricFirst, s = m_CharsetInfo.m_nMetricSecond;
    return y + s + (f - s) / 2 - (f == s ? 1 : 0);
}

double CDocCore::GetCxChar(int64_t line) const
{
    return GetMarkdownFontSize(line, m_CharsetInfo.m_dAveCharWidth);
}

bool CDocCore::LongerMarginExist(int32_t margin)
{
    if (m_byWrapMode == 3)
        return false;
    CLineBuf buf;
    for (int64_t line = 0; line < GetLineCount(); ++line) {
        CStrLine* rec = RecordAt(line);
        int64_t estimate;
        if (rec->m_pText) {
            estimate = rec->GetLength();
        } else {
            // Estimates the length from the stored bytes without loading the text: 100 bytes count
            // as 50 units outside the source file. In the source file they count as 50, 300 or
            // 100, depending on the code page.
            const int64_t n = rec->m_cbStored;
            if (n == 0)
                estimate = 0;
            else if (!rec->InSourceFile())
                estimate = n / 2;
            else if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538)
                estimate = n / 2;
            else if (m_nFileCodePage == 65540)
                estimate = 3 * n;
            else
                estimate = n;
        }
        if (estimate >= 4 * int64_t(margin))
            continue;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(this, text, buf);
        // The exact measure needs the text, so it is taken after the estimate; the first line
        // wider than the margin ends the search.
        if (text.m_p && rec->GetMarginLength(this, line, text.m_p, text.m_nLen) > margin)
            return true;
    }
    return false;
}

int32_t CDocCore::EmptyLine(int64_t line)
{
    CStrLine* rec = GetStrLine(line);
    if (!rec)
        return 0;
    // Read before the deletion, which changes it, so the caller learns how many units were
    // removed. A line without a record also gives 0.
    const int32_t len = rec->GetLength();
    DeleteStringFast(rec, 0, len, line);
    return len;
}

// Takes at most one blank off each end of a selection within one line. In "a b c", 1 to 4 becomes
// 2 to 3. False means nothing is left to use, and the positions may have been changed even then: a
// single selected blank ends up empty.
bool CDocCore::AdjustMarkdownSelPos(CPointU& start, CPointU& end)
{
    if (start.y != end.y || start.x < 0 || start.x >= end.x || start.y < 0 || start.y >= GetLineCount())
        return false;
    const CStrLine* rec = RecordAt(start.y);
    // Needs loaded text, and the length test keeps both reads below within it.
    if (!rec->m_pText || end.x > rec->GetLength())
        return false;
    const char16_t* text = rec->GetText();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    if (blank(text[end.x - 1]))
        --end.x;
    if (start.x < end.x && blank(text[start.x]))
        ++start.x;
    return start.x < end.x;
}

void CDocCore::RecalcMarkdownOnIdle()
{
    if (m_pMarkdown)
        GetObserver()->OnUpdate(0x2000);
}

// Checks that lines still read from the source file lie there in ascending order. Returns 0 when
// they do or when the check does not apply; otherwise it shows a message, adds notes and raises an
// error instead of returning.
int CDocCore::FileVerifyInternal(int caller)
{
    // After a sort the lines may rightly stand in another order than in the file.
    if (m_byVerifyState != 1 || (m_bSortedSinceSave & 1))
        return 0;
    const int64_t count = GetLineCount();
    int64_t p = -1;
    int errorPos = 0;
    int64_t y = 0;
    for (; y + 1 < count && errorPos == 0; ++y) {
        const CStrLine* rec = RecordAt(y);
        if (!rec->InSourceFile()) {
            // A line stored elsewhere breaks the chain, so the next source line starts a new one
            // and is not compared with those before the break.
            p = -1;
            continue;
        }
        const int64_t o = int64_t(rec->GetStoredPos());
        // p is the lowest position the next line may have. A line at 0 with 10 bytes makes p 10: a
        // next line at 10 passes, one at 8 fails. A gap is accepted, and p then grows by the
        // stored bytes only.
        if (p >= 0 && o < p)
            errorPos = 1;
        else if (p < 0)
            p = o;
        if (errorPos == 0)
            p += rec->m_cbStored;
    }
    if (errorPos == 0 && count > 0) {
        // The last line is tested by itself, so the notes tell its failure (2) from one further up
        // (1).
        const CStrLine* rec = RecordAt(count - 1);
        if (rec->InSourceFile() && p >= 0) {
            if (int64_t(rec->GetStoredPos()) < p)
                errorPos = 2;
            p += rec->m_cbStored;
        }
    }
    if (errorPos == 0)
        return 0;
    GetPrompt()->ShowMessage(u"An internal file verification has failed. Please click OK to submit a crash report.",
                             16);
    // For position 1 the loop has already stepped on, so y here is one past the line that failed.
    ov::AddExceptionNotes("FileVerifyInternal() failed: iCalledFrom = %d, iErrorPos = %d, yLine = %zd/%zd, nPos = "
                          "%lld, TempFileWriteValid = %d",
                          caller, errorPos, ssize_t(y), ssize_t(count), (long long)p, UsesTempFile() ? 1 : 0);
    ov::RaiseBadSize();
}

void CTimeStatus::Show(int32_t messageId, const char16_t* text) const
{
    // Passes the start time negated once the clock was started, and -1 otherwise.
    ShowTimeStatus(m_bStarted == 1 ? -m_nStart : -1, int(messageId), text);
}
