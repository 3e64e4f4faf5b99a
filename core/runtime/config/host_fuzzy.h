#pragma once
// g_HostFuzzy, the process-wide fuzzy-matching settings with their character
// ranges; the record is declared with the core's globals.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"

/// Read by fuzzy find and the fuzzy highlighters without a lock: the host
/// changes it only while no find runs. Built before main, freed at exit.
extern CFuzzyCore g_HostFuzzy;
