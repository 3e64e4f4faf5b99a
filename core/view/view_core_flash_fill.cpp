// Flash fill: the rule behind one example (a copy of another column, a copy with a case
// change, a piece of another column found by its delimiters or its position, or several
// columns joined with literal text), learnt from the example's row and carried out over
// the rows below by the separated-values engine's column operations; and flash fill of the
// current column. Inside the fill command the operations take their lines of the command's
// old-text copy, so that the fill is the command's one undo step.

#include "core/csv/cell_count.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/platform/clock.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "core/view/filter_limit_refusal.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace {

bool IsUpper(char16_t c) { return std::iswupper(wint_t(c)) != 0; }
bool IsLower(char16_t c) { return std::iswlower(wint_t(c)) != 0; }

char16_t Fold(char16_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    return char16_t(std::towlower(wint_t(c)));
}

bool EqualIgnoringCase(const char16_t* a, const char16_t* b, size_t n)
{
    return ov::EqualOrdinalIgnoreCase(a, int(n), b, int(n));
}

/// The first position of needle in hay ignoring case, or npos.
size_t FindIgnoringCase(const std::u16string& hay, const std::u16string& needle)
{
    if (needle.empty() || needle.size() > hay.size())
        return std::u16string::npos;
    std::u16string h(hay), n(needle);
    std::transform(h.begin(), h.end(), h.begin(), Fold);
    std::transform(n.begin(), n.end(), n.begin(), Fold);
    const size_t at = h.find(n);
    // Folding keeps the length of every unit, so the position is the original's; the
    // match is confirmed by the ordinal comparison.
    if (at != std::u16string::npos && EqualIgnoringCase(hay.data() + at, needle.data(), needle.size()))
        return at;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualIgnoringCase(hay.data() + i, needle.data(), needle.size()))
            return i;
    return std::u16string::npos;
}

/// A delimiter: a space, punctuation or symbol, or their full-width forms.
bool IsDelimiter(const std::u16string& text, size_t at)
{
    if (at >= text.size())
        return false;
    const int type = GetCharType(text.c_str() + at, nullptr);
    return type == 1 || type == 2 || type == 6 || type == 7;
}

}  // namespace

uint8_t FlashFillCaseOf(const std::u16string& text)
{
    bool letters = false, allLower = true, allUpper = true, capitalised = true;
    bool wordStart = true;
    for (const char16_t c : text) {
        const bool upper = IsUpper(c), lower = IsLower(c);
        if (upper || lower) {
            letters = true;
            allLower = allLower && lower;
            allUpper = allUpper && upper;
            capitalised = capitalised && (wordStart ? upper : lower);
        }
        wordStart = std::iswspace(wint_t(c)) != 0;
    }
    if (!letters)
        return 0;
    if (allLower)
        return 1;
    if (allUpper)
        return 2;
    return capitalised ? 3 : 0;
}

int32_t FlashFillFindColumn(const std::vector<std::u16string>& row, const std::u16string& example, int64_t& position,
                            int64_t& length, uint8_t& caseKind)
{
    for (int64_t at = std::max<int64_t>(position, 0); at < int64_t(example.size()); ++at) {
        const size_t rest = example.size() - size_t(at);
        for (size_t c = 0; c < row.size(); ++c) {
            const std::u16string& cell = row[c];
            if (cell.empty() || cell.size() > rest)
                continue;
            const char16_t* piece = example.data() + at;
            if (std::equal(cell.begin(), cell.end(), piece)) {
                caseKind = 0;
            } else if (EqualIgnoringCase(cell.data(), piece, cell.size())) {
                caseKind = FlashFillCaseOf(example.substr(size_t(at), cell.size()));
            } else {
                continue;
            }
            position = at;
            length = int64_t(cell.size());
            return int32_t(c);
        }
    }
    return -1;
}

