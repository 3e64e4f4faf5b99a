// Instances of the line split storing into arena blocks holding prefix and piece.

#include "core/document/edit/split_lines_impl.h"

OV_SPLIT_INSTANCES_FOR(OV_SPLIT_DEFINE, SplitArenaStore)
