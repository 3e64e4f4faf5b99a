// Inserting numbering: a number per row of a box or per selection through box replace, or
// a block of numbered lines built by the numbering writers and inserted at the caret.

#include "core/view/view_core.h"

#include "core/document/csv/column_arguments.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/numbering.h"
#include "core/view/numbering_writers.h"

#include <string>
#include <vector>

namespace {

constexpr int NotDone = int(0x80004005u);
constexpr int OutOfMemory = int(0x8007000Eu);
constexpr int Cancelled = int(0x80004004u);
constexpr int BadArgument = int(0x80070057u);

/// Lines a document may hold after the insertion at the caret.
constexpr int64_t MaxDocumentLines = 0xFFFFFFFFFE;

/// Progress messages of numbering (string table entries).
constexpr unsigned NumberingTitle = 541;
constexpr uint16_t NumberingMessage = 534;
constexpr int NumberingInterval = 20000;

/// Begins and ends the host's automatic progress display around the stream numbering.
class CAutoProgress {
public:
    CAutoProgress() { AutoProgressBegin(); }
    ~CAutoProgress() { AutoProgressEnd(); }
    CAutoProgress(const CAutoProgress&) = delete;
    CAutoProgress& operator=(const CAutoProgress&) = delete;
};

/// The item after the text: one more count with its check; false when it reported a cancel.
bool EndProgressStep(CDocProgress& progress, ov::ProgressClock clock)
{
    ov::CProgressCounter counter(progress, clock);
    return counter.Step(0, 0);
}

}  // namespace

int CViewCore::InsertNumberingCore(IViewCoreHooks& hooks, int64_t first, int64_t step, int32_t width, int32_t radix,
                                   int64_t count, uint32_t flags, const char16_t* prefix, uint64_t prefixLen,
                                   const char16_t* suffix, uint64_t suffixLen)
{
    if (count < 1)
        return 0;
    CDocCore& doc = *m_pDoc;
    // Every number is padded to width digits: checked before any buffer is sized by it.
    if (CheckCountArgument(doc, width, 0, MostPaddedDigits, u"width", u"Insert Numbering") < 0)
        return BadArgument;
    const CViewData& d = *m_pData;
    if (d.m_bSel && (d.m_bBox || HasSels())) {
        // The box writers take the characters format from bit 0x400 alone: formats 5 to 7
        // (read as decimal) must not reach them with it set.
        const uint32_t numFlags = (flags & ~uint32_t(NumFormatMask)) | (radix == 0 ? uint32_t(ovNumOther) : 0u);
        std::vector<std::u16string> strs;
        if (prefixLen != 0 || suffixLen != 0) {
            strs.emplace_back(prefix ? std::u16string(prefix, size_t(prefixLen)) : std::u16string());
            strs.emplace_back(suffix ? std::u16string(suffix, size_t(suffixLen)) : std::u16string());
        }
        const int status = ReplaceBoxStrArrayCore(hooks, strs.empty() ? nullptr : &strs, first, step, width, radix,
                                                  numFlags, false, -1, 2, false, false, 0, true);
        if (status == 0)
            return 0;
        if (status == BadArgument || status == OutOfMemory)
            return status;  // a refused run, or memory the box writer told in words
        return NotDone;
    }

    if (count > MaxDocumentLines - doc.GetLogicalLines())
        return NotDone;
    CProgressDlg localProgress;
    CDocProgress* progress = doc.GetProgress();
    if (!progress)
        progress = &localProgress;
    progress->Begin(NumberingTitle, nullptr, false, false, false);
    progress->Start(NumberingInterval, count, NumberingMessage, false);
    progress->m_nStages = 2;
    CAutoProgress autoProgress;

    const int64_t estimate = NumberingFirstEstimate(count, radix, width, prefixLen, suffixLen);
    if (estimate < 0)
        return OutOfMemory;
    CNumberingBuf buf;
    if (!GetNumberingBuf(buf, estimate))
        return OutOfMemory;
    const bool upper = (flags & ovNumCapitalLetters) != 0;
    const ov::ProgressClock clock = m_tuning.m_pfnClock;
    const int64_t written =
        NumberingFits32(first, step, count)
            ? GenerateNumbering32(buf, int32_t(first), int32_t(step), count, radix, width, upper, progress, prefix,
                                  prefixLen, suffix, suffixLen, clock)
            : GenerateNumbering64(buf, first, step, count, radix, width, upper, progress, prefix, prefixLen, suffix,
                                  suffixLen, clock);
    if (written < 0)
        return int(written);
    if (!EndProgressStep(*progress, clock))
        return Cancelled;
    // The insertion starts at the caret, or where a stream selection it replaces begins.
    const int64_t top = d.m_bSel ? std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y) : d.m_ptLogicalCaret.y;
    const int status = InsertTypedStringCore(hooks, buf.m_p, 1, false, false, false, true, false, false, false,
                                             buf.m_p + written, true, count + 1, false);
    // The insertion went in as a replay does, leaving the view lines to its caller: renumber
    // them from its first line, or the pane keeps the rows it had and never shows the lines
    // added below the end.
    if (status >= 0)
        doc.ReCalcPos(false, std::max<int64_t>(top, 0), d.m_ptLogicalCaret.y + 1, false);
    return status;
}
