#pragma once
// The replacement of one match as the find engine builds it: the document's context
// (path, line count, column count, the operation's local time) around the template
// expander.

#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <string>

class CDocCore;
struct CRegex;
namespace ov {
struct CLocalTime;
}

/// The document's context of an expansion: its path, line count and separated-values
/// column count (none outside a separated-values mode), the given local time.
struct CReplaceContext;
void FillReplaceContext(const CDocCore& doc, const ov::CLocalTime* time, CReplaceContext& context);

/// The replacement for one match of `regex` (null: a plain or number-range find of
/// `matched`) at character `x` of line `y` into `out`. The script form runs only when the
/// document allows scripts for the running replace. Returns nonzero on success; 0 on
/// failure with `out` unchanged.
int MakeRegexReplaceString(CDocCore* doc, std::u16string& out, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column);

/// The same into a scratch buffer with room for the text, its NUL and 32 more units.
int MakeRegexReplaceString(CDocCore* doc, CBuf<char16_t, int>& buf, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column);

/// The same with the caller's context (the placeholders of a file that is no document) and
/// scripts allowed or not.
int MakeRegexReplaceString(const CReplaceContext& context, bool allowScript, CBuf<char16_t, int>& buf,
                           const CRegex* regex, const char16_t* templ, bool allowCR, const char16_t* matched,
                           int32_t x, int64_t y, bool quiet, int32_t column);
