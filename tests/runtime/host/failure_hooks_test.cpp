/*
 * Runs the same failure hooks without and with host callbacks, to show that a report goes either
 * to a callback or as one line to stderr. HookCases holds each call with both expected results.
 * The Record functions append to the CCalls object that g_HostSettings.m_pErrorContext points at,
 * which belongs to the fixture. The settings are shared by the whole process, so the fixture
 * removes the callbacks after each test.
 */
#include "core/runtime/host/failure_hooks.h"

#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the test callbacks saw; the context points at one of these.
struct CCalls {
    std::vector<std::string> events;
};

// Like the other Record functions, it casts the context back without a check, so m_pErrorContext
// has to point at a CCalls whenever the callbacks are installed.
void RecordCritical(int code, void* context)
{
    static_cast<CCalls*>(context)->events.push_back("critical " + std::to_string(code));
}
void RecordMemoryLow(void* context)
{
    static_cast<CCalls*>(context)->events.push_back("memory low");
}
void RecordTempFile(int code, bool diskFull, void* context)
{
    static_cast<CCalls*>(context)->events.push_back("temp " + std::to_string(code) + (diskFull ? " full" : ""));
}
int RecordEncoding(const char16_t* charset, const CDocCore*, void* context)
{
    // Records the length instead of the text, as the name is UTF-16 and the events are narrow
    // strings: "x-mac-klingon" gives "encoding 13".
    static_cast<CCalls*>(context)->events.push_back("encoding " + std::to_string(std::u16string(charset).size()));
    // An arbitrary number that a test can recognise when the hook hands it back to its caller.
    return 77;
}

class FailureHooksTest : public testing::Test {
protected:
    // The context points into this fixture object, which is destroyed after each test, so the
    // pointer must not outlive it.
    void TearDown() override { RemoveCallbacks(); }

    // Called by the tests themselves and not from SetUp, because the first test needs the hooks
    // without callbacks.
    void InstallCallbacks()
    {
        g_HostSettings.m_pfnCriticalError = &RecordCritical;
        g_HostSettings.m_pfnMemoryLow = &RecordMemoryLow;
        g_HostSettings.m_pfnTempFileError = &RecordTempFile;
        g_HostSettings.m_pfnUnsupportedEncoding = &RecordEncoding;
        g_HostSettings.m_pErrorContext = &m_calls;
    }
    static void RemoveCallbacks()
    {
        g_HostSettings.m_pfnCriticalError = nullptr;
        g_HostSettings.m_pfnMemoryLow = nullptr;
        g_HostSettings.m_pfnTempFileError = nullptr;
        g_HostSettings.m_pfnUnsupportedEncoding = nullptr;
        g_HostSettings.m_pErrorContext = nullptr;
    }

    CCalls m_calls;
};

struct CHookCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and carry their
    // arguments in their bodies.
    void (*call)();
    const char* expectedLine;      // without a callback
    const char* expectedEvent;     // with callbacks; null: the line is written anyway
};

// The low-memory hook and the one for too many wrapped documents share one callback and one line.
// The disk is mentioned only when the flag is true. The two file read hooks have no callback to go
// to, so their event is null.
const CHookCase HookCases[] = {
    {"critical 12", [] { OnCriticalError(12); }, "Orvane core: critical error 12\n", "critical 12"},
    {"memory low", [] { OnMemoryLow(); }, "Orvane core: the memory is low\n", "memory low"},
    {"wrap too many docs", [] { OnWrapTooManyDocs(); }, "Orvane core: the memory is low\n", "memory low"},
    {"temp 2 full", [] { OnTempFileError(2, true); },
     "Orvane core: the temporary file could not be written (2, the disk is full)\n", "temp 2 full"},
    {"temp 0", [] { OnTempFileError(0, false); }, "Orvane core: the temporary file could not be written (0)\n",
     "temp 0"},
    {"encoding", [] { OnUnsupportedEncoding(u"x-mac-klingon", nullptr); },
     "Orvane core: the encoding of the file is not supported\n", "encoding 13"},
    {"file read", [] { OnFileReadError(); }, "Orvane core: a file could not be read\n", nullptr},
    {"file read box 2", [] { OnFileReadErrorBox(2); }, "Orvane core: a file could not be read (error 2)\n",
     nullptr},
};

TEST_F(FailureHooksTest, WithoutCallbackWritesOneLine)
{
    for (const CHookCase& c : HookCases) {
        SCOPED_TRACE(c.name);
        // Capturing starts right before the call and ends before the comparison, so a failure
        // message of the test itself is not swallowed.
        testing::internal::CaptureStderr();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectedLine);
    }
}

TEST_F(FailureHooksTest, WithCallbackCallsItAndWritesNothing)
{
    InstallCallbacks();
    for (const CHookCase& c : HookCases) {
        SCOPED_TRACE(c.name);
        // The loop shares one record, so events of the previous case have to go first.
        m_calls.events.clear();
        testing::internal::CaptureStderr();
        c.call();
        // Kept in a variable because fetching the text also ends the capture, and both branches
        // need it.
        const std::string written = testing::internal::GetCapturedStderr();
        if (c.expectedEvent) {
            EXPECT_EQ(written, "");
            // Comparing the whole list also proves that the callback ran exactly once.
            EXPECT_EQ(m_calls.events, std::vector<std::string>{c.expectedEvent});
        } else {
            EXPECT_EQ(written, c.expectedLine);
            EXPECT_TRUE(m_calls.events.empty());
        }
    }
}

TEST_F(FailureHooksTest, UnsupportedEncodingAnswersCallbackOrWriteResult)
{
    // Keeps the fallback line out of the test output; only the returned number matters here.
    testing::internal::CaptureStderr();
    const int written = OnUnsupportedEncoding(u"x", nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(written, 0);

    InstallCallbacks();
    // With a callback the hook returns the callback's answer unchanged.
    EXPECT_EQ(OnUnsupportedEncoding(u"x", nullptr), 77);
}

TEST_F(FailureHooksTest, EmptyHooksWriteNothing)
{
    // Installed so that the test can tell that these hooks reach neither stderr nor a callback.
    InstallCallbacks();
    testing::internal::CaptureStderr();
    WarnIfMemoryLow();
    DocMessageBeep(3);
    ov::AddExceptionNotes("%s %d", "never read", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(m_calls.events.empty());
}

}  // namespace
