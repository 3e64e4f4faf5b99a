#pragma once
// An in-memory sync folder for tests: files by name, every call counted and logged, any
// call made to fail, and a hook that changes the folder behind the driver's back.

#include "core/settings/sync/sync_driver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

class CMemSyncFiles final : public ISyncSharedFiles {
public:
    enum class ECall { Read, Write, Remove };

    int ReadFile(std::string_view fileName, std::string& out) override;
    bool WriteFile(std::string_view fileName, std::string_view bytes) override;
    void RemoveFile(std::string_view fileName) override;

    /// The folder's files by name.
    std::map<std::string, std::string, std::less<>> files;
    /// Every call as "read NAME", "write NAME" or "remove NAME", in order.
    std::vector<std::string> log;

    /// The k-th call (1-based, counted from the last Reset) of kind fails: a read gives -1,
    /// a write false and changes nothing, a remove does nothing. 0 for none.
    void FailCall(ECall kind, uint32_t k);
    /// After the k-th call of any kind (1-based, counted from the last Reset), hook runs
    /// with this folder.
    void After(uint32_t k, std::function<void(CMemSyncFiles&)> hook);
    /// Forgets the counts, the log, the failures and the hooks; the files stay.
    void Reset();
    uint32_t Calls() const { return m_nCalls; }
    uint32_t Calls(ECall kind) const { return m_anCalls[int(kind)]; }

private:
    bool Begin(ECall kind, std::string_view fileName);
    void End();

    uint32_t m_nCalls = 0;
    uint32_t m_anCalls[3] = {};
    uint32_t m_anFail[3] = {};
    std::map<uint32_t, std::vector<std::function<void(CMemSyncFiles&)>>> m_hooks;
};

/// What is wrong with the folder, empty when nothing: the manifest must parse, and every
/// file item it names must be present with bytes that hash to its "h".
std::string CheckSyncFolder(const std::map<std::string, std::string, std::less<>>& files);

}  // namespace ov::test
