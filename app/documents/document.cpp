// One open document without its window (see document.h).

#include "app/documents/document.h"

#include "app/documents/csv_mode_switch.h"
#include "app/documents/encodings.h"
#include "app/documents/main_queue.h"
#include "app/documents/silent_save.h"
#include "app/settings/config/config_files.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/read/source_watch.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/path_reach.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t g_nNextId = 1;
int g_nNextUntitled = 1;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Why a save to path in codePage failed, in words; a save the user cancelled says so.
std::string SaveError(const CBasicDoc& doc, const std::string& path, uint32_t codePage)
{
    if (uint32_t(doc.m_hrSave) == 0x80004004u)
        return OVLocalized("The document was not saved.");
    std::string text = OVLocalized("\u201c%s\u201d could not be saved:");
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, OVDisplayText(path));
    return text + " " + OVSaveFailureText(doc.m_hrSave, doc.m_strSaveKeptPath, codePage);
}

// While it lasts, a save that would write some character as the encoding's default
// character writes nothing and fails in words, unless the configuration's character check
// has its "prompt when not representable" option off (on by default). A caller that asked
// for the refusal already keeps it.
class CRefuseLossScope {
public:
    explicit CRefuseLossScope(CBasicDoc& doc) : m_doc(doc), m_bWas(doc.m_bSaveRefusesLoss)
    {
        const bool prompts = !doc.m_pConfig || (doc.m_pConfig->m_CustomizeInfo.m_byteCharCheck & 1) != 0;
        m_doc.m_bSaveRefusesLoss = m_bWas || prompts;
    }
    ~CRefuseLossScope()
    {
        m_doc.m_bSaveRefusesLoss = m_bWas;
        m_doc.m_bSaveReadLossAgreed = false;
    }
    /// True when the refusal is this scope's own (the caller did not ask for it): the user
    /// may then be asked whether to write the default character after all.
    bool MayAsk() const { return !m_bWas && m_doc.m_bSaveRefusesLoss; }
    /// Lets the next save write the default character (and, when the question said so, the
    /// text read over the file's bytes that did not read as text).
    void Allow(bool readLoss)
    {
        m_doc.m_bSaveRefusesLoss = false;
        m_doc.m_bSaveReadLossAgreed = readLoss;
    }
    CRefuseLossScope(const CRefuseLossScope&) = delete;
    CRefuseLossScope& operator=(const CRefuseLossScope&) = delete;

private:
    CBasicDoc& m_doc;
    bool m_bWas;
};

// What the user can see of a document's text and history: a save asked about keeps the
// answer only while this stays the same.
struct CSaveAskedState {
    uint64_t generation = 0;
    int64_t lines = 0;
    int64_t undo = 0;
    int64_t redo = 0;
    bool modified = false;
    uint64_t lossy = 0;
    bool operator==(const CSaveAskedState&) const = default;
};

CSaveAskedState SaveAskedStateOf(const CBasicDoc& doc)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    return {doc.m_nDocGeneration,
            doc.GetLineCount(),
            doc.GetUndoGroupCount(false, most),
            doc.GetUndoGroupCount(true, most),
            doc.m_bModified != 0,
            doc.m_nSaveLossyChars};
}

