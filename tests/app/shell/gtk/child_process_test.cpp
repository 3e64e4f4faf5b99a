// The harness's child process: its output pipe is read while no case waits for a text, so a
// child that writes far more than the pipe holds goes on and ends; every byte is kept.

#include "tests/app/shell/gtk/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChildProcess, AChildWritingMoreThanThePipeHoldsWhileNoCaseWaitsIsNotBlocked)
{
    struct CCase {
        const char* name;
        const char* redirect;  // where the writes of the shell go
        bool withStderr;
    };
    const CCase cases[] = {{"standard output", "", false}, {"standard error", " >&2", true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 MiB in lines of 16 bytes (64 times what a pipe holds), then a marker (the broken pipe
        // of yes at the end of head is not said).
        const std::string script =
            std::string("{ yes 0123456789abcde 2>/dev/null | head -c 4194304; echo marker; }") + c.redirect;
        CChild child({"/bin/sh", "-c", script}, {}, c.withStderr);
        ASSERT_GT(child.Pid(), 0);
        // No text is awaited until the child ended: a pipe read only during waits for a text
        // keeps the child blocked in write() and this wait runs out.
        EXPECT_EQ(child.Wait(), 0) << "the child was blocked writing";
        EXPECT_TRUE(child.Ended());
        // Everything the child wrote before it ended is there.
        EXPECT_TRUE(child.WaitForLine("marker", 0));
        const std::string text = child.Text();
        EXPECT_EQ(text.size(), 4194304u + 7u);
        EXPECT_EQ(text.substr(0, 16), "0123456789abcde\n");
        EXPECT_EQ(text.substr(text.size() - 7), "marker\n");
    }
}

// A wait for a text sees what the reader took while the case did something else, and a text
// that never comes ends the wait at its bound with false.
TEST(ChildProcess, WaitsForATextSeeWhatCameBeforeAndEndAtTheirBound)
{
    CChild child({"/bin/sh", "-c", "echo first; exec sleep 1000"});
    ASSERT_GT(child.Pid(), 0);
    EXPECT_TRUE(child.WaitForLine("first"));
    EXPECT_TRUE(child.WaitForLine("first", 0)) << "a text already read is found at once";
    EXPECT_FALSE(child.WaitForLine("second", 0.05));
    EXPECT_TRUE(child.Running());
}

}  // namespace
