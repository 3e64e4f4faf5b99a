#pragma once
// Helpers of the typing code shared by its units.

#include "core/runtime/config/customize_info.h"

#include <string>

class CDocCore;

/// The configuration's properties, or the defaults when the document has none.
const CCustomizeInfo& EditInfoOf(const CDocCore& doc);
