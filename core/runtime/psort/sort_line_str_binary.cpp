// Sort instances of the UTF-16 text keys in code-unit order.
#include "core/runtime/psort/line_str.h"
#include "core/runtime/psort/parallel_sort_impl.h"

OV_SORT_INSTANCES(, LINE_STR, CompareLineStrBinaryA);
OV_SORT_INSTANCES(, LINE_STR, CompareLineStrBinaryStableA);
OV_SORT_INSTANCES(, LINE_STR, CompareLineStrBinaryD);
OV_SORT_INSTANCES(, LINE_STR, CompareLineStrBinaryStableD);
