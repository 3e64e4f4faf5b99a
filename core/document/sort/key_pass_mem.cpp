// Key pass workers for lines held in memory.
#include "core/document/sort/key_ipv4.h"

OV_SORT_KEY_DISPATCH_INSTANCE(LINE_IPV4, Mem)
