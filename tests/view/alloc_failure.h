#pragma once
// The view tests' name for the injected allocation failure of the test support.

#include "tests/support/alloc/alloc_failure.h"
