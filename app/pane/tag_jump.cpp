// The editor's tag jump without the toolkit: which parser reads a line, and the file, line
// and column it names.

#include "app/pane/tag_jump.h"

#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/regex/tag_jump.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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
    const std::string file = U16ToUtf8(name);
    if (OVPathInDocumentFolder(file, documentPath, path))
        return true;
    reason = OVLocalizedWith("The tag names \u201c%s\u201d, but an untitled document has no folder to find it in.", file);
    return false;
}

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// The entries of folder (the working folder when empty: a relative path's first part) whose
// name shows as shown (through the display conversion): the names that are not UTF-8 a line
// can only show with U+FFFD. Folders are left out when onlyFiles (the path's last part). At
// most two are looked for.
std::vector<std::string> EntriesShownAs(const std::string& folder, const std::string& shown, bool onlyFiles)
{
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == shown || OVDisplayText(name) != shown)
            continue;
        struct stat info {};
        if (onlyFiles && ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
            continue;
        found.emplace_back(name);
        if (found.size() == 2)
            break;
    }
    ::closedir(dir);
    return found;
}

// The file of bytes a path read from a line names, when no file has the line's bytes and the
// path shows U+FFFD: each part holding U+FFFD that no entry has by its bytes is the one entry
// of its folder shown as that part (a result of find in files shows a name that is not UTF-8
// so). Nullopt when a part matches no entry or several (ambiguous is then set).
std::optional<std::string> PathOfShownPath(const std::string& path, bool& ambiguous)
{
    ambiguous = false;
    if (path.find(Replacement) == std::string::npos)
        return std::nullopt;
    std::string kept;
    bool changed = false;
    for (size_t from = 0; from <= path.size();) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(from, slash - from);
        std::string next = kept + part;
        struct stat info {};
        if (part.find(Replacement) != std::string::npos && ::lstat(next.c_str(), &info) != 0) {
            const std::vector<std::string> found = EntriesShownAs(kept, part, slash == path.size());
            if (found.size() != 1) {
                ambiguous = found.size() > 1;
                return std::nullopt;
            }
            next = kept + found.front();
            changed = true;
        }
        kept = std::move(next);
        if (slash < path.size())
            kept += '/';
        from = slash + 1;
    }
    return changed ? std::optional<std::string>(kept) : std::nullopt;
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

bool OVPathInDocumentFolder(const std::string& name, const std::string& documentPath, std::string& path)
{
    const std::filesystem::path file(name);
    if (file.is_absolute()) {
        path = file.lexically_normal().string();
        return true;
    }
    if (documentPath.empty())
        return false;
    path = (std::filesystem::path(documentPath).parent_path() / file).lexically_normal().string();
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
    bool exists = std::filesystem::exists(path, error);
    if (!exists && !error) {
        // A name shown with U+FFFD (not UTF-8 on disk): the one file shown so.
        bool ambiguous = false;
        if (std::optional<std::string> kept = PathOfShownPath(path, ambiguous)) {
            path = std::move(*kept);
            exists = std::filesystem::exists(path, error);
        } else if (ambiguous) {
            reason = OVLocalizedWith("Several files are shown as \u201c%s\u201d; the line cannot tell which one it names.",
                                     OVDisplayText(path));
            return false;
        }
    }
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
