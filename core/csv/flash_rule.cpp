// The value of a flash fill rule for one line: cells by the mode's scanners, the source
// text of a cell by its group, the rule kind's value, its case and its quoting.

#include "core/csv/flash_rule.h"

#include "core/csv/cell_quote.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

// Works out the text a fill rule puts into one line's destination cell. Compute splits the line
// into cell ranges, decodes the source cells, applies the rule's kind and case, then has
// QuoteValue quote the result and rescan it to see that it still reads as one cell. The line
// object's buffers are reused from call to call, so a view into them lasts until the next decode.
// Compute follows the join pointers and indexes by column without checking for null or negative
// values, so rules must pass FlashRuleValid first.
constexpr char16_t Backslash = u'\\';

bool Enclosed(std::u16string_view cell, char16_t q)
{
    // The size test keeps a lone quote from serving as both ends; two quotes in a row do count,
    // with an empty inside.
    return cell.size() >= 2 && cell.front() == q && cell.back() == q;
}

/// The position a mark mode finds in text[from, end): after or at the first or last mark;
/// npos when the mode seeks nothing or the mark is absent.
size_t FindMark(std::u16string_view text, size_t from, char16_t mark, uint8_t mode)
{
    if (mode < MARK_AFTER_FIRST || mode > MARK_AT_LAST || from >= text.size())
        return std::u16string_view::npos;
    const bool first = mode == MARK_AFTER_FIRST || mode == MARK_AT_FIRST;
    size_t at;
    if (first) {
        const char16_t* p = wmemchr_fast(text.data() + from, mark, static_cast<unsigned long>(text.size() - from));
        at = p ? size_t(p - text.data()) : std::u16string_view::npos;
    } else {
        // rfind looks at the whole text. A last mark lying before from means there is none at or
        // after it, so the hit is dropped.
        at = text.rfind(mark);
        if (at != std::u16string_view::npos && at < from)
            at = std::u16string_view::npos;
    }
    if (at == std::u16string_view::npos)
        return at;
    // When the mark is the final unit, at + 1 equals the text's size, which substr accepts and
    // turns into an empty view.
    return mode == MARK_AFTER_FIRST || mode == MARK_AFTER_LAST ? at + 1 : at;
}

bool Contains(std::u16string_view text, const char16_t* pat, int32_t patLen)
{
    if (patLen == 1)
        return wmemchr_fast(text.data(), pat[0], static_cast<unsigned long>(text.size())) != nullptr;
    // The length test comes first, so wmemstr is not called on a text shorter than the pattern.
    return int64_t(text.size()) >= patLen &&
           wmemstr(text.data(), text.data() + text.size(), pat, patLen) != nullptr;
}

}  // namespace

bool FlashRuleValid(const CFlashRule& rule)
{
    if (rule.m_nKind < FLASHFILL_EXTRACT || rule.m_nKind > FLASHFILL_JOIN || rule.m_iDstColumn < 0)
        return false;
    if (rule.m_nKind == FLASHFILL_JOIN) {
        if (!rule.m_pJoinColumns || !rule.m_pJoinCases || !rule.m_pJoinTexts)
            return false;
        const size_t n = rule.m_pJoinColumns->size();
        // The three lists are parallel: Compute reads the columns, cases and texts with one index.
        if (rule.m_pJoinCases->size() != n || rule.m_pJoinTexts->size() != n)
            return false;
        // A negative column would pass Compute's upper bound test and become a huge index once
        // cast to size_t. An empty list passes, and the value is then just the tail.
        return std::all_of(rule.m_pJoinColumns->begin(), rule.m_pJoinColumns->end(),
                           [](int32_t c) { return c >= 0; });
    }
    if (rule.m_iSrcColumn < 0)
        return false;
    return rule.m_nKind != FLASHFILL_EXTRACT || (rule.m_nStart >= 0 && rule.m_nLength >= -1);
}

// out is cleared before cell is read, so cell must not be a view into out.
void FlashSourceText(const CSV& mode, std::u16string_view cell, std::u16string& out)
{
    out.clear();
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        DecodeEscapedCell(cell.data(), int64_t(cell.size()), out);
        return;
    case ECsvKind::Quote: {
        if (!Enclosed(cell, mode.m_chQ)) {
            out.assign(cell);
            return;
        }
        out.resize(cell.size() + 1);
        int32_t written = 0;
        CsvUnquoteCell(cell.data(), int32_t(cell.size()), out.data(), int32_t(out.size()), mode.m_chQ, nullptr,
                       &written);
        out.resize(size_t(written));  // every unit of the inside, NULs too
        return;
    }
    case ECsvKind::Plain:
        break;
    }
    // Plain cells lose one enclosing pair, but doubled quotes inside stay doubled: "a""b" gives
    // a""b.
    out.assign(Enclosed(cell, mode.m_chQ) ? cell.substr(1, cell.size() - 2) : cell);
}

