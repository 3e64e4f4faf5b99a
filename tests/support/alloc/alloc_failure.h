#pragma once
// Injected allocation failure for the test programs (the replaced operator new is
// tests/support/alloc/replaced_new.cpp): while the threshold is above 0, every
// allocation through operator new of at least that many bytes runs out of memory; while the
// countdown is above 0, the allocation it counts down to runs out (one, of any size, or
// with CFailFromAllocation that one and every one after it that the bytes freed since
// cannot hold: memory that stays short, where only what is given back can be had again).

#include <atomic>
#include <cstddef>
#include <cstdint>

extern std::atomic<size_t> g_nFailAllocFrom;
/// Allocations to go until the one that fails (1: the next); 0 none.
extern std::atomic<int64_t> g_nFailAllocAt;

/// While true, every allocation after the one the countdown failed fails too, but for the
/// bytes freed since (g_nGivenBack, used up as they are taken again).
extern std::atomic<bool> g_bFailAllocOnward;
extern std::atomic<int64_t> g_nGivenBack;

/// While true, the countdown also counts (and fails) the blocks a history list takes from
/// its heap for a text.
extern std::atomic<bool> g_bCountHistoryTexts;

/// Counts the history lists' text blocks in the countdown for its lifetime.
class CCountHistoryTexts {
public:
    CCountHistoryTexts() { g_bCountHistoryTexts = true; }
    ~CCountHistoryTexts() { g_bCountHistoryTexts = false; }
    CCountHistoryTexts(const CCountHistoryTexts&) = delete;
    CCountHistoryTexts& operator=(const CCountHistoryTexts&) = delete;
};

/// Arms the threshold for its lifetime.
class CFailLargeAllocations {
public:
    explicit CFailLargeAllocations(size_t from) { g_nFailAllocFrom = from; }
    ~CFailLargeAllocations() { g_nFailAllocFrom = 0; }
    CFailLargeAllocations(const CFailLargeAllocations&) = delete;
    CFailLargeAllocations& operator=(const CFailLargeAllocations&) = delete;
};

/// Fails the at-th allocation from now (1: the next) for its lifetime.
class CFailOneAllocation {
public:
    explicit CFailOneAllocation(int64_t at) { g_nFailAllocAt = at; }
    ~CFailOneAllocation() { g_nFailAllocAt = 0; }
    CFailOneAllocation(const CFailOneAllocation&) = delete;
    CFailOneAllocation& operator=(const CFailOneAllocation&) = delete;
    /// True when the allocation came and failed.
    static bool Spent() { return g_nFailAllocAt.load() < 0; }
};

/// Fails the at-th allocation from now (1: the next) and every one after it for its
/// lifetime, but for what the bytes freed since hold: memory that runs out and stays short.
class CFailFromAllocation {
public:
    explicit CFailFromAllocation(int64_t at)
    {
        g_nGivenBack = 0;
        g_bFailAllocOnward = true;
        g_nFailAllocAt = at;
    }
    ~CFailFromAllocation()
    {
        g_nFailAllocAt = 0;
        g_bFailAllocOnward = false;
    }
    CFailFromAllocation(const CFailFromAllocation&) = delete;
    CFailFromAllocation& operator=(const CFailFromAllocation&) = delete;
    /// True when the at-th allocation came (and memory has stayed short since).
    static bool Spent() { return g_nFailAllocAt.load() < 0; }
};

/// While alive on the calling thread, its allocations never fail: the test's own
/// bookkeeping (what a scripted prompt records) made while memory is short for the editor.
class CTestsOwnAllocations {
public:
    CTestsOwnAllocations();
    ~CTestsOwnAllocations();
    CTestsOwnAllocations(const CTestsOwnAllocations&) = delete;
    CTestsOwnAllocations& operator=(const CTestsOwnAllocations&) = delete;
};
