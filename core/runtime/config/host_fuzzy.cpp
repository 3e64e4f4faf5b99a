/*
 * Defines the shared fuzzy settings object and CFuzzyCore's defaulted special members out of line.
 */
#include "core/runtime/config/host_fuzzy.h"

CFuzzyCore::CFuzzyCore() = default;
CFuzzyCore::CFuzzyCore(const CFuzzyCore& other) = default;
CFuzzyCore& CFuzzyCore::operator=(const CFuzzyCore& other) = default;
CFuzzyCore::~CFuzzyCore() = default;

CFuzzyCore g_HostFuzzy;
