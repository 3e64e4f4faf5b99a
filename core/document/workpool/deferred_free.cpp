// The release thread of CFvDeferredFree.
#include "core/document/workpool/deferred_free.h"

#include "core/runtime/memory/arena.h"
#include "core/runtime/memory/blocks.h"

#include <exception>
#include <thread>
#include <utility>

namespace ov {
namespace {

void Release(void* pages, std::vector<CMyHeap2Base*>& objects)
{
    FreePages(pages);
    for (CMyHeap2Base* object : objects)
        delete object;
    objects.clear();
    objects.shrink_to_fit();
}

}  // namespace

CFvDeferredFree::~CFvDeferredFree()
{
    void* pages = std::exchange(m_pPages, nullptr);
    std::vector<CMyHeap2Base*> objects;
    objects.swap(m_apObjects);
    if (!pages && objects.empty())
        return;
    // The thread takes a copy of the list, so that the objects are still listed here when
    // no thread can be started and are freed on this thread instead.
    try {
        std::thread([pages, copy = objects]() mutable { Release(pages, copy); }).detach();
    } catch (const std::exception&) {
        Release(pages, objects);
    }
}

}  // namespace ov
