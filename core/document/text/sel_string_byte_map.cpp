// Span-copy parts of lines read in place from byte code pages, mapped per line.

#include "core/document/text/sel_string_impl.h"

#define OV_SEL_PART_INSTANCE(K, Q, H, M, C, V) \
    template int32_t GetSelStringPart<K, Q, H, M, C, V>(CDocCore*, CGetSelStringData*, CGetSelStringUniqData*);
OV_SEL_PART_ROWS(OV_SEL_PART_INSTANCE, Byte, false)
