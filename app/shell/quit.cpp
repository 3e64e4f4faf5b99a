#include "app/shell/quit.h"

#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"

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
    for (COVQuitDocument& doc : documents)
        if (doc.edited)
            m_review.push_back(std::move(doc));
    m_failures.clear();
    m_nSavesRunning = 0;
    ++m_nGeneration;
    ReviewNext(0);
}

void COVQuit::ReviewNext(size_t index)
{
    if (index == m_review.size()) {
        m_bAsking = false;
        ReviewFinished();
        return;
    }
    m_bAsking = true;
    const uint64_t generation = m_nGeneration;
    m_host.AskSave(m_review[index], [this, index, generation](OVReviewAnswer answer) {
        if (generation != m_nGeneration)
            return;
        if (answer == OVReviewAnswer::Cancel) {
            m_bAsking = false;
            Cancel({});
            return;
        }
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
    });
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
    OVMcpServerShutdown();
    // The coalesced changes of the user defaults (nothing is written while resetting).
    OVUserDefaults::Standard().Synchronize();
    if (!OVResettingSettings() && OVOptionBool("ClearHistoryExit"))
        OVClearHistory(uint32_t(OVOptionInt("ClearHistoryExitFlags")));
}

void OVRequestRelaunch()
{
    g_relaunch = true;
}

bool OVRelaunchRequested()
{
    return g_relaunch;
}