// The question before a save that would write some characters as the encoding's default
// character: Save Anyway (6), Save in Another Encoding (7) or Cancel (2). readLoss: the save
// also writes the text read over the file's bytes that did not read as text, and Save
// Anyway answers that too.
int AskSaveLosingText(CAlertPrompt& prompt, const CBasicDoc& doc, const std::string& path, uint32_t codePage,
                      bool readLoss)
{
    std::string encoding = OVEncodingTitle(codePage);
    if (encoding.empty())
        encoding = OVLocalizedWith("code page %s", std::to_string(codePage));
    COVAlert alert {OVLocalizedWith("\u201c%s\u201d holds characters that cannot be written in the chosen encoding.",
                                    OVDisplayText(path)),
                    "", 3, 0x30};
    std::string where = OVLocalizedWith("%s cannot hold", encoding) + " " +
                        (doc.m_nSaveLossyChars == 1 ? OVLocalized("one character")
                                                    : OVLocalizedWith("%s characters",
                                                                      std::to_string(doc.m_nSaveLossyChars)));
    if (doc.m_ySaveLossy >= 0)
        where += OVLocalizedWith(", the first on line %s", std::to_string(doc.m_ySaveLossy + 1)) +
                 OVLocalizedWith(", column %s", std::to_string(doc.m_xSaveLossy + 1));
    alert.detail = where + ". " + OVSaveAnywayWrites(codePage);
    if (readLoss)
        alert.detail += " " + OVLocalized("The file also holds bytes that did not read as text in its encoding: "
                                          "Save Anyway writes the text read in their place too.");
    alert.yesLabel = OVLocalized("Save &Anyway");
    alert.noLabel = OVLocalized("Save in Another &Encoding\u2026");
    return prompt.Run(alert);
}

}  // namespace

namespace {

// A file whose size says 0 may still give bytes (the system's own files in /proc and /sys),
// or fail to read at all: the error number of a first read that fails, 0 when it reads.
int ReadFailureOfSizeZero(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    return error == EAGAIN ? 0 : error;
}

}  // namespace

std::string OVOpenRefusal(const std::string& path)
{
    const ov::CPathReach reach = ov::ReachPath(path.c_str());
    const struct stat& st = reach.info;
    std::string why;
    // A link whose target is gone is there: "No such file" would contradict the listing.
    if (reach.state == ov::EPathReach::DanglingLink)
        why = OVLocalized("It is a symbolic link to something that does not exist.");
    else if (reach.state != ov::EPathReach::There)
        why = std::string(std::strerror(reach.error)) + ".";
    else if (S_ISDIR(st.st_mode))
        why = OVLocalized("It is a folder; only files open as documents.");
    else if (!S_ISREG(st.st_mode))
        why = OVLocalized("It is not a regular file.");
    else if (const int error = st.st_size == 0 ? ReadFailureOfSizeZero(path) : 0; error != 0)
        why = OVLocalizedWith("It could not be read: %s.", ov::SystemErrorText(error));
    else
        return {};
    std::string text = OVLocalized("\u201c%s\u201d cannot be opened.");
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, OVDisplayText(path));
    return text + " " + why;
}

COVDocument::COVDocument() : m_nId(g_nNextId++), m_core(std::make_shared<CDocumentRecord>())
{
}

std::shared_ptr<COVDocument> COVDocument::NewUntitled()
{
    std::shared_ptr<COVDocument> doc = NewUnnumbered();
    doc->TakeUntitledNumber();
    return doc;
}

void COVDocument::TakeUntitledNumber()
{
    if (m_path.empty() && m_nUntitledNumber == 0)
        m_nUntitledNumber = g_nNextUntitled++;
}

std::shared_ptr<COVDocument> COVDocument::NewUnnumbered()
{
    std::shared_ptr<COVDocument> doc(new COVDocument());
    std::weak_ptr<COVDocument> weak = doc;
    doc->m_core->m_observer.SetListener([weak] {
        if (auto self = weak.lock())
            self->CoreTextChanged();
    });
    return doc;
}

std::string COVDocument::DisplayName() const
{
    if (!m_path.empty())
        return OVDisplayName(m_path);
    if (m_grepTitle)
        return OVDisplayText(*m_grepTitle);
    if (m_nUntitledNumber <= 1)
        return OVLocalized("Untitled");
    return OVLocalized("Untitled") + " " + std::to_string(m_nUntitledNumber);
}

std::string COVDocument::MacroTitle() const
{
    return m_grepTitle ? OVDisplayText(*m_grepTitle) : DisplayName();
}

bool COVDocument::IsEdited() const
{
    if (m_bWorking)
        return m_bEditedAtWork;
    return !m_bReading && CoreDocument()->m_bModified != 0;
}

void COVDocument::BeginWork()
{
    m_bEditedAtWork = IsEdited();
    m_pWorkStop = std::make_shared<std::atomic<bool>>(false);
    m_core->m_progress.m_pWorkStop = m_pWorkStop;
    m_bWorking = true;
}

