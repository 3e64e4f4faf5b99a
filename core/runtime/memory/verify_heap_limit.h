#pragma once
// VerifyHeapLimit: the check made before thread-local heaps are created for a
// parallel recalculation of positions.

/// True when thread-local heaps may be made: at once below 256 live heaps;
/// otherwise proves by making and destroying up to 128 test heaps that at
/// least 64 more can be made (remembered in g_lHeapVerified), setting the heap
/// limit when they cannot. Thread-safe.
bool VerifyHeapLimit();
