// Tests of the out-of-memory escape scopes and the fatal size fault.

#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#if OV_ASAN || OV_TSAN
#define OV_TEST_SANITIZED 1
#else
#define OV_TEST_SANITIZED 0
#endif

namespace {

const char NoMemoryMessage[] = "Orvane core: out of memory outside of an operation that can give up";

// Adds one to a caller's int on destruction. It keeps a reference, so the int must outlive the
// object.
class CCountOnDestroy {
public:
    explicit CCountOnDestroy(int& n) : m_n(n) {}
    ~CCountOnDestroy() { ++m_n; }

private:
    int& m_n;
};

TEST(NoMemoryTest, NestedScopesInnerCatchesAndOuterStaysInnermost)
{
    ASSERT_EQ(ov::GetNoMemoryScope(), nullptr);
    // Both flags start opposite to the expected value, so a lambda that never runs also fails the
    // test.
    bool innerResult = true;
    bool outerSawItself = false;
    auto outer = [&] {
        ov::CNoMemoryJump* outerScope = ov::GetNoMemoryScope();
        // A fatal assertion returns from this lambda only, not from the test; the flags checked at
        // the end then show the failure.
        ASSERT_NE(outerScope, nullptr);
        auto inner = [&] {
            EXPECT_EQ(ov::GetNoMemoryScope()->m_pLink, outerScope);
            ov::RaiseNoMemory();
        };
        // The raise leaves inner and makes this call return false. Control goes on inside outer,
        // whose own scope has caught nothing and so reports true.
        innerResult = ov::CallCatchNoMemory(inner);
        outerSawItself = ov::GetNoMemoryScope() == outerScope;
    };
    EXPECT_TRUE(ov::CallCatchNoMemory(outer));
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(outerSawItself);
    EXPECT_EQ(ov::GetNoMemoryScope(), nullptr);
}

TEST(NoMemoryTest, EscapeRunsDestructorsOfSkippedFrames)
{
    int destroyed = 0;
    std::vector<int> built;
    // Three objects with destructors are alive at the raise. A count of 2 shows that the frame is
    // unwound and not jumped over, while built lives outside it and keeps its element.
    auto work = [&] {
        CCountOnDestroy a(destroyed);
        std::vector<int> local(1000, 7);
        built.push_back(1);
        CCountOnDestroy b(destroyed);
        ov::RaiseNoMemory();
    };
    EXPECT_FALSE(ov::CallCatchNoMemory(work));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(built.size(), 1u);
}

TEST(NoMemoryTest, ScopeResultsAndChainOnEveryPath)
{
    struct CCase { const char* name; int action; bool expected; };
    const CCase Cases[] = {{"returns", 0, true}, {"raises", 1, false}};
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // The same body goes through both entry points: one reports a bool, the other a status, 0
        // or the out-of-memory HRESULT. The chain must be empty after each, or the next call would
        // start with a stale scope.
        auto work = [&] { if (c.action == 1) ov::RaiseNoMemory(); };
        EXPECT_EQ(ov::CallCatchNoMemory(work), c.expected);
        EXPECT_EQ(ov::GetNoMemoryScope(), nullptr);
        EXPECT_EQ(ov::RunNoMemoryScope(work), c.expected ? 0 : static_cast<std::int32_t>(0x8007000E));
        EXPECT_EQ(ov::GetNoMemoryScope(), nullptr);
    }
}

TEST(NoMemoryTest, OtherExceptionsPassThroughAndRestoreTheChain)
{
    // A foreign exception is not turned into a false result, yet its way out must still unlink the
    // scope.
    auto work = [] { throw std::runtime_error("not ours"); };
    EXPECT_THROW(ov::CallCatchNoMemory(work), std::runtime_error);
    EXPECT_EQ(ov::GetNoMemoryScope(), nullptr);
}

TEST(NoMemoryTest, ChainsArePerThread)
{
    bool otherSawNone = false;
    auto work = [&] {
        // Started while the caller's scope is active, the new thread must still find no scope of
        // its own.
        std::thread t([&] { otherSawNone = ov::GetNoMemoryScope() == nullptr; });
        t.join();
    };
    EXPECT_TRUE(ov::CallCatchNoMemory(work));
    EXPECT_TRUE(otherSawNone);
}

// Death-test messages are checked with substring matchers: the regular-expression form hangs
// in the parent under the sanitizers (a lock inside the system regexec).

TEST(NoMemoryDeathTest, RaiseWithoutScopePrintsMessageAndAborts)
{
    // In this style the child process runs the test binary anew up to the death statement instead
    // of going on from a bare fork, which matters when threads are in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ov::RaiseNoMemory(), testing::HasSubstr(NoMemoryMessage));
}

TEST(NoMemoryDeathTest, RaiseOnWorkerWithoutScopeAbortsEvenWhenCallerHasOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        auto work = [] {
            std::thread t([] { ov::RaiseNoMemory(); });
            t.join();
        };
        ov::CallCatchNoMemory(work);
    };
    EXPECT_DEATH(run(), testing::HasSubstr(NoMemoryMessage));
}

TEST(NoMemoryDeathTest, BadSizePrintsMessageAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto work = [] { ov::RaiseBadSize(); };
    // Scopes do not catch it.
    EXPECT_DEATH(ov::CallCatchNoMemory(work),
                 testing::HasSubstr("Orvane core: a size or a position that cannot be right"));
}

#if !OV_TEST_SANITIZED
// A sanitizer replaces operator new and reports a failed allocation itself without calling
// the new-handler, and a small address-space limit breaks its shadow memory; so these run
// only in plain builds. The scope logic itself is covered above under every build.

// Runs in a forked child: the kernel refuses the allocation under a small address-space limit.
[[noreturn]] void FailingNewUnderScope()
{
    // Must come before the allocation: operator new calls the installed handler when it fails, and
    // without one it would throw std::bad_alloc.
    ov::InstallNoMemoryHandler();
    // The limit is 2 GiB and the request below 8 GiB, so the allocation fails however much memory
    // the machine has.
    rlimit limit{std::size_t(2) << 30, std::size_t(2) << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    // Volatile keeps the compiler from knowing the size or dropping the new and delete pair, so
    // the request is really made.
    volatile std::size_t size = std::size_t(8) << 30;
    int destroyed = 0;
    auto work = [&] {
        CCountOnDestroy guard(destroyed);
        char* volatile p = new char[size];
        p[0] = 1;
        delete[] p;
    };
    bool returned = ov::CallCatchNoMemory(work);
    // Each exit code names the check that failed: 3 the limit could not be set, 10 the scope
    // reported success, 11 the guard was not destroyed exactly once, 12 a scope was left on the
    // chain. Only 0 passes.
    std::_Exit(returned ? 10 : destroyed != 1 ? 11 : ov::GetNoMemoryScope() != nullptr ? 12 : 0);
}

TEST(NoMemoryDeathTest, FailingNewUnderScopeEscapesToTheScope)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FailingNewUnderScope(), testing::ExitedWithCode(0), testing::_);
}

TEST(NoMemoryDeathTest, FailingNewWithoutScopePrintsMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        ov::InstallNoMemoryHandler();
        rlimit limit{std::size_t(2) << 30, std::size_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
        volatile std::size_t size = std::size_t(8) << 30;
        char* volatile p = new char[size];
        p[0] = 1;
    };
    EXPECT_DEATH(run(), testing::HasSubstr(NoMemoryMessage));
}
#endif

}  // namespace
