#pragma once
// Settings the MCP tests change for one test and put back however it ends: a process
// option (COptionScope) and HOME (CHomeScope).

#include "app/shell/options.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

class COptionScope {
public:
    COptionScope(const char* name, int64_t value) : m_name(name), m_saved(OVOptionInt(name))
    {
        OVSetProcessOption(name, value);
    }
    ~COptionScope() { OVSetProcessOption(m_name, m_saved); }
    COptionScope(const COptionScope&) = delete;
    COptionScope& operator=(const COptionScope&) = delete;

private:
    const char* m_name;
    int64_t m_saved;
};

/// HOME set to home (none: unset) for the scope.
class CHomeScope {
public:
    explicit CHomeScope(const char* home)
    {
        if (const char* saved = std::getenv("HOME"))
            m_saved = saved;
        home ? ::setenv("HOME", home, 1) : ::unsetenv("HOME");
    }
    ~CHomeScope() { m_saved ? ::setenv("HOME", m_saved->c_str(), 1) : ::unsetenv("HOME"); }
    CHomeScope(const CHomeScope&) = delete;
    CHomeScope& operator=(const CHomeScope&) = delete;

private:
    std::optional<std::string> m_saved;
};
