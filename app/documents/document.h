#pragma once
// COVDocument: one open document without its window: its core bundle, file, encoding and
// read state; opening (at once, or on a worker with progress), saving through the core's
// atomic save, copies, untitling and closing. Main thread only, except where noted.

#include "app/documents/document_record.h"
#include "app/documents/encodings.h"
#include "app/documents/file_identity.h"
#include "app/shell/options.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// Why path cannot be opened as a document, in words with the path (a folder, a missing
/// file, another system error); empty for a regular file.
std::string OVOpenRefusal(const std::string& path);

class COVDocument : public std::enable_shared_from_this<COVDocument> {
public:
    /// A new untitled document with one empty line.
    static std::shared_ptr<COVDocument> NewUntitled();
    /// The same without its "Untitled N" number yet (a document made for a result that may
    /// never be shown): TakeUntitledNumber gives it one when it is shown, so a document
    /// let go unshown uses up no number.
    static std::shared_ptr<COVDocument> NewUnnumbered();
    /// Gives an untitled document without a number the next one; anything else is left.
    void TakeUntitledNumber();

    uint64_t Id() const { return m_nId; }
    const std::shared_ptr<CDocumentRecord>& CoreOwner() const { return m_core; }
    CBasicDoc* CoreDocument() const { return &m_core->Doc(); }
    const std::string& ConfigurationName() const { return m_core->ConfigurationName(); }
    /// Whether the configuration's file has colours of its own (without: they follow the
    /// appearance).
    bool OwnColours() const { return m_core->OwnColours(); }
    /// Switches to the named configuration, loaded again from its file (`setConfigurationName:`).
    /// False, changing nothing, while the document reads or work runs on it: the caller tries
    /// again once that ended.
    bool SetConfiguration(std::u16string_view name);

    /// The file's path; empty for an untitled document.
    const std::string& Path() const { return m_path; }
    std::optional<COVFileIdentity> Identity() const { return m_identity; }
    /// The file's name as the user sees it (always UTF-8: bytes that are not become U+FFFD, see
    /// OVDisplayText); without a file the grep title, else "Untitled" / "Untitled N". Never for
    /// opening or comparing files: Path() keeps the bytes.
    std::string DisplayName() const;
    /// The name of a document holding results rather than a file's text (find-in-files
    /// results, AI answers: `grepTitle`); none for any other document.
    const std::optional<std::string>& GrepTitle() const { return m_grepTitle; }
    /// Sets the grep title; an empty one is none (no empty name, no file taken for results).
    void SetGrepTitle(std::optional<std::string> title)
    {
        m_grepTitle = title && !title->empty() ? std::move(title) : std::nullopt;
    }
    /// The title scripts see (`macroTitle`): the grep title, else the file name, else the
    /// display name.
    std::string MacroTitle() const;
    /// Unsaved changes; never while reading (the read replaces the text).
    bool IsEdited() const;
    /// Whether the core belongs to a worker: a read, or long work begun by BeginWork; or a
    /// save waits for the user's answer to its question. Nothing reads or edits it on the main
    /// loop meanwhile.
    bool Reading() const { return m_bReading || m_bWorking || m_bAskingToSave; }
    /// Long work on the core's work queue begins and ends (the window's busy page): Reading is
    /// true meanwhile, IsEdited tells what it told at the begin, StopReading asks the work to
    /// stop (WorkStopped, readable on any thread).
    void BeginWork();
    void EndWork();
    bool Working() const { return m_bWorking; }
    bool WorkStopped() const { return m_pWorkStop && m_pWorkStop->load(); }
    const std::shared_ptr<std::atomic<bool>>& WorkStop() const { return m_pWorkStop; }
    bool DiskMode() const { return m_bDiskMode; }
    bool PortionOpened() const { return false; }
    /// The document's own encoding and byte-order mark: what its file holds (while reading:
    /// the code page asked for and none; the core's fields belong to the reader until it
    /// ends).
    uint32_t CodePage() const;
    bool Signature() const;
    /// The encoding a save to path writes when none is chosen: the `.editorconfig` charset
    /// of path's folder and its mark (OVEditorConfigEncoding) where one applies and the
    /// file's own encoding does not win, else CodePage() and Signature().
    COVSaveEncoding ProposedEncodingFor(const std::string& path) const;
    /// What Save writes: the encoding proposed for the document's own file.
    COVSaveEncoding SaveEncoding() const { return ProposedEncodingFor(m_path); }
    /// Whether the file's own encoding wins over an `.editorconfig` charset: the file began
    /// with a byte-order mark, the user chose the encoding (an open or a reload in an
    /// encoding that read, a Save As in another encoding than the one proposed), the
    /// document shows bytes (Binary, hexadecimal), or the head of its text declares an
    /// encoding (a coding line, an XML declaration, an HTML head's charset) that the next
    /// read follows.
    bool OwnEncodingWins() const;
    /// 0 keep, 1 CR LF, 2 CR, 3 LF.
    uint8_t SaveNewline() const { return m_nSaveNewline; }
    /// Lines of the document; 0 while reading.
    int64_t LineCount() const;
    uint64_t BytesTotal() const { return m_nBytesTotal; }
    uint64_t BytesFrom() const { return 0; }
    uint64_t BytesTo() const { return m_nBytesTotal; }
    double ReadSeconds() const { return m_fReadSeconds; }
    /// An untitled document without text and without changes, neither temporary nor holding
    /// results (a grep title): the one an opened file takes the place of.
    bool IsEmptyUntitled() const;

