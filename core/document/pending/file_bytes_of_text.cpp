// Stand-in until the save writers' converter records exist: no converter is ever made, so
// a text measured through one cannot be measured.

#include "core/document/layout/file_bytes.h"

int64_t Utf16ToFileBytes(IMLangConvertCharset* /*conv*/, const char16_t* /*text*/, int64_t /*n*/)
{
    return -1;
}