std::u16string_view FlashMarkText(std::u16string_view source, char16_t startMark, uint8_t startMode,
                                  char16_t endMark, uint8_t endMode)
{
    constexpr size_t None = std::u16string_view::npos;
    const size_t start = FindMark(source, 0, startMark, startMode);
    // The end mark is sought from the start position on, so earlier ones are ignored. In a-b-c
    // with '-' for both marks, after-first gives start 2 and at-first gives end 3, hence b;
    // at-first for both gives 1 and 1, hence an empty result.
    const size_t end = FindMark(source, start == None ? 0 : start, endMark, endMode);
    if (start != None && end != None)
        return start < end ? source.substr(start, end - start) : std::u16string_view();
    // A mark that is absent counts like one not asked for: the text then runs to the source's end,
    // or from its beginning.
    if (start != None)
        return source.substr(start);
    if (end != None)
        return source.substr(0, end);
    return {};
}

// Converts in place, so the length stays n. A kind other than none, lower or upper capitalizes.
void FlashConvertCase(char16_t* text, int64_t n, uint8_t kind)
{
    if (n <= 0 || kind == FLASHFILL_CASE_NONE)
        return;
    if (kind == FLASHFILL_CASE_LOWER)
        MakeLowerFast(text, text, long(n));
    else if (kind == FLASHFILL_CASE_UPPER)
        MakeUpperFast(text, text, long(n));
    else
        MakeCapitalize(text, text, long(n));
}

void CFlashRuleLine::Reserve(int32_t units)
{
    m_buf.GetBuf(std::max(units, 0));
}

void CFlashRuleLine::SplitLine(const CSV& mode, const char16_t* text, int32_t n)
{
    m_cells.clear();
    const bool one = mode.m_nDelimiterLen == 1;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        if (one)
            CsvColumnRangeEscVecChar(&mode, text, n, false, m_cells);
        else
            CsvColumnRangeEscVecStr(&mode, text, n, false, m_cells);
        return;
    case ECsvKind::Quote:
        if (one)
            GetColumnRangeQuotedVecChar(&mode, text, n, false, m_cells);
        else
            GetColumnRangeQuotedVecStr(&mode, text, n, false, m_cells);
        return;
    case ECsvKind::Plain:
        break;
    }
    if (one)
        GetColumnRangePlainVecEditChar(&mode, text, n, false, m_cells, nullptr, nullptr);
    else
        GetColumnRangePlainVecEditStr(&mode, text, n, false, m_cells, nullptr, nullptr);
}

// The result views the line itself, m_unescaped or m_buf, so the caller must copy it before the
// next call; Compute does so at once.
std::u16string_view CFlashRuleLine::SourceText(const CSV& mode, const char16_t* text, CBeginEnd c)
{
    const std::u16string_view cell(text + c.m_nBegin, size_t(c.m_nEnd - c.m_nBegin));
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        // Without a backslash there is nothing to decode, and the cell is returned without a copy.
        if (!wmemchr_fast(cell.data(), Backslash, static_cast<unsigned long>(cell.size())))
            return cell;
        FlashSourceText(mode, cell, m_unescaped);
        return m_unescaped;
    case ECsvKind::Quote: {
        if (!Enclosed(cell, mode.m_chQ))
            return cell;
        // The buffer holds the line plus slack; a cell that would not fit is taken raw.
        if (m_buf.m_n <= int32_t(cell.size()) + 1)
            m_buf.GetBuf(int32_t(cell.size()) + 33);
        int32_t written = 0;
        // If unquoting fails, the cell is used as it stands, quotes included.
        if (!CsvUnquoteCell(cell.data(), int32_t(cell.size()), m_buf.m_p, m_buf.m_n, mode.m_chQ, nullptr, &written))
            return cell;
        return std::u16string_view(m_buf.m_p, size_t(written));
    }
    case ECsvKind::Plain:
        break;
    }
    return Enclosed(cell, mode.m_chQ) ? cell.substr(1, cell.size() - 2) : cell;
}

