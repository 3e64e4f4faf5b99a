#pragma once
// CEditConfig: the `.editorconfig` properties that apply to one document, read from the
// `.editorconfig` files in the folders above its file; and the hook that reads those files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Reads the whole `.editorconfig` file at `path` (UTF-16, NUL-terminated) into `bytes`;
/// false when the file is not available. Installed by the application when it reads files
/// through its own access layer; while empty the core reads the file system itself.
using ReadEditorConfigProc = bool (*)(const char16_t* path, std::string& bytes);
/// Empty at start; written once when the application applies its host settings.
extern ReadEditorConfigProc g_pfnReadEditorConfig;

} // namespace ov

/// The `.editorconfig` record of one document. 0 means "not set" in every property; the
/// property block runs from `m_nEcIndentStyle` to `m_byEcEndOfLine`. One thread at a time.
/// The property fields keep the names the document core reads; their longer names are
/// m_nIndentStyle = `m_nEcIndentStyle`, m_nIndentSize = `m_nEcIndentSize`,
/// m_nTabWidth = `m_nEcTabWidth`, m_nTrimTrailingWhitespace = `m_nEcTrimTrailing`,
/// m_nInsertFinalNewline = `m_nEcFinalNewline`, m_nMaxLineLength = `m_nEcMaxLineLength`,
/// m_byEndOfLine = `m_byEcEndOfLine`.
class CEditConfig {
public:
    /// Files larger than this (bytes) are skipped, and so is a file that would take the
    /// texts one walk keeps to this size or more.
    static constexpr uint64_t MaxFileBytes = uint64_t(64) << 20;
    static constexpr uint64_t MaxWalkBytes = uint64_t(64) << 20;
    /// Oniguruma's backtracking steps allowed for one section match; more counts as a
    /// pattern that does not compile.
    static constexpr unsigned long MatchRetryLimit = 500000;
    /// After this many section matches of one `Read` (or one direct `ParseText`) reached the
    /// retry limit, its further sections count as not matching without being matched.
    static constexpr int MaxRunawayMatches = 4;

    /// Full paths of the files that set at least one property in the last `Read`, nearest
    /// folder first.
    std::vector<std::u16string> m_aFiles;
    /// indent_style: 1 "tab", 2 "space".
    int32_t m_nEcIndentStyle = 0;
    /// indent_size: 1 to 255 columns, 256 "tab" (indent by the tab width).
    int32_t m_nEcIndentSize = 0;
    /// tab_width: 1 to 255.
    int32_t m_nEcTabWidth = 0;
    /// charset as a code page (65537 UTF-16LE, 65538 UTF-16BE, 65001 UTF-8 ...).
    uint32_t m_nCodePage = 0;
    /// trim_trailing_whitespace: 1 false, 2 true.
    int32_t m_nEcTrimTrailing = 0;
    /// insert_final_newline: 1 false, 2 true.
    int32_t m_nEcFinalNewline = 0;
    /// max_line_length: -1 "off", else 1 to 2147483646.
    int32_t m_nEcMaxLineLength = 0;
    /// The file carries a byte-order mark; meaningful with `m_nCodePage`.
    bool m_bSignature = false;
    /// end_of_line: 1 CR LF, 2 CR, 3 LF (the codes of the configuration's line end for saving).
    uint8_t m_byEcEndOfLine = 0;
    /// Owned by the document: set once it announced that `.editorconfig` settings apply.
    /// `Read` and `ClearSettings` leave it alone.
    bool m_bAnnounced = false;

    /// Clears the record, then walks from the folder of `path` (full path of the document's
    /// file; null or empty reads nothing) up to the folder whose file says "root = true" or
    /// to "/", and applies the matching sections, outermost file first. Keys and values
    /// ignore case; section globs and paths match as written unless `globIgnoreCase`.
    void Read(const char16_t* path, bool globIgnoreCase = false);
    /// Empties `m_aFiles` and zeroes the property block.
    void ClearSettings();
    /// Parses one file's `text`. `folder` is its folder (no trailing slash), `path` the
    /// document's path as matched, `nameOffset` the start of its file name within `path`.
    /// The detect pass (`apply` false) ends at the first section header; the apply pass
    /// stores the properties of the matching sections and sets `*applied` (may be null) when
    /// one was stored. Returns whether the preamble says "root = true".
    bool ParseText(std::u16string_view text, std::u16string_view folder, std::u16string_view path,
                   size_t nameOffset, bool apply, bool* applied);
    /// Stores one "key = value" line (trimmed, lower-cased, NUL-terminated); true when a
    /// known property with a valid value was stored, else the record is unchanged.
    bool ReadConfigLine(const char16_t* line);
    /// Matches the glob `pattern` against the whole subject [first, last) (`last` null: up to
    /// the NUL). 1 match, 0 no match, -1 the pattern does not compile, its match ran past
    /// `MatchRetryLimit`, or its expression grew past the bound (a number range
    /// of bounds of thousands of digits among them).
    static int32_t MatchGlob(const char16_t* pattern, const char16_t* first, const char16_t* last);
    /// Whether `Read` keeps its compiled section globs per thread for later reads (on at
    /// start); `MatchGlob` compiles anew either way. Results are the same.
    static void CacheGlobs(bool on);
};
