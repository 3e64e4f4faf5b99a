#pragma once
// Out-of-memory escape scopes: an operation that may give up runs inside a scope and
// reports failure when memory runs out below it; outside any scope the process stops.

#include <cstdint>
#include <new>
#include <type_traits>

namespace ov {

/// One open escape scope, a node of the calling thread's scope chain. Scopes are opened
/// only by `ov::CallCatchNoMemoryImpl`, which keeps the node in its own frame; the node is
/// trivially destructible so that a map-fault jump may pass over the frame that holds it.
class CNoMemoryJump {
public:
    /// The scope that was innermost when this one opened (null for the outermost).
    CNoMemoryJump* m_pLink = nullptr;

private:
    CNoMemoryJump() = default;
    friend bool CallCatchNoMemoryImpl(void (*fn)(void*), void* ctx);
};

/// The thread's innermost open scope, or null. Per thread; never locked.
CNoMemoryJump* GetNoMemoryScope() noexcept;

/// Makes `scope` the thread's innermost scope (restores a chain saved before a jump).
void SetNoMemoryScope(CNoMemoryJump* scope) noexcept;

/// Escapes to the thread's innermost scope, running the destructors of the frames between;
/// with no scope open, writes "Orvane core: out of memory outside of an operation that can
/// give up" to standard error and aborts. Never returns.
[[noreturn]] void RaiseNoMemory();

/// Runs fn(ctx) inside a fresh scope. True when fn returned, false when memory ran out
/// below it. The thread's chain is as it was on entry either way. Other exceptions pass.
bool CallCatchNoMemoryImpl(void (*fn)(void*), void* ctx);

/// Runs `fn()` inside a fresh scope; true when it returned, false when memory ran out.
template <class TFn>
bool CallCatchNoMemory(TFn& fn)
{
    return CallCatchNoMemoryImpl([](void* ctx) { (*static_cast<TFn*>(ctx))(); }, &fn);
}

/// Runs `fn()` inside a fresh scope and returns 0, or 0x8007000E (out of memory) when memory
/// ran out below it. The form editing code uses where it would open a scope inline.
template <class TFn>
std::int32_t RunNoMemoryScope(TFn&& fn)
{
    return CallCatchNoMemory(fn) ? 0 : static_cast<std::int32_t>(0x8007000Eu);
}

/// Runs `fn()` inside a fresh scope and returns 0, or 0x8007000E when memory ran out below
/// it: the core's escape, or a std::bad_alloc thrown past the new-handler (a size no
/// allocation can take). The one form a command that may give up on memory uses.
template <class TFn>
std::int32_t RunGivingUpOnNoMemory(TFn&& fn)
{
    bool ran = false;
    const std::int32_t scope = RunNoMemoryScope([&] {
        try {
            fn();
            ran = true;
        } catch (const std::bad_alloc&) {
        }
    });
    return scope != 0 || !ran ? static_cast<std::int32_t>(0x8007000Eu) : 0;
}

/// Installs the core's new-handler (a failing `operator new` raises out of memory, so it
/// never throws to its caller) and returns the previous handler. Called once at core start.
std::new_handler InstallNoMemoryHandler();

/// Writes "Orvane core: a size or a position that cannot be right" to standard error and
/// aborts. Scopes do not catch it.
[[noreturn]] void RaiseBadSize();

}  // namespace ov
