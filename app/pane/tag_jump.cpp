// The editor's tag jump without the toolkit: which parser reads a line, and the file, line
// and column it names.

#include "app/pane/tag_jump.h"

#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/regex/tag_jump.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ov {

namespace {

// A number of the configured expression's texts, minus one; none without a digit.
int64_t ConfiguredNumber(const std::u16string& text)
{
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end && (*p == u' ' || *p == u'\t'))
        ++p;
    const char16_t* digit = p < end && (*p == u'-' || *p == u'+') ? p + 1 : p;
    if (digit >= end || *digit < u'0' || *digit > u'9')
        return TagNoNumber;
    return int64_t(ReadTagNumber(text.data(), end)) - 1;
}

// The name as a path: absolute as it is; otherwise in the document's folder.
bool Resolve(const std::u16string& name, const std::string& documentPath, std::string& path, std::string& reason)
{
    const std::filesystem::path file(U16ToUtf8(name));
    if (file.is_absolute()) {
        path = file.lexically_normal().string();
        return true;
    }
    if (documentPath.empty()) {
        reason = OVLocalizedWith("The tag names \u201c%s\u201d, but an untitled document has no folder to find it in.",
                          file.string());
        return false;
    }
    path = (std::filesystem::path(documentPath).parent_path() / file).lexically_normal().string();
    return true;
}

}  // namespace

bool OVParseTagJumpLine(const std::u16string& line, bool builtInOnly, CTagJump& jump, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (builtInOnly || !IsTagRegexpHost())
        return ParseTagJumpLine(line.c_str(), builtInOnly, builtInOnly ? TagLineKind::Results : TagLineKind::Text, jump) &&
               !jump.m_strFile.empty();
    std::u16string file, lineText, column;
    jump.m_nTagLength =
        GetTagPartsRegexpHost(line.c_str(), line.c_str() + line.size(), file, lineText, column, tooLong);
    if (jump.m_nTagLength == 0 || file.empty())
        return false;
    jump.m_strFile = std::move(file);
    jump.m_nLine = ConfiguredNumber(lineText);
    const int64_t col = ConfiguredNumber(column);
    jump.m_nColumn = col == TagNoNumber ? TagNoNumber : int32_t(std::max<int64_t>(col, -1));
    return true;
}

bool OVTagScanTextOfLine(CDocCore& doc, int64_t line, std::u16string& text, std::string& reason)
{
    text.assign(size_t(TagScanUnits) + 1, u'\0');
    const CLineTextSegment segment = doc.GetLineTextSegment(line, 0, text.data(), TagScanUnits + 1);
    if (segment.m_nStatus == 2) {
        text.clear();
        reason = OVLocalized("The text of the line could not be read.");
        return false;
    }
    text.resize(segment.m_nStatus == 0 ? size_t(segment.m_cch) : 0);
    return true;
}

bool OVTagPlaceOfLine(const std::u16string& line, const std::string& documentPath, bool resultsDocument,
                      COVTagPlace& place, std::string& reason)
{
    CTagJump jump;
    bool tooLong = false;
    if (!OVParseTagJumpLine(line, resultsDocument, jump, &tooLong)) {
        reason = tooLong ? OVRegexLineTooLongText(OVLocalized("the tag jump's regular expression"),
                                                  OVLocalized(", so no tag could be looked for"), "")
                         : OVLocalized("The line names no file to jump to.");
        return false;
    }
    std::string path;
    if (!Resolve(jump.m_strFile, documentPath, path, reason))
        return false;
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        // Not a missing file: one that cannot be looked at (no permission, a loop of links).
        reason = OVLocalizedWith("The file \u201c%s\u201d named by the line cannot be checked: ", OVDisplayText(path)) + error.message();
        return false;
    }
    if (!exists) {
        reason = OVLocalizedWith("The file \u201c%s\u201d named by the line does not exist.", OVDisplayText(path));
        return false;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        reason = OVLocalizedWith("\u201c%s\u201d named by the line is not a file.", OVDisplayText(path));
        return false;
    }
    place.path = path;
    place.line = jump.m_nLine >= 0 ? jump.m_nLine + 1 : 1;
    place.column = jump.m_nColumn >= 0 ? int64_t(jump.m_nColumn) + 1 : 1;
    return true;
}

}  // namespace ov
