#pragma once
// The resize rules of the eight contents of the find panel and the find-in-files panel (find,
// replace and their batch forms): which controls move and stretch as the panel grows. The
// dialog view applies a rule when its category mask shares a bit with the view's category;
// the panels register a batch content with single-line find fields as category 1, every
// other content as category 2.

#include "app/dialogs/model/resize_layout.h"

#include <vector>

/// The rules of one content, in the order the dialog view applies them.
std::vector<COVResizeRule> OVFindResizeRules(bool inFiles, bool replace, bool batch);
