// The collecting loops for lines held in memory.

#include "core/document/frequency/collect_words_impl.h"

OV_COLLECT_MEM_TABLE(OV_COLLECT_INSTANCE)
OV_COLUMN_INSTANCE(Mem, false)