void COVDocument::EndWork()
{
    m_bWorking = false;
    m_core->m_progress.m_pWorkStop.reset();
    CatchUpEditorConfig();
}

namespace {

// Units of the text's head searched for a declared encoding: the bytes the read looks at.
constexpr int64_t DeclarationHeadUnits = 10000;

// Whether the head of the text declares an encoding (a coding line, an XML declaration, an
// HTML head's charset): the next read of the file follows the declaration, so a save in
// another encoding would be read back as the declared one.
bool TextDeclaresEncoding(CBasicDoc& doc)
{
    std::u16string head;
    std::u16string piece;
    for (int64_t line = 0; line < doc.GetLineCount() && int64_t(head.size()) < DeclarationHeadUnits; ++line) {
        piece.resize(size_t(DeclarationHeadUnits - int64_t(head.size())));
        const CLineTextSegment segment = doc.GetLineTextSegment(line, 0, piece.data(), int64_t(piece.size()));
        if (segment.m_nStatus != 0)
            break;
        head.append(piece.data(), size_t(segment.m_cch));
        head += u'\n';
    }
    const std::string bytes = U16ToUtf8(head);
    return ov::FindDeclaredCodePage(bytes.data(), bytes.size()) != 0;
}

// An open or a reload in an encoding the user named (not detection).
bool IsChosenEncoding(uint32_t codePage)
{
    return codePage != OVAutoDetectCodePage && codePage != 0;
}

}  // namespace

bool COVDocument::OwnEncodingWins() const
{
    CBasicDoc& doc = *CoreDocument();
    return m_bEncodingChosen || doc.m_bSignature || OVShowsBytes(doc.m_nCodePage) || TextDeclaresEncoding(doc);
}

uint32_t COVDocument::CodePage() const
{
    return m_bReading ? m_nReadCodePage : CoreDocument()->m_nCodePage;
}

bool COVDocument::Signature() const
{
    return !m_bReading && CoreDocument()->m_bSignature;
}

int64_t COVDocument::LineCount() const
{
    return Reading() ? 0 : CoreDocument()->GetLineCount();
}

bool COVDocument::IsEmptyUntitled() const
{
    // A temporary document and one holding results are kept for whoever made them.
    if (m_nEditTempId != 0 || m_grepTitle)
        return false;
    CBasicDoc* doc = const_cast<CBasicDoc*>(CoreDocument());
    if (!m_path.empty() || Reading() || IsEdited() || doc->GetLineCount() > 1)
        return false;
    // A line that cannot be loaded is not an empty line: such a document is kept.
    std::u16string line;
    return doc->GetLineText(0, line) >= 0 && line.empty();
}

bool COVDocument::ReadModeFor(uint64_t size)
{
    return size >= OVDiskModeBytes();
}

bool COVDocument::FinishRead(int64_t read, const std::string& path, uint32_t codePage, double seconds,
                             std::string& error)
{
    m_bReading = false;
    m_fReadSeconds = seconds;
    // The option changed during the read: the settings read before it are read again (the
    // caller tells the views of the document read).
    if (std::exchange(m_bEditorConfigStale, false))
        ReadEditorConfig();
    if (read < 0) {
        // The core tells why in words as it fails; a failure it did not tell is told here.
        if (m_core->m_prompt.FailuresTold() == m_nFailuresToldAtOpen) {
            error = OVLocalized("\u201c%s\u201d could not be read.");
            if (size_t at = error.find("%s"); at != std::string::npos)
                error.replace(at, 2, OVDisplayText(path));
        }
        m_path.clear();
        m_identity.reset();
        m_bDiskMode = false;
        return false;
    }
    m_bEncodingChosen = IsChosenEncoding(codePage);
    return true;
}

