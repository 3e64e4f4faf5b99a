#pragma once
// Stand-in for the large-file model's join hooks until that model lands: no document is
// held by it, so every document gets the base behaviour, and its column count is the
// ordinary one.

#include "core/document/join/join_hooks.h"

class CDocCore;

namespace ov {

/// The line source the document object makes for every join.
class CFastViewJoinHooks : public CJoinCsvHooks {};

/// The join column count of a document the large-file model holds.
int64_t FastViewJoinColumnCount(const CDocCore& doc);

}  // namespace ov
