#pragma once
// A CSV mode switch held in its worker, for window tests of what the user meets meanwhile.

#include "app/documents/gtk/csv_mode_window.h"
#include "tests/support/latch.h"

#include <functional>
#include <memory>
#include <utility>

namespace ov::test {

/// From construction on, the next switches' worker runs before(), says it entered, waits
/// until Release(), then runs after(). Unhook() leaves later switches alone (a held one
/// stays held); the destructor lets the worker go and takes the hook off, however the test
/// ends, so nothing waits on a barrier after the test.
class CHeldCsvSwitch {
public:
    explicit CHeldCsvSwitch(std::function<void()> before = {}, std::function<void()> after = {})
        : m_state(std::make_shared<CState>())
    {
        m_state->before = std::move(before);
        m_state->after = std::move(after);
        OVSetCsvModeSwitchWorkHookForTest([state = m_state] {
            if (state->before)
                state->before();
            state->entered.Open();
            state->release.Wait();
            if (state->after)
                state->after();
        });
    }
    ~CHeldCsvSwitch()
    {
        Release();
        Unhook();
    }
    CHeldCsvSwitch(const CHeldCsvSwitch&) = delete;
    CHeldCsvSwitch& operator=(const CHeldCsvSwitch&) = delete;

    static void Unhook() { OVSetCsvModeSwitchWorkHookForTest({}); }
    /// Whether a worker reached the hold.
    bool Entered() { return m_state->entered.IsOpen(); }
    void Release() { m_state->release.Open(); }
    bool Released() { return m_state->release.IsOpen(); }

private:
    struct CState {
        CLatch entered, release;
        std::function<void()> before, after;
    };
    std::shared_ptr<CState> m_state;
};

}  // namespace ov::test