namespace {

// Lines the detection may read on the main thread: the first lines of each mode the mask
// selects, few unless a mode's configuration asks for many.
constexpr int64_t QuickDetectLines = 4096;

bool DetectionIsQuick(const CBasicDoc& doc)
{
    const uint8_t mask = doc.m_pConfig ? doc.m_pConfig->m_CustomizeInfo.m_byteDetectSV : 0;
    for (size_t i = 0; i < std::min<size_t>(g_SVArray.size(), 8); ++i)
        if (const CSV* mode = (mask & (1u << i)) ? GetSVFromMode(uint8_t(i + 1)) : nullptr;
            mode && int64_t(mode->m_byteFirstDetectLine) + mode->m_nMaxDetectLines > QuickDetectLines)
            return false;
    return true;
}

}  // namespace

bool COVDocument::PrepareColumnsStep()
{
    if (Reading() || m_bClosed)
        return false;
    CBasicDoc& doc = *CoreDocument();
    // A file read again keeps the mode it had and is laid out anew in it.
    if (doc.m_nCsvMode != 0)
        return true;
    if (!doc.MayDetectCSV(false))
        return false;
    // A detection that would read many lines is left to the job.
    if (!DetectionIsQuick(doc))
        return true;
    // Lines lying in the mapped file are read only while it is as it was opened: a file
    // changed under the editor is told in words and opens as plain text.
    const CSourceWatch watch(doc);
    ov::HRESULT changed = watch.Check();
    const bool found = !ov::Failed(changed) && doc.DetectCSV(false);
    if (!ov::Failed(changed))
        changed = watch.Check();
    if (ov::Failed(changed)) {
        if (found)
            doc.ChangeCsvMode(0);
        doc.GetPrompt()->ShowErrorCode(changed, 0, 0);
        return false;
    }
    return found;
}

void COVDocument::LayOutColumnsAtOpen(std::function<void(bool ran, uint8_t mode)> done)
{
    BeginWork();
    m_bColumnsJob = true;
    auto mode = std::make_shared<uint8_t>(0);
    std::weak_ptr<COVDocument> weak = shared_from_this();
    m_core->RunCoreWork(
        [mode](CDocumentRecord& record) {
            // The window's progress area shows the layout; its Stop reaches the layout
            // through the document's stop route (StopReading).
            record.m_progress.Begin(0, nullptr, true, false, false);
            *mode = OVDetectCsvModeAtOpen(record.Doc());
            record.m_progress.End();
        },
        [weak, mode, done = std::move(done)](bool ran) {
            const std::shared_ptr<COVDocument> self = weak.lock();
            if (self && self->m_bWorking) {
                self->m_bColumnsJob = false;
                self->EndWork();
                CBasicDoc& core = *self->CoreDocument();
                // A Stop given after the layout ended is spent here, not on the next read,
                // nor on the next pass that reports to the document's progress.
                core.CancelStopReading();
                self->m_core->m_progress.m_bCancel = false;
                if (!ran) {
                    *mode = 0;
                    if (core.m_nCsvMode != 0 && core.m_anSepPos.empty())
                        core.ChangeCsvMode(0);
                }
                // The mode found gives its headings and cell mode.
                if (*mode != 0)
                    OVTakeCsvModeDefaults(core, OVOptionBool("AutoCsvCell"));
            }
            if (done)
                done(self && ran, self && ran ? *mode : 0);
        });
}

void COVDocument::TakeConfigurationOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::u16string name = OVConfigurationForFile(Utf8ToU16(slash == std::string::npos ? path : path.substr(slash + 1)));
    bool ownColours = false;
    std::shared_ptr<CConfigCore> config = OVLoadDocumentConfiguration(name, ownColours);
    m_core->InstallConfiguration(std::move(config), ownColours);
}

bool COVDocument::SetConfiguration(std::u16string_view name)
{
    if (m_bReading || !m_core->CanSwitchConfiguration())
        return false;
    bool ownColours = false;
    std::shared_ptr<CConfigCore> config = OVLoadDocumentConfiguration(name, ownColours);
    m_core->InstallConfiguration(std::move(config), ownColours);
    CoreTextChanged();
    return true;
}

