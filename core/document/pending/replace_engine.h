#pragma once
// Stand-ins for the replace engine's members the line edits call, until that engine
// exists: the joiner of line runs (`CDocCore::JoinLinesSub`, declared in doc_core.h).

#include "core/document/doc_core.h"
