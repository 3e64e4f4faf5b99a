#pragma once
// Test helpers for the kernels: buffers that sit directly against an inaccessible page, so a
// kernel that reads or writes one unit outside its range faults, and seeded random texts.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::test {

/// Memory of n units of T with an inaccessible page directly after the last unit (AtEnd) or
/// directly before the first (AtStart).
template <typename T>
class CGuardedBuffer {
public:
    enum EPlace { AtEnd, AtStart };

    CGuardedBuffer(size_t n, EPlace place = AtEnd)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = n * sizeof(T);
        m_nDataPages = (bytes + page - 1) / page + 1;
        m_nMapBytes = (m_nDataPages + 2) * page;
        void* m = mmap(nullptr, m_nMapBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_pMap = static_cast<char*>(m);
        char* usable = m_pMap + page;
        mprotect(usable, m_nDataPages * page, PROT_READ | PROT_WRITE);
        char* start = place == AtEnd ? usable + m_nDataPages * page - bytes : usable;
        m_pData = reinterpret_cast<T*>(start);
        m_nSize = n;
    }
    CGuardedBuffer(const T* src, size_t n, EPlace place = AtEnd) : CGuardedBuffer(n, place)
    {
        if (n)
            std::memcpy(m_pData, src, n * sizeof(T));
    }
    ~CGuardedBuffer() { munmap(m_pMap, m_nMapBytes); }
    CGuardedBuffer(const CGuardedBuffer&) = delete;
    CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

    T* data() { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    size_t size() const { return m_nSize; }

private:
    char* m_pMap = nullptr;
    size_t m_nMapBytes = 0;
    size_t m_nDataPages = 0;
    T* m_pData = nullptr;
    size_t m_nSize = 0;
};

/// True when the processor runs the AVX2 kernels (the table's own test is the same).
inline bool HasAvx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

/// Random bytes drawn from an alphabet that makes the interesting units frequent.
inline std::string RandomBytes(std::mt19937& rng, size_t n, const std::string& alphabet)
{
    std::string s(n, '\0');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (auto& c : s)
        c = alphabet[pick(rng)];
    return s;
}

inline std::u16string RandomUnits(std::mt19937& rng, size_t n, const std::u16string& alphabet)
{
    std::u16string s(n, u'\0');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (auto& c : s)
        c = alphabet[pick(rng)];
    return s;
}

} // namespace ov::test

/// A vector kernel of this build's processor family, or null where it is not built.
#if defined(__x86_64__)
#define OV_VECTOR_KERNEL(isa, name) (ov::isa::name)
#else
#define OV_VECTOR_KERNEL(isa, name) nullptr
#endif

namespace ov::test {

/// One kernel of a slot, called by name in a table test.
template <typename F>
struct CKernel {
    const char* name;
    F fn;
};

/// The scalar kernel and the vector kernels of one slot that this processor can run
/// (a null vector kernel is left out).
template <typename F>
std::vector<CKernel<F>> Variants(F scalar, F sse2, F avx2)
{
    // Reserved up front: g++ 12 with the undefined-behaviour sanitizer warns (wrongly) that
    // a push_back after a one-element list writes past the list's block.
    std::vector<CKernel<F>> v;
    v.reserve(3);
    v.push_back({"scalar", scalar});
    if (sse2)
        v.push_back({"sse2", sse2});
    if (avx2 && HasAvx2())
        v.push_back({"avx2", avx2});
    return v;
}

} // namespace ov::test