namespace {

// The settings of the `.editorconfig` files for path (none for an empty one), or with the
// option off (use false) only their list of files emptied. On the thread holding the core.
void ReadEditorConfigOf(CEditConfig& settings, bool use, const std::string& path)
{
    if (!use) {
        settings.m_aFiles.clear();
        return;
    }
    if (path.empty())
        settings.ClearSettings();
    else
        settings.Read(ov::posix::PathFromUtf8(path).c_str());
}

}  // namespace

COVSaveEncoding COVDocument::ProposedEncodingFor(const std::string& path) const
{
    const COVSaveEncoding own {CodePage(), Signature()};
    if (m_bReading || path.empty() || !g_bUseEditorconfig)
        return own;
    std::optional<COVSaveEncoding> asked;
    if (path == m_path) {
        asked = OVEditorConfigEncoding(CoreDocument()->m_EditConfig, true);
    } else {
        CEditConfig settings;
        ReadEditorConfigOf(settings, true, path);
        asked = OVEditorConfigEncoding(settings, true);
    }
    return asked && !OwnEncodingWins() ? *asked : own;
}

void COVDocument::ReadEditorConfig()
{
    ReadEditorConfigOf(CoreDocument()->m_EditConfig, g_bUseEditorconfig, m_path);
}

void COVDocument::EditorConfigChanged()
{
    m_bEditorConfigStale = true;
    CatchUpEditorConfig();
}

void COVDocument::CatchUpEditorConfig()
{
    if (Reading() || m_bClosed || !std::exchange(m_bEditorConfigStale, false))
        return;
    ReadEditorConfig();
    CoreTextChanged();
}

bool COVDocument::Open(const std::string& path, uint32_t codePage, std::string& error)
{
    // The core may ask a question in a nested main loop: this document and its core live
    // until the call returns, whatever closes meanwhile.
    const std::shared_ptr<COVDocument> self = shared_from_this();
    const std::shared_ptr<CDocumentRecord> core = m_core;
    error = OVOpenRefusal(path);
    if (!error.empty())
        return false;
    m_nFailuresToldAtOpen = m_core->m_prompt.FailuresTold();
    if (m_path.empty())  // a reload keeps the configuration the document has
        TakeConfigurationOf(path);
    m_path = path;
    ReadEditorConfig();
    // One read gives the file's identity and the size the read mode is chosen by.
    m_identity = OVFileIdentityOf(path);
    m_nBytesTotal = m_identity ? m_identity->size : 0;
    m_bDiskMode = ReadModeFor(m_nBytesTotal);
    const double begin = Now();
    const int64_t read =
        CoreDocument()->OpenFile(ov::posix::PathFromUtf8(path).c_str(), codePage, m_bDiskMode ? 1 : 2, 0, ~uint64_t(0));
    const double seconds = Now() - begin;
    return FinishRead(read, path, codePage, seconds, error);
}

void COVDocument::OpenInBackground(const std::string& path, uint32_t codePage,
                                   std::function<void(bool, const std::string&)> done)
{
    if (std::string refusal = OVOpenRefusal(path); !refusal.empty()) {
        done(false, refusal);
        return;
    }
    m_nFailuresToldAtOpen = m_core->m_prompt.FailuresTold();
    if (m_path.empty())  // a reload keeps the configuration the document has
        TakeConfigurationOf(path);
    m_path = path;
    // One read gives the file's identity and the size the read mode is chosen by.
    m_identity = OVFileIdentityOf(path);
    m_nBytesTotal = m_identity ? m_identity->size : 0;
    m_bDiskMode = ReadModeFor(m_nBytesTotal);
    m_bReading = true;
    m_bEditorConfigStale = false;
    m_nReadCodePage = codePage;
    // The worker holds the bundle and this document only weakly: a document closed while
    // reading is gone when the read ends, its core is released by the last holder.
    std::weak_ptr<COVDocument> weak = shared_from_this();
    // The worker reads the .editorconfig files too (they may lie on a slow mount); a change of
    // the option meanwhile is caught up in FinishRead.
    OVCrashThread([core = m_core, weak, path, codePage, diskMode = m_bDiskMode, use = g_bUseEditorconfig,
                   done = std::move(done)] {
        ReadEditorConfigOf(core->Doc().m_EditConfig, use, path);
        const double begin = Now();
        const int64_t read =
            core->Doc().OpenFile(ov::posix::PathFromUtf8(path).c_str(), codePage, diskMode ? 1 : 2, 0, ~uint64_t(0));
        const double seconds = Now() - begin;
        OVPostToMain([core, weak, read, path, codePage, seconds, done] {
            auto self = weak.lock();
            if (!self || self->m_bClosed)
                return;
            std::string error;
            const bool ok = self->FinishRead(read, path, codePage, seconds, error);
            done(ok, error);
        });
    }).detach();
}

