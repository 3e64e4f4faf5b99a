// Instances of the line split storing into positions in a text already written to the temporary line file.

#include "core/document/edit/split_lines_impl.h"

OV_SPLIT_INSTANCES_FOR(OV_SPLIT_DEFINE, SplitTempPosStore)
