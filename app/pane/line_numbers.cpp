/*
 * Reads the gutter's number format from the options, then builds row labels and a column width
 * with it. Labels and width both come from OVLineNumberAttributedString, so separators count
 * towards the width. Use the same format and viewLines for both, or labels can outgrow their
 * columns.
 */
#include "app/pane/line_numbers.h"

#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/doc_core.h"

#include <algorithm>

CLineNumberFormat OVLineNumberFormatFromOptions()
{
    CLineNumberFormat format;
    const int64_t grouping = OVOptionInt("LineNumGroupingDec");
    // A value outside 3 to 32 turns grouping off, and the check comes before the narrowing to 32
    // bits.
    format.grouping = grouping >= 3 && grouping <= 32 ? int32_t(grouping) : 0;
    const std::u16string sep = Utf8ToU16(OVOptionString("LineNumSepDec"));
    format.separator = sep.empty() ? u' ' : sep[0];
    return format;
}

std::u16string OVLineNumberAttributedString(int64_t index, const CLineNumberFormat& format)
{
    uint64_t n = uint64_t(std::max<int64_t>(index, 0)) + 1;
    std::u16string text;
    int digits = 0;
    do {
        // Digits come lowest first, so index 1233 with grouping 3 and a comma builds "432,1",
        // reversed below to "1,234".
        if (format.grouping >= 3 && digits > 0 && digits % format.grouping == 0)
            text.push_back(format.separator);
        text.push_back(char16_t(u'0' + n % 10));
        n /= 10;
        ++digits;
    } while (n != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

int32_t OVGutterColumns(int64_t largest, const CLineNumberFormat& format)
{
    // largest counts from 1 but the formatter takes an index from 0, hence the minus 1.
    const auto text = OVLineNumberAttributedString(std::max<int64_t>(largest, 1) - 1, format);
    return std::max<int32_t>(int32_t(text.size()), 3);
}

std::vector<CGutterLabel> OVGutterLabels(CDocCore& doc, int64_t first, int64_t end, bool viewLines,
                                         const CLineNumberFormat& format)
{
    std::vector<CGutterLabel> labels;
    const int64_t count = doc.GetViewLineCount();
    end = std::min(end, count);
    for (int64_t v = std::max<int64_t>(first, 0); v < end; ++v) {
        CGutterLabel label;
        label.viewLine = v;
        if (viewLines) {
            label.line = v;
            label.text = OVLineNumberAttributedString(v, format);
        } else {
            const CPointU pos = doc.ViewToLogical(CPointU{0, v});
            label.line = pos.y;
            // Column 0 of the logical position: the view line begins its logical line.
            if (pos.x == 0)
                label.text = OVLineNumberAttributedString(pos.y, format);
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

int64_t OVLargestLineNumber(const CDocCore& doc, bool viewLines)
{
    return viewLines ? doc.GetViewLineCount() : doc.GetLineCount();
}
