/*
 * Runs the host's tag expression over one line and splits the line into three texts. The regex is
 * created per call and deleted on each path after that, and the templates are expanded while it
 * still holds the match. The result is measured by finding the expanded texts in the line again,
 * because a template may add text the line lacks.
 */
#include "core/runtime/host/regex/tag_jump.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/replace_template.h"

#include <algorithm>
#include <string_view>

namespace {

// Where `part` is found in [from, last): its start, or null. An empty part
// is found where the search starts.
const char16_t* FindPart(const char16_t* from, const char16_t* last, const std::u16string& part)
{
    if (part.empty())
        return from;
    const auto it = std::search(from, last, part.begin(), part.end());
    return it == last ? nullptr : it;
}

// Each part is searched from the end of the one before, so a short number is not found inside the
// file name. With "main.c(12:5)" and the parts "main.c", "12" and "5", the ends are 6, 9 and 11,
// so the result is 11. A part that is not found is skipped and the next search starts where its
// own did.
int PartsEnd(const char16_t* line, const char16_t* last, const std::u16string& file, const std::u16string& lineText,
             const std::u16string& column)
{
    const char16_t* furthest = nullptr;
    const auto note = [&furthest](const char16_t* found, size_t length) {
        if (found)
            furthest = std::max(furthest ? furthest : found + length, found + length);
    };
    const char16_t* fileAt = FindPart(line, last, file);
    note(fileAt, file.size());
    const char16_t* lineFrom = fileAt ? fileAt + file.size() : line;
    const char16_t* lineAt = FindPart(lineFrom, last, lineText);
    note(lineAt, lineText.size());
    const char16_t* columnFrom = lineAt ? lineAt + lineText.size() : lineFrom;
    note(FindPart(columnFrom, last, column), column.size());
    return furthest ? static_cast<int>(furthest - line) : 0;
}

} // namespace

int GetTagPartsRegexpHost(const char16_t* line, const char16_t* end, std::u16string& file, std::u16string& lineText,
                          std::u16string& column, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    file.clear();
    lineText.clear();
    column.clear();
    CRegex* regex = NewRegexHost(ovFindReplaceCase, g_HostSettings.m_sTagFind.c_str(), nullptr, false);
    if (!regex)
        return 0;
    const char16_t* last = end ? end : line + std::char_traits<char16_t>::length(line);
    const int road = ov::RegexWholeMatchNeedsEngine(*regex, last - line);
    if (road != 1) {
        if (tooLong)
            *tooLong = road == ov::WholeMatchTooLong;
        DeleteRegexHost(regex);
        return 0;
    }
    int result = 0;
    // A search may succeed on just a piece of the line, so group 0 must also span its full length.
    if (ov::RegexSearch(*regex, line, last, line, true) && ov::RegexGroupLength(*regex, 0) == last - line) {
        if (!ExpandReplaceString(file, regex, g_HostSettings.m_sTagFile.c_str(), false, nullptr, nullptr))
            file.clear();
        if (!ExpandReplaceString(lineText, regex, g_HostSettings.m_sTagLine.c_str(), false, nullptr, nullptr))
            lineText.clear();
        if (!ExpandReplaceString(column, regex, g_HostSettings.m_sTagCol.c_str(), false, nullptr, nullptr))
            column.clear();
        result = PartsEnd(line, last, file, lineText, column);
    }
    DeleteRegexHost(regex);
    return result;
}

int GetTagPosRegexpHost(const char16_t* line, const char16_t* end)
{
    std::u16string file, lineText, column;
    return GetTagPartsRegexpHost(line, end, file, lineText, column);
}
