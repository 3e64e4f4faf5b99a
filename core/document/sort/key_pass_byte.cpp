// Key pass workers for lines read from byte-encoding files.
#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv4.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_text.h"

// Instantiates `SortKeyDispatch` for each key record with byte storage, which compiles 16 scans
// per record (four item kinds, prefix rule on or off, mapped or not), so a record's
// `CKeyRecogniser` must be defined above its line.
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV4, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR8_F, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR_LEN, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_DBL, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_INT, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV6, Byte)
OV_SORT_KEY_DISPATCH_INSTANCE(HASH_INFO256_COUNT, Byte)
