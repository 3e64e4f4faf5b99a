// The worker record of parallel finds and replaces.

#include "core/document/find/thread_unique_data.h"

#include "core/document/doc_core.h"
#include "core/document/find/find_multi.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Translates a find or replace request's flags into the codes its workers run by, and builds and
// releases the buffers one worker owns. ChooseReplaceCodes is pure: matcher first, then pass, then
// the switches derived from both. The three Initialize overloads fill a worker record for a
// multi-string find, a read-only pass or a replace zone, and FreeThreadFindData empties it again,
// also from the destructor. Initialize overwrites the context pointers without freeing them, so a
// used record must go through FreeThreadFindData before it is initialized again.
bool FileBacked(const CDocCore* doc)
{
    return doc->UsesTempFile() || doc->ReadsLinesInPlace();
}

/// Units for any line: the longest line recorded while reading or the widest, plus extra.
int LineReserve(const CDocCore* doc, int extra)
{
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
    // The sum is formed in 64 bits and capped before the narrowing to int, so a huge line length
    // cannot turn negative. A longest line of 1,000 with 96 extra gives 1,096.
    return int(std::min<int64_t>(longest + extra, 0x7FFFFE00));
}

// Grows only: a buffer that already has n units is left alone, so repeated calls with the same
// size cost nothing.
template <class TBuf>
void Reserve(TBuf& buf, int n)
{
    if (buf.m_n < n)
        buf.GetBuf(n);
}