    /// Reads path into the document on the calling thread (codePage 2031081: detect), in the
    /// configuration its file name is associated with (OVConfigurationForFile), which is
    /// installed before the read (the read uses its detection settings); a read again of the
    /// document's own file keeps the configuration it has.
    bool Open(const std::string& path, uint32_t codePage, std::string& error);
    /// Rereads the `.editorconfig` settings that apply to the document's file when the
    /// option "Use .editorconfig" is on (an untitled document has none); with the option
    /// off only their list of files is emptied. Open and Save As call it. Main thread.
    void ReadEditorConfig();
    /// The option "Use .editorconfig" changed: rereads the settings and tells the views, or,
    /// while a worker holds the core (Reading), once the read, the work or the save's
    /// question has ended. Main thread.
    void EditorConfigChanged();
    /// Starts the read on a worker, which reads the `.editorconfig` settings first;
    /// done(ok, error) runs on the main loop. Editing and saving are refused until then.
    void OpenInBackground(const std::string& path, uint32_t codePage,
                          std::function<void(bool ok, const std::string& error)> done);
    /// The column step of an open, once its read succeeded: whether the job has anything
    /// to do. A document with a mode (a file read again) is laid out anew in it. Otherwise,
    /// when the configuration's detection mask may fit a mode, the detection is tried at
    /// once on the first lines under the file watch and sets the mode it finds (a file that
    /// fits none is shown without the job; a file changed under the editor is told in words
    /// and opens as plain text); a detection reading many lines is left to the job.
    bool PrepareColumnsStep();
    /// Runs that step as one job on the document's work queue (the document busy
    /// meanwhile, as BeginWork makes it; StopReading stops the layout): the detection and
    /// the layout of OVDetectCsvModeAtOpen, then on the main loop the mode's headings and,
    /// under "AutoCsvCell", cell mode; the document stays unedited and a Stop is spent.
    /// done(ran, mode found: 0 for none or a stop) on the main loop, also when the document
    /// went meanwhile (ran false then, as when the job did not run).
    void LayOutColumnsAtOpen(std::function<void(bool ran, uint8_t mode)> done);
    /// Asks a running read to stop; the lines read so far stay. Never waits.
    void StopReading();
    /// Bytes read and the total of a running read; false when none runs. Any thread.
    bool ReadProgress(uint64_t& read, uint64_t& total) const;

    /// Saves to the document's file in SaveEncoding(); false with error when untitled,
    /// reading, or when the save fails (the file and the document stay as they were).
    bool Save(std::string& error);
    /// Saves to path, which becomes the document's file. codePage OVProposedEncoding: the
    /// encoding proposed for path (ProposedEncodingFor; signature is not read then). Another encoding than the one proposed is the user's
    /// choice from then on (OwnEncodingWins).
    bool SaveAs(const std::string& path, uint32_t codePage, bool signature, uint8_t newline, std::string& error);
    /// Writes a copy to path, the document unchanged; refused while reading and for the
    /// document's own file under any name (links and other spellings included).
    bool SaveCopy(const std::string& path, uint32_t codePage, bool signature, uint8_t newline, std::string& error);
    /// Forgets the file (the document becomes untitled in the encoding for new files) and
    /// deletes the file it was read from.
    void Untitle();
    /// Marks the document closed: queued work is skipped and a running read stops. The
    /// core bundle lives on while work or the read holds it.
    void Close();
    bool Closed() const { return m_bClosed; }

    /// The temporary identifier of a document made for agents (named "tempdoc://N"); 0 none,
    /// and 0 again once the document closed (the identifier is free for another).
    uint32_t EditTempId() const { return m_nEditTempId; }
    void SetEditTempId(uint32_t id) { m_nEditTempId = id; }

    /// The text changed (the observer, the pane): runs the listeners (the document's own,
    /// then those of every document).
    void CoreTextChanged();
    /// Listeners of text and state changes (`OVDocumentTextChangedNotification`).
    std::function<void()> m_onTextChanged;

private:
    COVDocument();
    // Rereads the settings and tells the views when the option changed while a worker held
    // the core and the core is free again.
    void CatchUpEditorConfig();
    bool FinishRead(int64_t read, const std::string& path, uint32_t codePage, double seconds, std::string& error);
    void TakeConfigurationOf(const std::string& path);
    static bool ReadModeFor(uint64_t size);

    uint64_t m_nId = 0;
    std::shared_ptr<CDocumentRecord> m_core;
    std::string m_path;
    std::optional<COVFileIdentity> m_identity;
    std::optional<std::string> m_grepTitle;
    int m_nUntitledNumber = 0;
    uint64_t m_nBytesTotal = 0;
    double m_fReadSeconds = 0;
    int m_nFailuresToldAtOpen = 0;  // the prompt's count of failures told when the read began
    uint8_t m_nSaveNewline = 0;
    uint32_t m_nReadCodePage = 0;
    bool m_bEncodingChosen = false;  // opened, reloaded or saved in an encoding the user chose
    uint32_t m_nEditTempId = 0;
    bool m_bReading = false;
    bool m_bWorking = false;
    /// A save's question is up (SaveAs): requests that would change or save it are refused.
    bool m_bAskingToSave = false;
    bool m_bEditedAtWork = false;
    bool m_bColumnsJob = false;  // the work running is the open's column step
    bool m_bEditorConfigStale = false;  // the option changed while a worker held the core
    std::shared_ptr<std::atomic<bool>> m_pWorkStop;
    bool m_bDiskMode = false;
    bool m_bClosed = false;
};

/// Adds a listener told, after the document's own, of each text or state change of any
/// document and of its closing (the document already marked closed), with the document.
/// Main thread; listeners stay for the process and must not throw. A listener may add one
/// while told: the one added is told from the next change.
void OVAddDocumentChangeListener(std::function<void(COVDocument&)> listener);
