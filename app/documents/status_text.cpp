// Status bar texts (see status_text.h).

#include "app/documents/status_text.h"

#include "app/documents/encodings.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Builds the texts of a status bar: the summary of a file that was read, the items to show, and
// the field texts in their fixed order. Localized patterns pass through Fill, which puts
// ready-made strings in place of the %s marks from left to right. Where the pane supplies its own
// words for a field, they win over text built from the numbers.
std::string Fill(std::string format, const std::vector<std::string>& values)
{
    size_t at = 0;
    for (const std::string& value : values) {
        at = format.find("%s", at);
        if (at == std::string::npos)
            break;
        format.replace(at, 2, value);
        // Searching goes on behind the inserted value, so a "%s" inside a value is not taken for a
        // mark.
        at += value.size();
    }
    return format;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds < 0 ? 0.0 : seconds);
    return text;
}

}  // namespace

std::string OVFileSizeStatusText(uint64_t fileSize, int64_t lineCount, double seconds)
{
    return Fill(OVLocalized(lineCount == 1 ? "%s bytes, %s line (%s s)" : "%s bytes, %s lines (%s s)"),
                {OVGroupedNumber(int64_t(fileSize)), OVGroupedNumber(lineCount), Seconds(seconds)});
}

std::vector<int> OVShownStatusItems(uint32_t bits, const std::vector<int>& order)
{
    std::vector<int> shown;
    for (int item : order) {
        const auto among = [item](const auto& items) {
            return std::find(std::begin(items), std::end(items), item) != std::end(items);
        };
        // Membership is tested before the shift: the two tables hold items from 2 to 20, so a
        // stray number in order never shifts a 32-bit value too far.
        if ((among(OVStatusWindowItems) || among(OVStatusPaneItems)) && (bits >> item & 1) && std::find(shown.begin(), shown.end(), item) == shown.end())
            shown.push_back(item);
    }
    return shown;
}

std::vector<std::string> OVStatusFieldTexts(const COVStatusFields& f)
{
    std::vector<std::string> texts;
    texts.push_back(!f.position.empty() || f.positionAsked
                        ? f.position
                        : Fill(OVLocalized("Ln %s, Col %s"), {OVGroupedNumber(f.line), OVGroupedNumber(f.column)}));
    texts.push_back(f.characters);
    texts.push_back(!f.selectedLines.empty()
                        ? f.selectedLines
                        : Fill(OVLocalized(f.lines == 1 ? "%s line" : "%s lines"), {OVGroupedNumber(f.lines)}));
    std::string encoding = OVEncodingTitle(f.codePage);
    if (encoding.empty())
        encoding = "cp" + std::to_string(f.codePage);
    if (f.signature)
        encoding += " " + OVLocalized("with BOM");
    texts.push_back(encoding);
    texts.push_back(!f.lineEnds.empty() ? f.lineEnds : f.newline == 1 ? "CR" : f.newline == 2 ? "LF" : "CR+LF");
    texts.push_back(f.overwrite ? OVLocalized("OVR") : OVLocalized("INS"));
    texts.push_back(f.readOnly ? OVLocalized("Read-only") : "");
    if (f.reading) {
        // A total of 0 gives 0 percent instead of a division by zero; 50 of 200 bytes gives 25.
        const int percent = f.totalBytes ? int(f.readBytes * 100 / f.totalBytes) : 0;
        texts.push_back(Fill(OVLocalized("Reading %s%"), {std::to_string(percent)}));
    } else {
        texts.push_back("");
    }
    return texts;
}