int CViewCore::FlashFillCore(IViewCoreHooks& hooks, CPointU srcFirst, CPointU srcLast, CPointU dstFirst,
                             CPointU dstLast, uint32_t /*flags*/, int32_t* messageId)
{
    CDocCore& doc = *m_pDoc;
    for (const CPointU p : {srcFirst, srcLast, dstFirst, dstLast})
        if (p.x < 0 || p.y < 0 || p.x > INT32_MAX)
            return FillBadArgument;
    // Every document that refuses edits is refused before the example is read. A narrowed
    // one is filled inside its lines only: examples and rows that reach past them are
    // refused, so the column operations never write outside them.
    if (doc.m_bReadOnly || doc.IsReading() || doc.m_bFastView || doc.IsLockedAccess())
        return FillFailed;
    const int64_t firstExample = std::min(srcFirst.y, srcLast.y);
    const int64_t lastExample = std::max(srcFirst.y, srcLast.y);
    const int64_t firstFill = std::min(dstFirst.y, dstLast.y);
    const int64_t lastFill = std::max(dstFirst.y, dstLast.y);
    if (FillReachesPastNarrowed(doc, std::min(firstExample, firstFill), std::max(lastExample, lastFill)))
        return FillNarrowed;
    // Refused under the filter limit: told by the notice while it is on, else in words.
    if (ov::FilterLimitPromptRefuses(hooks))
        return FillFailed;
    if (doc.IsCellEditVetoed())
        return FillFailed;
    if (hooks.DoCsvEdit(0) == -1)
        return FillAborted;
    const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (!mode)
        return FillBadArgument;
    const int32_t target = int32_t(srcFirst.x);
    if (firstExample >= doc.GetLineCount())
        return FillBadArgument;

    const std::u16string example = doc.GetCellTextString({target, firstExample}, 0);
    if (example.empty())
        return FillFailed;
    const std::u16string raw = FillStoredCellText(doc, {target, firstExample});
    const bool quoted = !mode->m_bEscape && !raw.empty() && raw.front() == mode->m_chQ;
    hooks.SelTypeChanged();

    // The example row: every column's text, the target's counted as empty.
    const std::u16string line = doc.GetMidStringLogical({0, firstExample}, doc.GetLineLength(firstExample, true));
    const int32_t lineCells = CsvCountSeparators(mode, line.c_str(), int32_t(line.size())) + 1;
    const size_t columns = std::max<size_t>(doc.m_anSepPos.size(), size_t(lineCells));
    std::vector<std::u16string> row(columns);
    for (size_t c = 0; c < columns; ++c)
        if (int32_t(c) != target)
            row[c] = doc.GetCellTextString({int64_t(c), firstExample}, 0);

    // Inside the fill command its frame holds the old text: the operations copy none.
    const char16_t* oldText = m_pFillFrame ? CRangeRewrite::EnclosingFrameText() : nullptr;
    const int64_t oldLength = 0;
    int32_t threads = 1;
    const auto done = [&](int status) {
        if (status == 4) {
            doc.AdjustColumnAuto();
            doc.UpdateClearColor(0, nullptr, false);
        }
        if (messageId)
            *messageId = std::max(*messageId, threads);
        return status;
    };

    // Pass 1: a column equal to the example.
    for (size_t c = 0; c < columns; ++c) {
        if (int32_t(c) == target || row[c] != example)
            continue;
        const int status = doc.CopyColumnToColumn(int32_t(c), target, 0, quoted, firstExample, lastExample, firstFill,
                                                  lastFill, &threads, oldText, oldLength);
        if (status != 0)
            return done(status);
        break;
    }
    // Pass 2: a column equal to it but for the case.
    for (size_t c = 0; c < columns; ++c) {
        if (int32_t(c) == target || row[c].empty() || row[c].size() != example.size() ||
            !EqualIgnoringCase(row[c].data(), example.data(), example.size()))
            continue;
        const uint8_t caseKind = FlashFillCaseOf(example);
        if (caseKind != 0) {
            const int status = doc.CopyColumnToColumn(int32_t(c), target, caseKind, quoted, firstExample, lastExample,
                                                      firstFill, lastFill, &threads, oldText, oldLength);
            if (status != 0)
                return done(status);
        }
        break;
    }
    // Pass 3: a piece of another column, found by the delimiters around it or its place.
    for (size_t c = 0; c < columns; ++c) {
        const std::u16string& cell = row[c];
        if (int32_t(c) == target || cell.empty())
            continue;
        uint8_t caseKind = 0;
        size_t p = cell.find(example);
        if (p == std::u16string::npos) {
            p = FindIgnoringCase(cell, example);
            if (p == std::u16string::npos)
                continue;
            caseKind = FlashFillCaseOf(example);
        }
        const size_t n = example.size();
        const size_t end = p + n;
        // Start: anchored at the cell's start, or after / at a delimiter M.
        bool startAnchored = p == 0;
        uint8_t startRule = 0;
        char16_t m = 0;
        if (!startAnchored && IsDelimiter(cell, p - 1)) {
            m = cell[p - 1];
            if (cell.find(m) == p - 1)
                startRule = 1;
            else if (cell.rfind(m) == p - 1)
                startRule = 2;
        }
        if (!startAnchored && startRule == 0 && IsDelimiter(cell, p)) {
            m = cell[p];
            if (cell.find(m) == p)
                startRule = 3;
            else if (cell.rfind(m) == p)
                startRule = 4;
        }
        startAnchored = startAnchored || startRule != 0;
        if (startRule == 0)
            m = 0;
        // End: searches for N start where the piece starts after M (rules 1 and 2), after
        // M where the piece starts with it (rules 3 and 4), else at the cell's start.
        const size_t from = startRule == 1 || startRule == 2 ? p : startRule != 0 ? p + 1 : 0;
        bool endAnchored = end == cell.size();
        uint8_t endRule = 0;
        char16_t e = 0;
        if (!endAnchored && IsDelimiter(cell, end - 1)) {
            e = cell[end - 1];
            if (cell.find(e, from) == end - 1)
                endRule = 1;
            else if (cell.rfind(e) == end - 1 && end - 1 >= from)
                endRule = 2;
        }
        if (!endAnchored && endRule == 0 && IsDelimiter(cell, end)) {
            e = cell[end];
            if (cell.find(e, from) == end)
                endRule = 3;
            else if (cell.rfind(e) == end)
                endRule = 4;
        }
        endAnchored = endAnchored || endRule != 0;
        if (endRule == 0)
            e = 0;
        if (startAnchored && endAnchored && (startRule != 0 || endRule != 0)) {
            const int status =
                doc.ExtractColumnToColumnMark(int32_t(c), target, m, startRule, e, endRule, caseKind, quoted,
                                              firstExample, lastExample, firstFill, lastFill, &threads, oldText,
                                              oldLength);
            if (status != 0)
                return done(status);
        }
        const int32_t length = end == cell.size() ? -1 : int32_t(n);
        const int status = doc.ExtractColumnToColumn(int32_t(c), target, int32_t(p), length, caseKind, quoted,
                                                     firstExample, lastExample, firstFill, lastFill, &threads,
                                                     oldText, oldLength);
        if (status != 0)
            return done(status);
        break;
    }
    // Pass 4: the example covered from left to right by cells of its row.
    std::vector<int32_t> joinColumns;
    std::vector<uint8_t> joinCases;
    std::vector<std::u16string> joinTexts;
    int64_t position = 0;
    for (;;) {
        int64_t at = position, length = 0;
        uint8_t caseKind = 0;
        const int32_t c = FlashFillFindColumn(row, example, at, length, caseKind);
        if (c < 0)
            break;
        joinTexts.push_back(example.substr(size_t(position), size_t(at - position)));
        joinColumns.push_back(c);
        joinCases.push_back(caseKind);
        position = at + length;
    }
    if (joinColumns.empty())
        return done(0);
    const std::u16string tail = example.substr(size_t(position));
    return done(doc.JoinColumnsToColumn(joinColumns, joinCases, joinTexts, tail.c_str(), target, quoted, firstExample,
                                        lastExample, firstFill, lastFill, &threads, oldText, oldLength));
}

int CViewCore::FlashFillColumnCore(IViewCoreHooks& hooks, std::optional<CHistoryMark> recorded)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    if (d.m_ptCellAnchor.x != d.m_ptCell.x)
        return 1;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    if (topLeft.x < 0 || topLeft.y < 0 || bottomRight.x < 0 || bottomRight.y < 0)
        return 1;
    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t messageId = 1;
    int64_t top = 0, end = doc.GetLineCount();
    doc.GetRestrictRange(top, end, 0);
    end = std::min(end, doc.GetLineCount());
    if (end - 1 > top && doc.GetLineLength(end - 1, true) == 0)
        --end;
    const int status = AutoFillCore(hooks, topLeft, bottomRight, {topLeft.x, top}, {topLeft.x, std::max(end - 1, top)},
                                    ovFlashFill, 0, nullptr, &messageId, recorded);
    time.Show(messageId, nullptr);
    return status;
}