void COVDocument::StopReading()
{
    if (m_bReading)
        CoreDocument()->RequestStopReading();
    if (m_bWorking && m_pWorkStop)
        m_pWorkStop->store(true);
    // The open's layout listens to the document's stop route.
    if (m_bColumnsJob)
        CoreDocument()->RequestStopReading();
}

bool COVDocument::ReadProgress(uint64_t& read, uint64_t& total) const
{
    return CoreDocument()->GetReadProgress(read, total);
}

bool COVDocument::Save(std::string& error)
{
    if (Reading()) {
        error = OVLocalized(m_bReading         ? "The document is being read."
                            : m_bAskingToSave ? "The document waits for the answer to a question about its save."
                                              : "The document is busy with a long operation.");
        return false;
    }
    if (m_path.empty()) {
        error = OVLocalized("An untitled document needs a file name first.");
        return false;
    }
    return SaveAs(m_path, OVProposedEncoding, false, m_nSaveNewline, error);
}

bool COVDocument::SaveAs(const std::string& path, uint32_t codePage, bool signature, uint8_t newline,
                         std::string& error)
{
    const std::shared_ptr<COVDocument> self = shared_from_this();  // as in Open
    const std::shared_ptr<CDocumentRecord> core = m_core;
    if (Reading()) {
        error = OVLocalized(m_bReading         ? "The document is being read."
                            : m_bAskingToSave ? "The document waits for the answer to a question about its save."
                                              : "The document is busy with a long operation.");
        return false;
    }
    CBasicDoc* doc = CoreDocument();
    const COVSaveEncoding proposed = ProposedEncodingFor(path);
    const bool asProposed = codePage == OVProposedEncoding;
    if (asProposed) {
        codePage = proposed.codePage;
        signature = proposed.signature;
    }
    CRefuseLossScope refuseLoss(*doc);
    const std::u16string target = ov::posix::PathFromUtf8(path);
    int64_t saved = doc->SaveFile(target.c_str(), codePage, signature, newline, false);
    while (saved < 0 && doc->m_hrSave == StatusSaveWouldLoseText && refuseLoss.MayAsk()) {
        // Nothing was written yet: the user decides. Meanwhile the document counts as busy
        // (agents and the terminal are refused in words); an answer counts only for the
        // document asked about, still open and unchanged, else the save counts and asks again.
        const CSaveAskedState asked = SaveAskedStateOf(*doc);
        const bool readLoss = doc->WouldChangeReadBytes(target.c_str());
        int answer = 2;
        {
            m_bAskingToSave = true;
            struct CEnd {
                bool& asking;
                ~CEnd() { asking = false; }
            } end {m_bAskingToSave};
            answer = AskSaveLosingText(core->m_prompt, *doc, path, codePage, readLoss);
        }
        CatchUpEditorConfig();
        if (Closed() || Reading()) {
            error = OVLocalized("The document was closed or became busy before the save: nothing was written.");
            return false;
        }
        if (answer != 6) {
            doc->m_hrSave = answer == 7 ? StatusSaveInOtherEncoding : ov::E_ABORT;
            break;
        }
        if (SaveAskedStateOf(*doc) == asked)
            refuseLoss.Allow(readLoss);
        // Changed under the question: counted again, and asked again when it still loses text.
        saved = doc->SaveFile(target.c_str(), codePage, signature, newline, false);
    }
    if (saved < 0) {
        error = SaveError(*doc, path, codePage);
        return false;
    }
    doc->m_nCodePage = codePage;
    doc->m_bSignature = signature && OVIsUnicodePage(codePage);
    if (!asProposed && codePage != proposed.codePage)
        m_bEncodingChosen = true;
    if (path != m_path) {
        m_path = path;
        m_nUntitledNumber = 0;
        ReadEditorConfig();
    }
    m_identity = OVFileIdentityOf(path);
    if (m_identity)
        m_nBytesTotal = m_identity->size;
    // A document whose lines stay in their file takes the file written as what it was saved
    // as, history and marks included (Undo and Redo are measured against that file).
    doc->TakeSavedFileAsItsState();
    doc->SetModifiedFlag(false);
    CoreTextChanged();
    return true;
}

