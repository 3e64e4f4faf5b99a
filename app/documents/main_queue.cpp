// The main loop's poster (see main_queue.h).

#include "app/documents/main_queue.h"

#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
OVMainPoster g_poster;
std::thread::id g_mainThread = std::this_thread::get_id();

}  // namespace

void OVSetMainPoster(OVMainPoster poster)
{
    std::lock_guard lock(g_mutex);
    g_poster = std::move(poster);
    g_mainThread = std::this_thread::get_id();
}

void OVPostToMain(std::function<void()> work)
{
    OVMainPoster poster;
    {
        std::lock_guard lock(g_mutex);
        poster = g_poster;
    }
    if (poster)
        poster(std::move(work));
}

bool OVIsMainThread()
{
    std::lock_guard lock(g_mutex);
    return std::this_thread::get_id() == g_mainThread;
}