bool HoldsLineBreak(std::u16string_view text)
{
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

int Utf8Length(uint32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

/// True when some character of text has a UTF-8 length other than its upper-cased form's
/// (the core's upper-case kernel): the raw-byte search could then not compare lengths.
bool UpperChangesUtf8Length(std::u16string_view text)
{
    std::u16string upper(text.size(), u'\0');
    MakeUpperFast(text.data(), upper.data(), long(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        // Units are compared pairwise, so each half of a surrogate pair counts as 3 on its own. A
        // pair such as U+0131 and U+0049 would count 2 against 1 and end the test.
        if (Utf8Length(text[i]) != Utf8Length(upper[i]))
            return true;
    }
    return false;
}

/// Extraction kinds for which the first match of a line is enough.
bool ExtractTakesLines(int kind)
{
    return kind == 0 || kind == 1 || kind == 2 || kind == 6;
}

}  // namespace

CReplaceCodes ChooseReplaceCodes(const char16_t* find, uint64_t flags, bool numRange, int extractKind, uint8_t kind)
{
    const std::u16string_view text = find ? std::u16string_view(find) : std::u16string_view();
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const bool word = (flags & ovFindReplaceOnlyWord) != 0;
    const bool regex = (flags & ovFindReplaceRegExp) != 0;
    const bool fuzzy = (flags & ovExFindFuzzy) != 0;
    const bool collect = (flags & FindCollectRecords) != 0;
    // A line break in the find text leads to the same matchers as a whole-word search: ignoring
    // case, "ab" gets MATCH_SIMPLE_NOCASE, but "a", a line feed and "b" get MATCH_TEXT_NOCASE.
    const bool wordChecks = word || HoldsLineBreak(text);
    CReplaceCodes codes;
    // The order of the branches is the precedence. The number-range flag without a given range
    // falls through to the other matchers, and a regular expression wins over fuzzy.
    if ((flags & ovExFindNumberRange) && numRange)
        codes.nMatchMode = MATCH_NUMBER_RANGE;
    else if (regex)
        codes.nMatchMode = MATCH_REGEX;
    else if (fuzzy)
        codes.nMatchMode = MATCH_FUZZY;
    else if (matchCase)
        codes.nMatchMode = wordChecks ? MATCH_TEXT_CASE : MATCH_SIMPLE_CASE;
    else
        codes.nMatchMode = wordChecks ? MATCH_TEXT_NOCASE : MATCH_SIMPLE_NOCASE;

    // Tested before extractKind, so a request with both flags runs as Cells even when it names an
    // extraction target. A replace that collects records changes no lines and ends up as Collect.
    if ((flags & ovFindExtract) && (flags & ovExFindInsertColumn))
        codes.nPass = ReplacePass::Cells;
    else if (extractKind >= 0)
        codes.nPass = ReplacePass::Extract;
    else if (kind == ReplaceKindReplace && !collect)
        codes.nPass = ReplacePass::Rewrite;
    else
        codes.nPass = ReplacePass::Collect;

    // Counting, selecting all and collecting records need every match, so each of them switches
    // off the stop after a line's first hit.
    const bool everyHit = (flags & (ovFindCount | ovFindSelectAll | FindCollectRecords)) != 0;
    const bool lineEnough = codes.nPass == ReplacePass::Collect ||
                            (codes.nPass == ReplacePass::Extract && ExtractTakesLines(extractKind));
    codes.bOneHitPerLine = lineEnough && !everyHit;
    // Rewrite was chosen only without collecting, so just the cell pass has to test it here.
    codes.bThreadHeaps = codes.nPass == ReplacePass::Rewrite || (codes.nPass == ReplacePass::Cells && !collect);

    const bool rangeMode = codes.nMatchMode == MATCH_NUMBER_RANGE;
    codes.bFindUpper = !matchCase && !word && !regex && !fuzzy && !rangeMode;
    // Matching case or using a regular expression skips the length test, as no upper-cased text is
    // compared then.
    codes.bUtf8Forms =
        !fuzzy && !rangeMode && !word && (matchCase || regex || !UpperChangesUtf8Length(text));
    return codes;
}

CThreadUniqueData::~CThreadUniqueData()
{
    FreeThreadFindData(this);
}

// Each pointer is nulled and each size zeroed after its release, so an explicit call followed by
// the destructor frees nothing twice.
void FreeThreadFindData(CThreadUniqueData* thread)
{
    if (!thread)
        return;
    delete thread->pThreadContext;
    thread->pThreadContext = nullptr;
    delete thread->m_pThreadBuf2;
    thread->m_pThreadBuf2 = nullptr;
    for (CLineBuf* buf : {&thread->m_bufLower, &thread->m_bufRebuilt, &thread->m_bufLine, &thread->m_bufLine2,
                          &thread->m_bufExtract})
        buf->Free();
    thread->m_bufLineA.Free();
    thread->m_bufExtractA.Free();
    thread->m_nRebuiltLen = 0;
    ov::AlignedFree(thread->m_pCellBuf);
    thread->m_pCellBuf = nullptr;
    // Points into m_pCellBuf and owns nothing, so it is only cleared.
    thread->m_pCellStart = nullptr;
    thread->m_nCellBuf = 0;
    // Its private heap goes with the records (a borrowed or lent heap stays).
    if (!thread->m_History.Empty() || thread->m_History.m_heap.m_hHeap)
        thread->m_History.Clear();
}

ov::HRESULT CThreadUniqueData::Initialize(CDocCore* doc, const CFindMultiData* data)
{
    if (!FileBacked(doc))
        return 0;
    // Documents read in place get a context without staging, even when the shared record asks for
    // it.
    const bool staging = data->m_bTempStore != 0 && doc->UsesTempFile();
    pThreadContext = new CThreadBuf(doc, staging, false);
    return 0;
}

ov::HRESULT CThreadUniqueData::Initialize(CDocCore* doc, const CParallelData* data)
{
    (void)data;
    if (FileBacked(doc))
        pThreadContext = new CThreadBuf(doc, false, false);
    return 0;
}

ov::HRESULT CThreadUniqueData::Initialize(CDocCore* doc, const CThreadReplaceData* data)
{
    const bool fileBacked = FileBacked(doc);
    const bool rewrite = data->m_bRewrite != 0;
    const bool hex = doc->m_nFileCodePage == 65540;
    // Clamped at zero because the value is later cast to size_t for a reserve, where a negative
    // number would become enormous.
    const int64_t expected = std::max<int64_t>(data->m_nExpectedLines, 0);
    if (data->m_bThreaded) {
        // Made for every threaded zone, whether or not the document is file-backed; an unthreaded
        // zone gets no context here.
        pThreadContext = new CThreadBuf(doc, rewrite, data->m_bReadBuffer != 0);
        if (fileBacked && rewrite)
            pThreadContext->m_anStagedLines.reserve(size_t(std::min(expected, ReplaceUndoReserveLines)));
        if (data->m_bSecondBuffer && hex)
            m_pThreadBuf2 = new CThreadBuf(doc, rewrite, data->m_bReadBuffer != 0);
    }
    // The undo entries of up to 65,536 lines are reserved by the apply loop at once; a
    // larger need is recorded here, capped.
    if (rewrite)
        m_nUndoToReserve = expected > ReplaceUndoReserveLines ? std::min<int64_t>(expected, 0x8000000) : 0;
    const int reserve = LineReserve(doc, 96);
    // A request for a second buffer set skips all of this, the cell buffer included; its line
    // buffers are reserved in the last block.
    if (!data->m_bSecondBuffer) {
        if (data->m_nOperation == ReplacePass::Rewrite || data->m_nOperation == ReplacePass::Cells)
            Reserve(m_bufRebuilt, reserve);
        if (data->m_nOperation == ReplacePass::Cells) {
            const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
            // Contexts and buffers made so far stay on the record after this failure and are
            // released with it.
            if (doc->m_nCsvMode == 0 || !mode)
                return ov::E_FAIL;
            if (m_nCellBuf < ReplaceCellLeastUnits) {
                ov::AlignedFree(m_pCellBuf);
                // Pointer and size are reset before the new allocation, so if that raises, the
                // record does not keep a freed block that would be released again.
                m_pCellBuf = nullptr;
                m_nCellBuf = 0;
                m_pCellBuf = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(ReplaceCellUnits) * 2, 64));
                m_nCellBuf = ReplaceCellUnits;
            }
            const size_t n = std::char_traits<char16_t>::length(mode->m_szDelimiter);
            // The cell buffer opens with the mode's delimiter and its terminator: for a one-unit
            // delimiter n is 1 and 4 bytes are copied. m_pCellStart then points at that delimiter,
            // not past it.
            std::memcpy(m_pCellBuf, mode->m_szDelimiter, (n + 1) * sizeof(char16_t));
            m_pCellStart = m_pCellBuf;
        }
        if (fileBacked) {
            // Only the buffers of the chosen search are sized: char buffers for raw bytes, UTF-16
            // ones otherwise.
            if (data->m_bByteSearch) {
                Reserve(m_bufLineA, LineReserve(doc, 128));
                if (data->m_nOperation == ReplacePass::Extract)
                    Reserve(m_bufExtractA, LineReserve(doc, 128));
            } else {
                Reserve(m_bufLine, reserve);
                if (data->m_nOperation == ReplacePass::Extract)
                    Reserve(m_bufExtract, reserve);
            }
        }
    }
    // Unlike m_pThreadBuf2, these two do not depend on the zone being threaded.
    if (data->m_bSecondBuffer && hex) {
        Reserve(m_bufLine, reserve);
        Reserve(m_bufLine2, reserve);
    }
    return 0;
}
