// Instances of the line split storing into the temporary line file, prefix written per line.

#include "core/document/edit/split_lines_impl.h"

OV_SPLIT_INSTANCES_FOR(OV_SPLIT_DEFINE, SplitTempStore)
