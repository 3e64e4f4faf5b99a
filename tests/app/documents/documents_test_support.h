#pragma once
// Support of the documents' tests: a main loop the test drains itself, a private folder,
// and the core started once.

#include "app/documents/main_queue.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <stdlib.h>

/// Posted work waits in a queue until the test runs it on its own thread.
class CTestMainLoop {
public:
    CTestMainLoop()
    {
        OVSetMainPoster([this](std::function<void()> work) {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        });
    }
    ~CTestMainLoop()
    {
        OVSetMainPoster(nullptr);
    }
    /// Runs posted work until done() holds or seconds pass (the default is far beyond what a
    /// load of 40 on 15 processors delays); answers done().
    bool RunUntil(const std::function<bool()>& done, double seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (!m_queue.empty()) {
                    work = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (work)
                work();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    /// How many posted works wait to run (none runs here).
    size_t Queued()
    {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};

/// A fresh folder removed with its contents.
class CTestFolder {
public:
    CTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ov-docs-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    ~CTestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string Path(const std::string& name) const { return (m_root / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_root;
};

inline void StartCoreOnce()
{
    static const bool started = [] {
        ov::StartCore();
        return true;
    }();
    (void)started;
}
