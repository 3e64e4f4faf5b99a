#pragma once
// The seed of the random sort order: one 32-bit value from the random device,
// or from the kernel's random source when the device cannot be read.

#include <cstdint>

/// One random 32-bit value: from "/dev/urandom", else from getrandom.
uint32_t ReadRandomSeed32();

/// Test seam: the device path read first (null restores "/dev/urandom").
/// Returns the previous path.
const char* SetRandomDevicePathForTest(const char* path);
