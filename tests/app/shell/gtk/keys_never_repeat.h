#pragma once
// The check the widget tests' mains install: each case starts with the X server's key
// auto-repeat off, whatever a server given by hand, an earlier case or a program it started
// left (a key held past the repeat delay would type itself again).

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

class CKeysNeverRepeat : public ::testing::EmptyTestEventListener {
public:
    /// Appends a new listener to the run's (which own it).
    static void Install() { ::testing::UnitTest::GetInstance()->listeners().Append(new CKeysNeverRepeat); }

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (GtkTestHasDisplay())
            GtkTestSetKeysRepeat(false);
    }
};
