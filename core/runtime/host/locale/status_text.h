#pragma once
// Status-bar texts: placeholders filled with texts, and numbers written with their digits
// grouped by the number locale.

#include "core/runtime/host/locale/number_locale.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The template with each "%s" or "%d" replaced by the next text (nothing once the texts
/// are used up) and "%%" by '%'; every other unit is copied.
std::u16string FormatStatusString(const std::u16string& templ, const std::u16string* texts, size_t count);

/// An optional '-' and ASCII digits with the locale's thousands separator (',' when it has
/// none) before every group of three digits from the right; other text unchanged.
std::u16string GroupDigits(const std::u16string& text, const CNumberLocale& locale);

/// The value in decimal, its digits grouped by `GroupDigits`.
std::u16string FormatNumberGrouped(int64_t value, const CNumberLocale& locale);

/// A real number with up to 15 significant digits ("%.15g").
std::u16string FormatStatusNumber(double value);
