#include "app/shell/quit.h"

#include "app/mcp/mcp_server.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <atomic>

namespace {

bool HasEdited(const std::vector<COVQuitDocument>& documents)
{
    for (const COVQuitDocument& doc : documents)
        if (doc.edited)
            return true;
    return false;
}

std::atomic<bool> g_relaunch{false};
std::atomic<bool> g_relaunchWithoutFiles{false};

}  // namespace

void IOVQuitHost::SetTerminating()
{
    OVWindowOptionsSetTerminating();
}

void IOVQuitHost::SaveFrameAtQuit()
{
    OVSaveFrameAtQuit();
}

void IOVQuitHost::EraseQuitWorkspace()
{
    OVEraseQuitWorkspaceKeepingUnreadable();
}

bool COVQuit::NeedsLogoutInhibit()
{
    return HasEdited(m_host.Documents());
}

void COVQuit::RequestQuit(OVQuitReason reason)
{
    if (m_bTerminated)
        return;
    // Asked from inside an MCP call's nested main-loop pass (the call waits for a mode switch
    // or a read): the quit waits until the call has been answered, since it would close the
    // documents and stop the server under the call. A second signal meanwhile ends the
    // process as signals do.
    if (m_bWaitsForCall) {
        if (reason == OVQuitReason::Signal)
            m_host.ExitNow(1);
        return;
    }
    if (OVMcpServer::CallOnStack() && !m_bPending) {
        m_bWaitsForCall = true;
        OVMcpServer::AfterCall([this, reason] {
            m_bWaitsForCall = false;
            RequestQuit(reason);
        });
        return;
    }
    if (m_bPending) {
        // The user asked twice: a second signal ends the process as signals do.
        if (reason == OVQuitReason::Signal)
            m_host.ExitNow(1);
        return;
    }
    m_bPending = true;
    const bool resetting = OVResettingSettings();
    if (!resetting && !OVOptionBool("NoPromptExitApp") && !m_host.Documents().empty() && m_nQuitMode < 0) {
        const uint64_t generation = ++m_nGeneration;
        OVRunExitDialog([this, generation](bool confirmed, int mode) {
            if (generation != m_nGeneration)
                return;
            if (!confirmed) {
                m_bPending = false;
                return;
            }
            m_nQuitMode = mode;
            AfterQuestion();
        });
        return;
    }
    AfterQuestion();
}

void COVQuit::AfterQuestion()
{
    const bool resetting = OVResettingSettings();
    m_host.SetTerminating();
    // An automated run keeps nothing: it would overwrite what the user's own quit kept.
    if (!resetting && !m_bDiagnostic)
        m_host.SaveFrameAtQuit();
    // The workspace quit mode (5) is never in force until workspaces exist: documents are
    // always reviewed.
    std::vector<COVQuitDocument> documents = m_host.Documents();
    if (resetting || !HasEdited(documents)) {
        Finish();
        return;
    }
    m_review.clear();
    m_nForAll = -1;
    for (COVQuitDocument& doc : documents)
        if (doc.edited)
            m_review.push_back(std::move(doc));
    m_failures.clear();
    m_nSavesRunning = 0;
    ++m_nGeneration;
    ReviewNext(0);
}

// Whether the document is open and edited now: a question waits for its answer while the
// user goes on in other windows.
bool COVQuit::StillEdited(uint64_t id)
{
    for (const COVQuitDocument& doc : m_host.Documents())
        if (doc.id == id)
            return doc.edited;
    return false;
}

// The documents edited since the review began that it has not asked about go to its end;
// answers the index of the first of them (the review's size when there are none).
size_t COVQuit::AddEditedMeanwhile()
{
    const size_t first = m_review.size();
    for (COVQuitDocument& doc : m_host.Documents()) {
        const bool known = std::any_of(m_review.begin(), m_review.end(),
                                       [&doc](const COVQuitDocument& r) { return r.id == doc.id; });
        if (doc.edited && !known)
            m_review.push_back(std::move(doc));
    }
    return first;
}

