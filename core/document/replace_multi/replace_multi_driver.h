#pragma once
// The seams of the batch replace driver (`CDocCore::ReplaceDocMF2`) and its cache rule for
// the temporary line file.

#include <cstdint>

struct CFindMultiData;

/// Test seams: worker j's record fails to be made, the faults the kernels inject (see
/// `CFindMultiData`), the driver's wait step and the thread count and memory limit of the
/// block rule (0: the core's). The worker count and the least lines per worker are
/// `g_FindMultiWorkerRule`'s.
struct CReplaceMultiSeams {
    bool (*m_pfnWorkerFails)(int32_t worker) = nullptr;
    bool (*m_pfnNoMemoryAt)(int32_t worker, int64_t n) = nullptr;
    bool (*m_pfnStoreFails)(int64_t line) = nullptr;
    bool (*m_pfnBuildFails)(int64_t line) = nullptr;
    bool (*m_pfnReadFails)(int64_t line) = nullptr;
    void (*m_pfnRangeDone)(const CFindMultiData& data, int32_t worker, int64_t line) = nullptr;
    int32_t m_nWaitStepMs = 500;
    int64_t m_nThreadsForBlocks = 0;
    int64_t m_nMemoryForBlocks = 0;
};
extern CReplaceMultiSeams g_ReplaceMultiSeams;

/// The cache entries of the temporary line file during a batch replace: 2 x threads
/// (at least 64), at most (memory / 64 MiB) x (threads / 2) (at most 2,147,483,647), and
/// never fewer than 4.
uint32_t ReplaceMultiBlockLimit(int64_t threads, int64_t memoryBytes);