// Works on m_value and may replace it with its quoted form. The result tells whether the final
// text reads back as one cell.
bool CFlashRuleLine::QuoteValue(const CSV& mode, const CFlashRule& rule, bool followed)
{
    const ECsvKind kind = CsvKindOf(mode);
    const int32_t sepLen = mode.m_nDelimiterLen;
    const std::u16string_view v(m_value);
    bool quote = CellNeedsQuoting(mode, v.data(), int64_t(v.size()), rule.m_bQuote ? 2 : 0);
    // An escape mode reads every backslash as an escape: a value holding one, or the
    // separator, reads back as itself only escaped.
    if (!quote && kind == ECsvKind::Escape && !v.empty())
        quote = Contains(v, u"\\", 1) || Contains(v, mode.m_szDelimiter, sepLen);
    // Units that may change where the cell ends; without them the value stands as it is.
    auto risky = [&](std::u16string_view t) {
        // Testing just the separator's first unit also catches a value whose end merges with the
        // separator after it. With separator || and value a|, the probe a||| splits at 1, not 2,
        // so the value is not held.
        return Contains(t, mode.m_szDelimiter, 1) || (kind != ECsvKind::Escape && Contains(t, &mode.m_chQ, 1)) ||
               (kind == ECsvKind::Escape && Contains(t, u"\\", 1));
    };
    // The cell holds the text when the mode reads it, with the separator after it when a
    // cell follows, as one cell ending where the text ends.
    auto held = [&](std::u16string_view t) {
        if (!risky(t))
            return true;
        m_probe.assign(t);
        if (followed)
            m_probe.append(mode.m_szDelimiter, size_t(sepLen));
        const CCellCount c = CsvColumnRangeCount(&mode, m_probe.data(), int32_t(m_probe.size()), 0, 0, false);
        // With a cell following, the first cell must end exactly at the text's length; otherwise
        // the probe must contain no split at all.
        return followed ? c.m_nLastCell >= 1 && c.m_nLength == int32_t(t.size()) : c.m_nLastCell == 0;
    };
    if (!quote && kind != ECsvKind::Plain && !held(v))
        quote = true;
    if (quote) {
        m_quoted.clear();
        AppendQuotedCell(mode, v.data(), int64_t(v.size()), m_quoted);
        m_value.swap(m_quoted);
    }
    // The check runs on the final text, since quoting alone does not prove that the mode reads it
    // as one cell.
    return held(m_value);
}

EFlashValue CFlashRuleLine::Compute(const CSV& mode, const CFlashRule& rule, const char16_t* text, int32_t n)
{
    SplitLine(mode, text, n);
    const int64_t cells = int64_t(m_cells.size());
    // Lines are not extended: destination column 2 needs at least three cells.
    if (cells <= rule.m_iDstColumn)
        return EFlashValue::Skip;
    m_value.clear();
    if (rule.m_nKind == FLASHFILL_JOIN) {
        const std::vector<int32_t>& columns = *rule.m_pJoinColumns;
        // A joined column the line lacks skips the line, as extract and mark skip a line
        // without their source.
        for (int32_t c : columns)
            if (c >= cells)
                return EFlashValue::Skip;
        for (size_t j = 0; j < columns.size(); ++j) {
            m_value += (*rule.m_pJoinTexts)[j];
            // Remembers where this cell's text begins, so the case change leaves the joining text
            // and earlier cells alone.
            const size_t at = m_value.size();
            m_value += SourceText(mode, text, m_cells[size_t(columns[j])]);
            FlashConvertCase(m_value.data() + at, int64_t(m_value.size() - at), (*rule.m_pJoinCases)[j]);
        }
        if (rule.m_pszJoinTail)
            m_value += rule.m_pszJoinTail;
    } else {
        if (cells <= rule.m_iSrcColumn)
            return EFlashValue::Skip;
        const std::u16string_view source = SourceText(mode, text, m_cells[size_t(rule.m_iSrcColumn)]);
        if (rule.m_nKind == FLASHFILL_EXTRACT) {
            // An empty source is therefore skipped even with start 0, whereas a mark rule that
            // finds no mark goes on with an empty value.
            if (int64_t(rule.m_nStart) >= int64_t(source.size()))
                return EFlashValue::Skip;
            const size_t left = source.size() - size_t(rule.m_nStart);
            // A length past the end is cut: with 5 units and start 2, a length of 10 takes 3, as
            // does -1, which means the rest.
            const size_t take = rule.m_nLength < 0 ? left : std::min(left, size_t(rule.m_nLength));
            m_value.assign(source.substr(size_t(rule.m_nStart), take));
        } else {
            m_value.assign(FlashMarkText(source, rule.m_chStartMark, rule.m_nStartMarkMode, rule.m_chEndMark,
                                         rule.m_nEndMarkMode));
        }
        FlashConvertCase(m_value.data(), int64_t(m_value.size()), rule.m_nCase);
    }
    const bool followed = rule.m_iDstColumn + 1 < cells;
    return QuoteValue(mode, rule, followed) ? EFlashValue::Value : EFlashValue::NotHeld;
}
