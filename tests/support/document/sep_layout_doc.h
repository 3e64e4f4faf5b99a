#pragma once
// The document of the separator layout's tests (default separator width 4, a progress
// object of its own) and the most threads for a test's life.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/test_doc.h"

#include <ostream>
#include <string>
#include <vector>

class CSepLayoutTestDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
    CDocProgress* GetProgress() override { return &m_progress; }
    CDocProgress m_progress;
};

/// Sets the most threads for a test's life.
class CSepMaxThreads {
public:
    explicit CSepMaxThreads(int n) : m_saved(g_nMaxThread) { g_nMaxThread = n; }
    ~CSepMaxThreads() { g_nMaxThread = m_saved; }
    CSepMaxThreads(const CSepMaxThreads&) = delete;
    CSepMaxThreads& operator=(const CSepMaxThreads&) = delete;

private:
    int m_saved;
};

/// A message of a layout: its id, line and column.
struct CSepLayoutMsg {
    uint32_t id;
    int64_t line;
    int32_t column;
    friend bool operator==(const CSepLayoutMsg&, const CSepLayoutMsg&) = default;
};

/// What a layout gave that the user can see: the result word, messages, largest count,
/// column positions and the text's lines.
struct CSepLayoutAnswer {
    uint32_t result = 0;
    std::vector<CSepLayoutMsg> messages;
    int32_t maxCount = 0;
    std::vector<int32_t> positions;
    std::vector<std::u16string> text;
    friend bool operator==(const CSepLayoutAnswer&, const CSepLayoutAnswer&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const CSepLayoutAnswer& a)
{
    os << "result " << a.result << " max " << a.maxCount << " msgs";
    for (const CSepLayoutMsg& m : a.messages)
        os << " (" << m.id << "," << m.line << "," << m.column << ")";
    os << " pos";
    for (int32_t p : a.positions)
        os << " " << p;
    os << " text";
    for (const std::u16string& line : a.text)
        os << " [" << std::string(line.begin(), line.end()) << "]";
    return os;
}