void COVQuit::ReviewNext(size_t index)
{
    while (index < m_review.size() && !StillEdited(m_review[index].id))
        ++index;
    if (index == m_review.size()) {
        m_bAsking = false;
        ReviewFinished();
        return;
    }
    m_bAsking = true;
    const uint64_t generation = m_nGeneration;
    auto answered = [this, index, generation](OVReviewAnswer answer, bool forAll) {
        if (generation != m_nGeneration)
            return;
        if (answer == OVReviewAnswer::Cancel) {
            m_bAsking = false;
            Cancel({});
            return;
        }
        if (forAll)
            m_nForAll = int(answer);
        if (answer == OVReviewAnswer::Save) {
            ++m_nSavesRunning;
            const std::string title = m_review[index].title;
            m_host.Save(m_review[index].id, [this, title, generation](bool ok, const std::string& reason) {
                if (generation != m_nGeneration)
                    return;
                SaveDone(title, ok, reason);
            });
        }
        ReviewNext(index + 1);
    };
    if (m_nForAll >= 0) {
        answered(OVReviewAnswer(m_nForAll), false);
        return;
    }
    bool moreAfter = false;
    for (size_t i = index + 1; i < m_review.size() && !moreAfter; ++i)
        moreAfter = StillEdited(m_review[i].id);
    m_host.AskSave(m_review[index], moreAfter, std::move(answered));
}

void COVQuit::SaveDone(const std::string& title, bool ok, const std::string& reason)
{
    --m_nSavesRunning;
    if (!ok)
        m_failures.push_back("\u201c" + title + "\u201d: " + reason);
    if (!m_bAsking)
        ReviewFinished();
}

// Termination waits for every save the review started: a save still running or failed
// would otherwise lose the text it was writing.
void COVQuit::ReviewFinished()
{
    if (m_nSavesRunning > 0)
        return;
    // Look again before the end: a document edited in another window while a question was
    // up is asked about too (its text is never closed unasked).
    if (m_failures.empty() && !m_bAsking) {
        const size_t first = AddEditedMeanwhile();
        if (first < m_review.size()) {
            ReviewNext(first);
            return;
        }
    }
    if (!m_failures.empty()) {
        std::string message = OVLocalized("The application did not quit because a document could not be saved.");
        for (const std::string& failure : m_failures)
            message += "\n" + failure;
        Cancel(message);
        return;
    }
    Finish();
}

void COVQuit::Cancel(const std::string& message)
{
    // The next quit asks again.
    m_nQuitMode = -1;
    m_bPending = false;
    ++m_nGeneration;
    if (!message.empty())
        m_host.ShowQuitCancelled(message);
}

void COVQuit::Finish()
{
    // A read in progress is told to stop; nothing waits for it with the main loop blocked.
    for (const COVQuitDocument& doc : m_host.Documents())
        if (doc.reading)
            m_host.RequestStopReading(doc.id);
    m_bTerminated = true;
    m_bPending = false;
    OVWillTerminate();
    m_host.Terminate();
}

void COVQuit::QuitAll()
{
    if (m_bPending || m_bTerminated)
        return;
    if (!OVResettingSettings() && !m_bDiagnostic) {
        m_host.EraseQuitWorkspace();
        m_host.SaveFrameAtQuit();
    }
    m_host.SetTerminating();
    m_nQuitMode = 0;
    for (const COVQuitDocument& doc : m_host.Documents())
        m_host.CloseWithoutSaving(doc.id);
    RequestQuit(OVQuitReason::Command);
}

void OVWillTerminate()
{
    OVMcpServer::Shutdown();
    // The coalesced changes of the user defaults (nothing is written while resetting).
    OVUserDefaults::Standard().Synchronize();
    if (!OVResettingSettings() && OVOptionBool("ClearHistoryExit"))
        OVClearHistory(uint32_t(OVOptionInt("ClearHistoryExitFlags")));
}

void OVDocumentsClosedAtQuit()
{
    if (!OVResettingSettings() && OVOptionBool("ClearHistoryExit"))
        OVClearHistory(uint32_t(OVOptionInt("ClearHistoryExitFlags")));
    OVUserDefaults::Standard().Synchronize();
}

void OVRequestRelaunch(bool withoutFiles)
{
    g_relaunch = true;
    g_relaunchWithoutFiles = g_relaunchWithoutFiles || withoutFiles;
}

bool OVRelaunchRequested()
{
    return g_relaunch;
}

bool OVRelaunchWithoutFiles()
{
    return g_relaunchWithoutFiles;
}
