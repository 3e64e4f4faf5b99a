// Key pass workers for lines held in memory.
#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv4.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_text.h"

// Instantiates the Mem key dispatch for the seven key types that the passes in sort_doc.cpp sort
// by, plus the join's LINE_STR_LEN; the text types among them match the Mem extern lines closing
// key_text.h.
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV4, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR8_F, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_STR_LEN, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_DBL, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_INT, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV6, Mem)
OV_SORT_KEY_DISPATCH_INSTANCE(HASH_INFO256_COUNT, Mem)
