#include "core/document/csv/column_arguments.h"

#include "core/document/doc_core.h"

#include <string>

namespace {

constexpr uint32_t StyleError = 16;
/// Longest line a document holds, in units.
constexpr int64_t LongestLine = INT32_MAX;

std::u16string Number(int64_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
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

ov::HRESULT CheckColumnArgument(CDocCore& doc, int64_t column, EColumnReach reach, const char16_t* command)
{
    const int64_t columns = DocumentColumns(doc);
    const int64_t end = reach == EColumnReach::OneMore ? columns + 1 : columns;
    if (column >= 0 && column < end && column <= LongestLine)
        return 0;
    std::u16string text = command;
    text += u": column ";
    text += Number(column + 1);
    text += u" is not a column of the document, which has ";
    text += Number(columns);
    text += columns == 1 ? u" column." : u" columns.";
    return Refuse(doc, text);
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
