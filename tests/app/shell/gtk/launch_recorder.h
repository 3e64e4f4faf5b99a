#pragma once
// The desktop's opening of an address and the start of a program replaced by a recorder for
// one scope: what was handed on, in order, and a failure given for what holds a chosen text.
// The recorder owns what it records and takes its hooks away when the scope ends, also when
// a failed assertion leaves the test early, so no later case meets them.

#include "app/pane/link_open.h"

#include <string>
#include <vector>

namespace ov::gtk::test {

class CLaunchRecorder {
public:
    /// failing: the text an address holds to fail with failure (empty: none fails).
    explicit CLaunchRecorder(std::string failing = {}, std::string failure = {})
        : m_failing(std::move(failing)), m_failure(std::move(failure))
    {
        OVSetOpenUriHook([this](const std::string& uri) {
            m_opened.push_back(uri);
            return !m_failing.empty() && uri.find(m_failing) != std::string::npos ? m_failure : std::string();
        });
        OVSetRunProgramHook([this](const std::vector<std::string>& argv) {
            m_started.push_back(argv);
            return std::string();
        });
    }
    ~CLaunchRecorder()
    {
        OVSetOpenUriHook({});
        OVSetRunProgramHook({});
    }
    CLaunchRecorder(const CLaunchRecorder&) = delete;
    CLaunchRecorder& operator=(const CLaunchRecorder&) = delete;

    /// The addresses handed to the desktop.
    const std::vector<std::string>& Opened() const { return m_opened; }
    /// The programs started, each with its arguments.
    const std::vector<std::vector<std::string>>& Started() const { return m_started; }

private:
    std::string m_failing;
    std::string m_failure;
    std::vector<std::string> m_opened;
    std::vector<std::vector<std::string>> m_started;
};

}  // namespace ov::gtk::test
