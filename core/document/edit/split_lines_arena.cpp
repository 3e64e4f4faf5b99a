// Instances of the line split storing into arena blocks holding the piece alone.

#include "core/document/edit/split_lines_impl.h"

OV_SPLIT_INSTANCES_FOR(OV_SPLIT_DEFINE, SplitArena2Store)
