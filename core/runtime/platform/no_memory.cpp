// Out-of-memory escape scopes.
//
// The escape is an exception of a private type that only CallCatchNoMemoryImpl catches, so
// every frame between the failing allocation and the scope unwinds normally: destructors run
// and locks held by guards are released. The type derives from std::bad_alloc because the
// new-handler may only throw that family.

#include "core/runtime/platform/no_memory.h"

#include <cstdio>
#include <cstdlib>

namespace ov {
namespace {

thread_local CNoMemoryJump* t_pInnermost = nullptr;

class CNoMemoryEscape final : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Orvane core: out of memory"; }
};

[[noreturn]] void StopProcess(const char* message)
{
    std::fputs(message, stderr);
    std::abort();
}

void NoMemoryHandler()
{
    RaiseNoMemory();
}

}  // namespace

CNoMemoryJump* GetNoMemoryScope() noexcept
{
    return t_pInnermost;
}

void SetNoMemoryScope(CNoMemoryJump* scope) noexcept
{
    t_pInnermost = scope;
}

void RaiseNoMemory()
{
    // An exception is thrown only when a scope will catch it; with none it could only reach
    // std::terminate, which would not print our message.
    if (t_pInnermost == nullptr) {
        StopProcess("Orvane core: out of memory outside of an operation that can give up\n");
    }
    throw CNoMemoryEscape();
}

bool CallCatchNoMemoryImpl(void (*fn)(void*), void* ctx)
{
    CNoMemoryJump* saved = t_pInnermost;
    CNoMemoryJump scope;
    scope.m_pLink = saved;
    t_pInnermost = &scope;
    try {
        fn(ctx);
    } catch (const CNoMemoryEscape&) {
        t_pInnermost = saved;
        return false;
    } catch (...) {
        t_pInnermost = saved;
        throw;
    }
    t_pInnermost = saved;
    return true;
}

std::new_handler InstallNoMemoryHandler()
{
    return std::set_new_handler(NoMemoryHandler);
}

void RaiseBadSize()
{
    StopProcess("Orvane core: a size or a position that cannot be right\n");
}

}  // namespace ov
