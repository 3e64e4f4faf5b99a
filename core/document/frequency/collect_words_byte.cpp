// The collecting loops for lines read in place from a byte-encoding file.

#include "core/document/frequency/collect_words_impl.h"

OV_COLLECT_FILE_TABLE(OV_COLLECT_INSTANCE, Byte)
OV_COLUMN_INSTANCE(Byte, false)
OV_COLUMN_INSTANCE(Byte, true)
