#pragma once
// EscapeSeparatorString: the cell text of a separated-values mode that escapes with a
// backslash, with a backslash before every separator and every backslash.

#include "core/runtime/platform/status.h"

#include <cstddef>

/// Copies the NUL-terminated cell text src into dst (capacity units, NUL included) with a
/// backslash before every separator and every backslash; srcLength is not used. A null
/// separator gives the empty text; an empty one escapes backslashes only. 0 when all of it
/// fitted, 0x80004005 when it was cut (dst stays NUL-terminated; a backslash is never
/// written without the unit it escapes) or when capacity is 0 (nothing written).
ov::HRESULT EscapeSeparatorString(char16_t* dst, size_t capacity, const char16_t* src, size_t srcLength,
                                  const char16_t* separator);
