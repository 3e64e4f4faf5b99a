#pragma once
// Replacement templates: the text a replace puts in place of one match, built from the
// user's template and the match. The template language has group references (numbered,
// two-digit, named), conditional parts, control characters and code points, case, width
// and Unicode normalisation modes, the local date and time, and placeholders for the
// document's path, name, extension, line count and column count.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

struct CRegex;
class CFullHalfCore;
namespace ov {
struct CLocalTime;
}

/// What an expansion may read besides the match, filled by the caller once per operation.
struct CReplaceContext {
    std::u16string_view m_sPath;                  ///< the document's path ('/' separated)
    int64_t m_nLines = 0;                         ///< the document's line count; none when negative
    int32_t m_nCsvColumns = -1;                   ///< separated-values columns; none when negative
    const ov::CLocalTime* m_pLocalTime = nullptr;     ///< the operation's local time; none: no \D, \T
    const CFullHalfCore* m_pFullHalf = nullptr;   ///< width table; none: \F and \H convert nothing
    size_t m_nMaxLength = std::numeric_limits<size_t>::max();  ///< longest output accepted
};

/// Expands `templ` (NUL-terminated) against the last match of `regex` (its UTF-16
/// matcher's region, offsets from `m_pStart`, checked against `m_pEnd`) or, without a
/// regular expression, against `matched` (every group reference yields it). `allowCR`
/// lets \r give a carriage return (else it gives nothing). Without a context there are no
/// placeholders, no date and time and no width conversion. Returns false, with `output`
/// unchanged, when a pending date or time format has no local time, a format or a
/// normalisation fails, or the output would pass the context's longest length.
/// Incomplete constructs never fail: they are taken literally.
bool ExpandReplaceString(std::u16string& output, const CRegex* regex, const char16_t* templ, bool allowCR,
                         const char16_t* matched, const CReplaceContext* context);

/// The expression text of a \J template: `text` copied with \0 (and, with a regular
/// expression, \1 to \9) replaced by the group's text escaped for a JavaScript string
/// literal (line feed, carriage return, quote, apostrophe and backslash). Other backslash
/// sequences are copied unchanged.
void ParseReplaceString(std::u16string& output, const CRegex* regex, const char16_t* text, const char16_t* matched);

/// Where the template's script form (\J) may run: only when the caller allows scripts
/// (the interactive replace; tool calls, synced lists and macros when the user allowed
/// them) and the host installed an engine.
struct CReplaceScript {
    bool m_bAllowed = false;
    int32_t m_nIndex = 0;   ///< the match's character index in its line
    int64_t m_nLine = 0;    ///< the match's line
    int32_t m_nColumn = -1; ///< the separated-values column, -1 when none
    bool m_bQuiet = false;  ///< no error line on standard error
};

/// The replacement for one match: the script form when `script` allows it and the host
/// has an engine and the template starts with \J, else the expansion. Returns 1 (or the
/// engine's nonzero answer) with `output` set, 0 on failure with `output` unchanged.
int ExpandReplacement(std::u16string& output, const CRegex* regex, const char16_t* templ, bool allowCR,
                      const char16_t* matched, const CReplaceContext* context, const CReplaceScript& script);

/// True when the replace string `text` (NUL-terminated; null counts as empty) needs the
/// template expansion: it holds a backslash, a dollar sign or the two units "(?". Without
/// them every match is replaced by the string itself.
bool ReplaceStringNeedsRegex(const char16_t* text);
