#pragma once
// Settings the MCP tests change for one test and put back however it ends: a process
// option (COptionScope) and the home folder "~" stands for (CHomeScope).

#include "app/mcp/mcp_documents.h"
#include "app/shell/options.h"

#include <cstdint>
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

/// The home folder "~" stands for is home (none: no home folder) for the scope, through the
/// tools' seam: the environment is left alone (GTK's threads read it while they run). The
/// end puts back what was before (HOME, or an outer scope's folder).
class CHomeScope {
public:
    explicit CHomeScope(const char* home) : m_bSaved(OVMcpHomeForTest(m_saved))
    {
        OVMcpSetHomeForTest(home ? std::optional<std::string>(home) : std::nullopt);
    }
    ~CHomeScope() { m_bSaved ? OVMcpSetHomeForTest(m_saved) : OVMcpClearHomeForTest(); }
    CHomeScope(const CHomeScope&) = delete;
    CHomeScope& operator=(const CHomeScope&) = delete;

private:
    std::optional<std::string> m_saved;
    bool m_bSaved;
};
