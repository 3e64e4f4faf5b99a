// The collecting loops for lines read in place from a wide-encoding file.

#include "core/document/frequency/collect_words_impl.h"

OV_COLLECT_FILE_TABLE(OV_COLLECT_INSTANCE, Wide)
OV_COLUMN_INSTANCE(Wide, false)
OV_COLUMN_INSTANCE(Wide, true)
