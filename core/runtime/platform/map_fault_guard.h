#pragma once
// The map-fault guard: code that reads memory-mapped file data runs inside a guarded access,
// so that a SIGBUS (the file shrank under the view) ends the access with false instead of
// the process. Outside a guard, a fault in a read-only file view reads zeros and is counted.

#include <cstdint>

namespace ov {

/// Runs fn(ctx) under the guard on this thread: true when it returned, false when a SIGBUS
/// on this thread ended it. The fault ends fn by a jump that runs no destructors in fn's
/// frames: code under the guard keeps what it owns outside it and holds no lock while it
/// reads mapped memory. Out-of-memory scopes opened inside fn are closed by the jump.
/// Nests; installs the SIGBUS handler on first use.
bool GuardedMapAccessImpl(void (*fn)(void*), void* ctx);

/// Runs `fn()` under the guard; see `ov::GuardedMapAccessImpl`.
template <class TFn>
bool GuardedMapAccess(TFn& fn)
{
    return GuardedMapAccessImpl([](void* ctx) { (*static_cast<TFn*>(ctx))(); }, &fn);
}

/// Runs fn(ctx) on this thread with no guard of this thread's callers around it, as on a
/// thread of its own: a fault outside fn's own guards reads zeros and ends neither fn nor a
/// caller's access (a waiter running a pool item it took back, whose frames other threads
/// may still use, must not be jumped out of). The callers' guard is back afterwards, also
/// when fn throws.
void RunOutsideMapFaultGuard(void (*fn)(void*), void* ctx);

/// True while this thread runs inside a guarded access.
bool InsideMapFaultGuard();

/// Raises SIGBUS on the calling thread, so that its own guarded access ends with false (a
/// coordinator calls it after a worker's guarded access failed).
void RaiseMapFault();

namespace posix {
/// How many 1 MiB windows of read-only views were answered with zero-filled pages after a
/// fault outside a guard: one per window however many faults land in it (a view mapped
/// again counts afresh). Only grows.
std::uint64_t MapFaultsZeroed();
}  // namespace posix

}  // namespace ov
