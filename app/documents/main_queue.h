#pragma once
// The main loop as the documents see it: work posted from any thread runs later on the main
// thread. The toolkit installs the poster; tests install their own queue.

#include <functional>

using OVMainPoster = std::function<void(std::function<void()>)>;

/// Installs the poster (null: posted work is dropped) and makes the calling thread the main
/// thread.
void OVSetMainPoster(OVMainPoster poster);
/// Runs work later on the main thread.
void OVPostToMain(std::function<void()> work);
/// Whether the calling thread is the main thread.
bool OVIsMainThread();
