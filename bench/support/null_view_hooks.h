#pragma once
// The benchmarks' pane without a window: the hooks live beside the tests' own.

#include "tests/support/view/null_view_hooks.h"
