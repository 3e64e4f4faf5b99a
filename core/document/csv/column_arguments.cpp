#include "core/document/csv/column_arguments.h"

#include "core/csv/cell_count.h"
#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t StyleError = 16;
/// Longest line a document holds, in units.
constexpr int64_t LongestLine = INT32_MAX;

std::u16string Number(int64_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

/// Whether a line of the document holds more than `cells` cells: the layout may count
/// fewer columns than its lines hold. Only lines long enough to hold that many are read,
/// into a scratch of their length; the walk ends at the first such line. 1 when one does, 0
/// when none does, else the status of a line that could not be read (the file changed on
/// disk, no memory: `LineUnreadStatus`), never a line that failed counted as a short one.
ov::HRESULT SomeLineHolds(CDocCore& doc, int64_t cells)
{
    const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (!mode || mode->m_nDelimiterLen < 1)
        return 0;
    std::vector<char16_t> scratch;
    const int64_t lines = doc.GetLineCount();
    for (int64_t y = 0; y < lines; ++y) {
        // A line of n units has at most n / (separator length) + 1 cells.
        const int64_t n = doc.GetLineLength(y, true);
        if (n / mode->m_nDelimiterLen + 1 <= cells)
            continue;
        scratch.resize(size_t(n) + 1);
        const CLineTextSegment got = doc.GetLineTextSegment(y, 0, scratch.data(), n);
        if (got.m_nStatus != 0)
            return LineUnreadStatus(doc);
        if (int64_t(CsvCountSeparators(mode, scratch.data(), int32_t(got.m_cch))) + 1 > cells)
            return 1;
    }
    return 0;
}

ov::HRESULT Refuse(CDocCore& doc, const std::u16string& text)
{
    doc.GetPrompt()->ShowMessage(text.c_str(), StyleError);
    return E_ARGUMENT_OUT_OF_RANGE;
}

}  // namespace

int64_t DocumentColumns(const CDocCore& doc)
{
    return int64_t(doc.m_anSepPos.size());
}

namespace {

ov::HRESULT RefuseColumn(CDocCore& doc, int64_t column, const char16_t* command)
{
    const int64_t columns = DocumentColumns(doc);
    std::u16string text = command;
    text += u": column ";
    text += Number(column + 1);
    text += u" is out of range: the document has ";
    text += Number(columns);
    text += columns == 1 ? u" column." : u" columns.";
    return Refuse(doc, text);
}

}  // namespace

ov::HRESULT CheckColumnArgument(CDocCore& doc, int64_t column, const char16_t* command)
{
    if (column >= 0 && column < DocumentColumns(doc) + ColumnMargin)
        return 0;
    // Past the layout's margin: within the margin of a line that holds more cells.
    if (column >= 0 && column <= LongestLine) {
        const ov::HRESULT holds = SomeLineHolds(doc, column - ColumnMargin);
        if (holds < 0)
            return holds;
        if (holds > 0)
            return 0;
    }
    return RefuseColumn(doc, column, command);
}

ov::HRESULT CheckLayoutColumn(CDocCore& doc, int64_t column, const char16_t* command)
{
    return column >= 0 && column < DocumentColumns(doc) ? 0 : RefuseColumn(doc, column, command);
}

ov::HRESULT CheckCountArgument(CDocCore& doc, int64_t value, int64_t least, int64_t most, const char16_t* what,
                               const char16_t* command)
{
    if (value >= least && value <= most)
        return 0;
    std::u16string text = command;
    text += u": ";
    text += what;
    text += u" ";
    text += Number(value);
    text += u" is outside ";
    text += Number(least);
    text += u" to ";
    text += Number(most);
    text += u".";
    return Refuse(doc, text);
}
