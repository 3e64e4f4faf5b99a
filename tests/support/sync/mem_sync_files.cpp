/*
 * Keeps a shared folder as a map in memory, so that a sync can be counted, broken at a chosen call
 * and disturbed between calls. Reading, writing and removing all start with Begin, which counts,
 * logs and decides on failure, and finish with End, which runs the hooks, after failed calls too.
 * CheckSyncFolder then compares a folder's manifest with its files.
 */
#include "tests/support/sync/mem_sync_files.h"

#include "core/settings/sync/sync_manifest.h"

namespace ov::test {

bool CMemSyncFiles::Begin(ECall kind, std::string_view fileName)
{
    static constexpr const char* Names[] = {"read ", "write ", "remove "};
    ++m_nCalls;
    const uint32_t k = ++m_anCalls[int(kind)];
    log.push_back(std::string(Names[int(kind)]) + std::string(fileName));
    // Counts start at 1, so a stored 0 never matches. With 2 stored for writes, the second write
    // fails and the third works again.
    return m_anFail[int(kind)] != k;
}

void CMemSyncFiles::End()
{
    const auto hooks = m_hooks.find(m_nCalls);
    if (hooks == m_hooks.end())
        return;
    for (auto& hook : hooks->second)
        hook(*this);
}

int CMemSyncFiles::ReadFile(std::string_view fileName, std::string& out)
{
    out.clear();
    int result = -1;
    if (Begin(ECall::Read, fileName)) {
        const auto file = files.find(fileName);
        result = file == files.end() ? 0 : 1;
        // Copied before End, so a hook that changes the file affects later reads, not this one.
        if (file != files.end())
            out = file->second;
    }
    End();
    return result;
}

bool CMemSyncFiles::WriteFile(std::string_view fileName, std::string_view bytes)
{
    const bool ok = Begin(ECall::Write, fileName);
    if (ok)
        files[std::string(fileName)] = std::string(bytes);
    End();
    return ok;
}

void CMemSyncFiles::RemoveFile(std::string_view fileName)
{
    if (Begin(ECall::Remove, fileName)) {
        const auto file = files.find(fileName);
        if (file != files.end())
            files.erase(file);
    }
    End();
}

void CMemSyncFiles::FailCall(ECall kind, uint32_t k)
{
    // One number is kept per kind: a second call replaces the first.
    m_anFail[int(kind)] = k;
}

void CMemSyncFiles::After(uint32_t k, std::function<void(CMemSyncFiles&)> hook)
{
    m_hooks[k].push_back(std::move(hook));
}

void CMemSyncFiles::Reset()
{
    m_nCalls = 0;
    for (int i = 0; i < 3; ++i)
        m_anCalls[i] = m_anFail[i] = 0;
    m_hooks.clear();
    log.clear();
}

std::string CheckSyncFolder(const std::map<std::string, std::string, std::less<>>& files)
{
    const auto text = files.find("sync.json");
    // A folder without a manifest counts as correct, whatever else it holds.
    if (text == files.end())
        return {};
    CSyncManifest manifest;
    if (!manifest.Parse(text->second))
        return "sync.json does not parse";
    std::string problems;
    for (const auto& [name, entry] : manifest.Entries()) {
        // Entries with no hash or with a value of another type name no file to check.
        if (entry.hash.empty() || entry.value.type != CSyncValue::Bytes)
            continue;
        const auto file = files.find(entry.value.bytes);
        if (file == files.end()) {
            problems += name + ": file " + entry.value.bytes + " missing\n";
            continue;
        }
        CSyncValue value;
        value.type = CSyncValue::Bytes;
        value.bytes = file->second;
        if (value.Hash() != entry.hash)
            problems += name + ": file " + entry.value.bytes + " does not match its hash\n";
    }
    return problems;
}

}  // namespace ov::test
