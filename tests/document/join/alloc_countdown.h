#pragma once
// The document tests' name for the per-thread allocation countdown of the test support.

#include "tests/support/alloc/alloc_countdown.h"