bool COVDocument::SaveCopy(const std::string& path, uint32_t codePage, bool signature, uint8_t newline,
                           std::string& error)
{
    if (Reading()) {
        error = OVLocalized(m_bReading         ? "The document is being read."
                            : m_bAskingToSave ? "The document waits for the answer to a question about its save."
                                              : "The document is busy with a long operation.");
        return false;
    }
    if (path.empty() || path[0] != '/') {
        error = OVLocalized("A copy needs a local file path.");
        return false;
    }
    // The copy may not land on the file the document reads its lines from, under any name.
    // The kept identity refuses whatever may be that file (without birth times a new file on
    // the inode its deleted file freed is refused too: a refusal loses nothing, a copy over the
    // file read in place would).
    const std::optional<COVFileIdentity> target = OVFileIdentityOf(path);
    const std::optional<COVFileIdentity> own = m_path.empty() ? std::nullopt : OVFileIdentityOf(m_path);
    if (target && ((own && OVMayBeSameFile(*target, *own)) ||
                   (m_identity && OVMayBeSameFile(*target, *m_identity)))) {
        error = OVLocalized("A copy cannot replace the document's own file.");
        return false;
    }
    CBasicDoc* doc = CoreDocument();
    if (doc->SaveFile(ov::posix::PathFromUtf8(path).c_str(), codePage, signature, newline, true) < 0) {
        error = SaveError(*doc, path, codePage);
        return false;
    }
    return true;
}

void COVDocument::Untitle()
{
    if (m_path.empty())
        return;
    const std::string old = m_path;
    m_path.clear();
    m_identity.reset();
    m_nUntitledNumber = g_nNextUntitled++;
    CoreDocument()->m_nCodePage = CoreDocument()->GetNewCodePage();
    CoreDocument()->m_bSignature = false;
    m_bEncodingChosen = false;
    CoreDocument()->SetModifiedFlag(true);
    ::unlink(old.c_str());
    CoreTextChanged();
}

namespace {

std::vector<std::function<void(COVDocument&)>>& ChangeListeners()
{
    // Never destroyed: a document closed while the process ends still tells them.
    static auto* listeners = new std::vector<std::function<void(COVDocument&)>>;
    return *listeners;
}

/// Tells the listeners there when the change came, each from its own copy: one that adds a
/// listener while told (the list may move) is safe, and the one added is told from the next
/// change.
void TellChangeListeners(COVDocument& document)
{
    std::vector<std::function<void(COVDocument&)>>& listeners = ChangeListeners();
    const size_t count = listeners.size();
    for (size_t i = 0; i < count; ++i) {
        const std::function<void(COVDocument&)> listener = listeners[i];
        listener(document);
    }
}

}  // namespace

void OVAddDocumentChangeListener(std::function<void(COVDocument&)> listener)
{
    ChangeListeners().push_back(std::move(listener));
}

void COVDocument::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    m_nEditTempId = 0;
    m_onTextChanged = nullptr;
    m_core->MarkClosed();
    TellChangeListeners(*this);
}

void COVDocument::CoreTextChanged()
{
    if (m_onTextChanged)
        m_onTextChanged();
    TellChangeListeners(*this);
}
