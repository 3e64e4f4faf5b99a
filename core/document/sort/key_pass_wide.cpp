// Key pass workers for lines read from wide-encoding files.
#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv4.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_text.h"

// Instantiates the Wide key dispatch for the same eight key types as the Mem list; a type with a
// Wide extern line in its header, as the three in key_text.h have, needs its counterpart here.
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV4, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR8_F, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR_LEN, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_DBL, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_INT, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV6, Wide)
OV_SORT_KEY_DISPATCH_INSTANCE(HASH_INFO256_COUNT, Wide)
