// The save driver of the document object: checks, the safe replacement of the target, the
// signature, the writer family for how the lines hold their text, the write-back of a
// portion into its larger file, and the adoption of the saved file. Nothing in the document
// changes before the new file is in place; a failure leaves the target and the document as
// they were.

#include "core/document/basic_doc.h"
#include "core/document/save/memory_writer.h"
#include "core/document/save/save_driver.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/source_watch.h"
#include "core/document/save/save_writers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/document/read/my_file.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/platform/write_calls.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using PFN_SAVE_DISPATCH = SaveDispatchFn*;

// The pieces a file range is copied in, as a copy-over copies.
constexpr uint64_t CopyPieceBytes = ov::CSafeReplace::CopyPieceBytes;

bool HasSignature(uint32_t codePage)
{
    return codePage == 65001 || codePage == 65537 || codePage == 65538;
}

bool WriteSignature(CMyFileWrite& writer, uint32_t codePage)
{
    switch (codePage) {
    case 65001: return writer.Write("\xEF\xBB\xBF", 3);
    case 65537: return writer.Write("\xFF\xFE", 2);
    case 65538: return writer.Write("\xFE\xFF", 2);
    default: return true;
    }
}

// Two paths name one file: the same device and serial number when both exist, else the
// same spelling (two empty paths count as equal).
bool SamePath(const char16_t* a, const std::u16string& b)
{
    const std::u16string first = a ? a : u"";
    if (first == b)
        return true;
    return !first.empty() && !b.empty() && ov::IsSameFile(first.c_str(), b.c_str());
}

// The dispatcher of the table: all-in-memory documents by the memory writer, file-backed
// ones by target code page and conversion record.
PFN_SAVE_DISPATCH ChooseDispatcher(bool fileBacked, uint32_t codePage, const IMLangConvertCharset* conv)
{
    if (!fileBacked)
        return OnSaveDocument_Memory;
    if ((codePage == 65537 || codePage == 65538) && !conv)
        return OnSaveDocument_Wide;
    if (codePage == 65540 && !conv)
        return OnSaveDocument_Hex;
    return conv ? OnSaveDocument_Charset : OnSaveDocument_CodePage;
}

// Clears the saving flag when the save ends, however it ends.
struct CSavingFlag {
    explicit CSavingFlag(std::atomic<bool>& flag) : m_flag(flag) { m_bTaken = !flag.exchange(true); }
    ~CSavingFlag()
    {
        if (m_bTaken)
            m_flag.store(false);
    }
    std::atomic<bool>& m_flag;
    bool m_bTaken = false;
};

// The copies of a copy-over (the target's old bytes kept apart, the new ones over it) are
// counted on progress, one item a piece of both, so the progress window shows a long one
// and its Cancel stops it, the target as it was. A copy that cannot be stopped (a target
// that may be written but not read, whose old bytes are not kept) turns the Cancel off. A
// rename has no copies.
void FollowCopies(ov::CSafeReplace& replace, CDocProgress& progress)
{
    if (replace.Form() != ov::CSafeReplace::EForm::CopyOver)
        return;
    progress.Start(1, 0, 0, false);
    auto counter = std::make_shared<ov::CProgressCounter>(progress);
    replace.SetCopyProgress([&progress, counter, cancelOff = false](uint64_t done, uint64_t total,
                                                                    bool mayStop) mutable {
        if (!mayStop && !std::exchange(cancelOff, true))
            progress.EnableCancel(false, true);
        progress.m_nTotal = int64_t(total);
        return counter->Step(int64_t(done), int64_t(total));
    });
}

}  // namespace

ov::HRESULT CopyFileRange(const char16_t* source, const char16_t* destination, uint64_t from, uint64_t to,
                          bool append)
{
    const ov::CWriteFileCalls& calls = ov::WriteFileCalls();
    ov::FileHandle in = ov::OpenFileRead(source);
    if (in == ov::InvalidFileHandle())
        return ov::LastErrorFailure();
    const int out = calls.pfnOpen(ov::posix::PathToUtf8(destination).c_str(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
    if (out < 0) {
        const ov::HRESULT status = ov::LastErrorFailure();
        ov::CloseFile(in);
        return status;
    }
    ov::HRESULT status = ov::S_OK;
    uint64_t at = append ? uint64_t(std::max<off_t>(::lseek(out, 0, SEEK_END), 0)) : 0;
    std::unique_ptr<char[]> piece(from < to ? new (std::nothrow) char[CopyPieceBytes] : nullptr);
    if (from < to && !piece)
        status = ov::E_OUTOFMEMORY;
    for (uint64_t pos = from; status == ov::S_OK && pos < to;) {
        const uint32_t want = uint32_t(std::min(to - pos, CopyPieceBytes));
        uint32_t got = 0;
        if (!ov::ReadFileAtPos(in, pos, piece.get(), want, got) || got != want) {
            status = got != want ? ov::E_FAIL : ov::LastErrorFailure();
            break;
        }
        for (uint32_t done = 0; done < got;) {
            const ssize_t put = calls.pfnPwrite(out, piece.get() + done, got - done, off_t(at + done));
            if (put <= 0) {
                status = put < 0 ? ov::LastErrorFailure() : ov::E_FAIL;
                break;
            }
            done += uint32_t(put);
        }
        pos += got;
        at += got;
    }
    ov::CloseFile(in);
    if (calls.pfnClose(out) != 0 && status == ov::S_OK)
        status = ov::LastErrorFailure();
    return status;
}

namespace {

/// The status of a write that stopped without a failure of the writer itself: a line could
/// not be read, told by the cause its read noted on this thread (memory, the temporary
/// line file), else 0x80004005.
ov::HRESULT StoppedWriteStatus()
{
    const ov::HRESULT noted = TakeLineReadFailure();
    return noted < 0 ? noted : ov::E_FAIL;
}

/// The status of a write that failed (writerStatus: the writer's own, 0 when it had none).
/// A source read in place that changed on disk is the cause whatever the write met on the
/// way (a run that could not be read, a write from a cut view), so its status comes first.
ov::HRESULT FailedWriteStatus(const CSourceWatch* watch, ov::HRESULT writerStatus)
{
    if (watch && watch->Check() < 0) {
        TakeLineReadFailure();
        return StatusSaveSourceChanged;
    }
    return writerStatus != 0 ? writerStatus : StoppedWriteStatus();
}

/// Whether the source of a document whose lines lie in files changed while a write read
/// them: the open file was cut, grown or rewritten (the watch), or another file was put at
/// its path (as the check before the write refuses). Asked once the written bytes are all
/// in the temporary file, so that a change after it cannot reach them.
bool SourceChangedDuringWrite(const CBasicDoc& doc, const CSourceWatch& watch)
{
    return watch.Check() < 0 || (doc.ReadsLinesInPlace() && !doc.m_File.StillMatches(doc.m_strPath.c_str()));
}

// The refusal every save and every write of lines shares (no path, a read running, a code
// page never written, an unknown newline mode) as the status the save sets, or S_OK.
ov::HRESULT RefusalOfAnySave(const CBasicDoc& doc, const char16_t* path, uint32_t codePage, uint8_t newlineMode)
{
    if (!path || !*path)
        return ov::E_INVALIDARG;
    if (doc.IsReading())
        return StatusSaveWhileReading;
    // A page that cannot be written refuses at once, unless every line may still be copied
    // from a source in that same page as it lies (a document read in place saved in its own
    // page): then only a line that must be encoded refuses, through its encoder. 50225 is
    // never written.
    const bool mayCopyLines = (doc.ReadsLinesInPlace() || doc.UsesTempFile()) &&
                              (doc.m_nFileCodePage ? doc.m_nFileCodePage : doc.m_nCodePage) == codePage;
    if (codePage == 50225 || (!IsWritableCodePage(codePage) && !mayCopyLines))
        return StatusSaveCodePageNotWritable;
    if (newlineMode > 3)
        return StatusSaveUnknownLineEnds;
    return ov::S_OK;
}

}  // namespace

int64_t CBasicDoc::SaveFile(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode, bool copy)
{
    return SaveFileSub(path, codePage, signature, newlineMode, copy, false);
}

bool CBasicDoc::WouldChangeReadBytes(const char16_t* path) const
{
    return !ReadsLinesInPlace() && !UsesTempFile() && SamePath(path, m_strPath) &&
           (m_bTextNotFileBytes || m_bInvalidFound);
}

void CBasicDoc::TakeSavedFileAsItsState()
{
    if (IsReading() || (!ReadsLinesInPlace() && !UsesTempFile()))
        return;
    // A typed run still open ends here, as an adopting save ends it.
    GetMacroRecorder()->FinishInsert(true);
    SetHistoryFlagModified();
    SetModifiedFlag(false);
}

int64_t CBasicDoc::SavePortionAs(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode)
{
    return SaveFileSub(path, codePage, signature, newlineMode, false, true);
}

int64_t CBasicDoc::SaveFileSub(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode,
                               bool copy, bool portionOnly)
{
    m_strSaveKeptPath.clear();  // a path kept by an earlier save is none of this one's
    if (const ov::HRESULT refusal = RefusalOfAnySave(*this, path, codePage, newlineMode); refusal != ov::S_OK) {
        m_hrSave = refusal;
        return -1;
    }
    CSavingFlag saving(m_bSaving);
    if (!saving.m_bTaken) {
        m_hrSave = StatusSaveAlreadyRunning;
        return -1;
    }
    m_hrSave = ov::E_FAIL;
    TakeLineReadFailure();  // a cause noted before this save is none of its own

    const bool portion = !copy && !portionOnly && !m_strPath.empty() && (m_nReadStart != 0 || m_nReadEnd != -1);
    if (!copy && !m_strOpenFilter.empty() && std::u16string(path) == m_strPath) {
        m_hrSave = StatusSaveOverFilteredFile;
        return -1;
    }
    uint64_t fileSize = 0;
    if (portion) {
        if (const ov::HRESULT stat = ov::GetFileStat(m_strPath.c_str(), &fileSize, nullptr); ov::Failed(stat)) {
            m_hrSave = stat;
            return -1;
        }
        if (fileSize < uint64_t(m_nReadStart) || fileSize < uint64_t(std::max<int64_t>(m_nReadEnd, 0))) {
            m_hrSave = StatusSavePortionFileShrank;
            return -1;
        }
        if (m_nReadStart != 0)
            signature = false;
    }
    const bool withSignature = signature && HasSignature(codePage);

    const bool fileBacked = ReadsLinesInPlace() || UsesTempFile();
    const bool overOwnFile = SamePath(path, m_strPath);
    if (fileBacked) {
        // Nothing locks the source against other programs: a source changed since the
        // open would put foreign bytes into the output. Told first, over the document's own
        // file too: lines that lay in it may be lost, which no other name can mend.
        if (ReadsLinesInPlace() && !m_File.StillMatches(m_strPath.c_str())) {
            m_hrSave = StatusSaveSourceChanged;
            return -1;
        }
        if (overOwnFile) {
            m_hrSave = StatusSaveOverReadFile;
            return -1;
        }
        if (newlineMode != 0 && (copy || portion)) {
            m_hrSave = StatusSaveLineEndsOfFileBacked;
            return -1;
        }
    }
    IMLangConvertCharset record;
    IMLangConvertCharset* conv = nullptr;
    const CCustomizeInfo* options = m_pConfig ? &m_pConfig->m_CustomizeInfo : nullptr;
    if (codePage >= 5 && codePage <= 64999 && options && (options->m_bSaveAsEntity || options->m_bSaveAsNameEntity)) {
        InitConvertCharset(record, codePage, options->m_bSaveAsNameEntity);
        conv = &record;
    }
    const int64_t scratch = int64_t(std::max<int64_t>(m_nLongestLine, int64_t(m_nWrapWidth))) + 128;
    const uint32_t fileCodePage = m_nFileCodePage ? m_nFileCodePage : m_nCodePage;
    const CNewlineTable& table = NewlineTableOf(codePage);
    // The encoders' one pass over every line into the writer (adopting: the lines take the
    // written file as their source).
    auto encode = [&](CMyFileWrite& writer, bool adopting) {
        CSaveBuf buf;
        bool ok = buf.GetBufNoThrow(scratch);
        if (ok && withSignature)
            ok = WriteSignature(writer, codePage);
        if (ok) {
            CDocProgress* progress = GetProgress()->Start(100000, GetLineCount(), 0, false);
            uint32_t target = codePage;
            ok = ChooseDispatcher(fileBacked, codePage, conv)(this, 0, GetLineCount(), fileCodePage == codePage,
                                                              newlineMode, false, buf, writer, target, conv,
                                                              table.m_apBytes, table.m_anLen, progress,
                                                              ov::IsAsciiSafeCP(codePage), adopting);
        }
        return ok;
    };
    // A save that refuses to lose text counts what the target cannot hold in a pass that
    // writes nothing, before any question and before anything is released or written. The
    // Unicode pages have no such pass (UTF-16 holds every unit; UTF-8 loses only a lone
    // surrogate, which is rare): the write itself counts, and a loss found there is refused
    // after the temporary file was written and the document's own file released, with the
    // target untouched.
    if (m_bSaveRefusesLoss && !HasSignature(codePage)) {
        CMyFileWrite counter;
        if (const ov::HRESULT hr = counter.OpenCounting(); ov::Failed(hr)) {
            m_hrSave = hr;
            return -1;
        }
        // A source cut or replaced during the count is told as such.
        const CSourceWatch countWatch(*this);
        const bool ok = encode(counter, false);
        const ov::HRESULT countStatus = counter.m_hr;
        const uint64_t lossy = counter.m_nLossyChars;
        const int64_t yLossy = counter.m_yFirstLossy, xLossy = counter.m_xFirstLossy;
        if (counter.Close() < 0 || !ok || countStatus != 0) {
            m_hrSave = FailedWriteStatus(fileBacked ? &countWatch : nullptr, countStatus);
            return -1;
        }
        if (lossy != 0) {
            m_hrSave = StatusSaveWouldLoseText;
            m_nSaveLossyChars = lossy;
            m_ySaveLossy = yLossy;
            m_xSaveLossy = xLossy;
            return -1;
        }
    }
    if (!fileBacked && overOwnFile && !m_bSaveReadLossAgreed && (m_bTextNotFileBytes || m_bInvalidFound)) {
        // Yes No Cancel as a warning; anything but Yes writes nothing.
        const uint8_t causes = ReadLossCauses(m_bTextNotFileBytes, m_bInvalidFound);
        const int answer = GetPrompt()->AskSaveOverChangedBytes(path, causes);
        if (answer != 6) {
            m_hrSave = answer == 7 ? StatusSaveInOtherEncoding : ov::E_ABORT;
            return -1;
        }
    }
    const bool adopt = !fileBacked && !copy;
    if (!fileBacked && m_File.IsOpen())
        ReleaseMyFile(m_File);
    if (UsesTempFile())
        ReleasePendingLines();
    // Source runs copied from a file that changed during the write are not the document's.
    const CSourceWatch watch(*this);

    ov::CSafeReplace replace;
    ov::HRESULT hr = replace.Begin(path);
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        return -1;
    }
    if (portion && m_nReadStart > 0) {
        hr = CopyFileRange(m_strPath.c_str(), replace.TempPath().c_str(), 0, uint64_t(m_nReadStart), false);
        if (ov::Failed(hr)) {
            m_hrSave = hr;
            return -1;
        }
    }
    CMyFileWrite writer;
    hr = writer.Open(replace.TempPath().c_str(), true, portion);
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        return -1;
    }

    const bool ok = encode(writer, adopt);
    const ov::HRESULT writeStatus = writer.m_hr;
    const uint64_t lossy = writer.m_nLossyChars;
    const int64_t yLossy = writer.m_yFirstLossy, xLossy = writer.m_xFirstLossy;
    const int64_t written = writer.Close();
    if (!ok || writeStatus != 0 || written < 0) {
        m_hrSave = FailedWriteStatus(fileBacked ? &watch : nullptr, writeStatus != 0 ? writeStatus : writer.m_hr);
        return -1;
    }
    // Nothing is in place yet: the temporary file goes when replace ends.
    if (lossy != 0 && m_bSaveRefusesLoss) {
        // The caller may tell how many characters and where the first one is.
        m_hrSave = StatusSaveWouldLoseText;
        m_nSaveLossyChars = lossy;
        m_ySaveLossy = yLossy;
        m_xSaveLossy = xLossy;
        return -1;
    }
    int64_t result = written;
    if (portion) {
        if (m_nReadEnd != -1) {
            hr = CopyFileRange(m_strPath.c_str(), replace.TempPath().c_str(), uint64_t(m_nReadEnd), fileSize, true);
            if (ov::Failed(hr)) {
                m_hrSave = hr;
                return -1;
            }
        }
        result = written + m_nReadStart + (m_nReadEnd == -1 ? 0 : int64_t(fileSize) - m_nReadEnd);
    }
    if (fileBacked && SourceChangedDuringWrite(*this, watch)) {
        m_hrSave = StatusSaveSourceChanged;
        return -1;
    }
    FollowCopies(replace, *GetProgress());
    hr = replace.Commit();
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        m_strSaveKeptPath = replace.KeptOldBytes();
        return -1;
    }

    // The new file is in place: from here on the document follows it.
    m_hrSave = hr;
    m_nSaveLossyChars = lossy;
    m_ySaveLossy = yLossy;
    m_xSaveLossy = xLossy;
    // A copy leaves the document as it was; only the document's own file takes the mode.
    if (newlineMode != 0 && !copy) {
        ApplyNewlineMode(this, newlineMode);
        m_byDefReturnType = uint8_t(newlineMode - 1);
    }
    if (adopt) {
        // A typed run still open ends with the save: the next Undo takes back only what was
        // typed after it, as a step that leaves the document as saved.
        GetMacroRecorder()->FinishInsert(true);
        SetHistoryFlagModified();
        m_bSignature = withSignature;
        m_nCodePage = codePage;
        m_nFileCodePage = codePage;
        SetOpenCodePage(codePage);
        m_strPath = path;
        m_bUntitled = 0;
        m_nSavedSize = uint64_t(result);
        if (!portion) {
            m_nReadStart = 0;
            m_nReadEnd = -1;
        } else if (m_nReadEnd != -1) {
            m_nReadEnd = m_nReadStart + written;
        }
        m_strOpenFilter.clear();
        SetModifiedFlag(false);
        m_bSortedSinceSave = false;
        m_bInvalidFound = 0;
        m_bTextNotFileBytes = 0;
    }
    return result;
}

int64_t CBasicDoc::SaveLines(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode,
                             int64_t first, int64_t end, const char16_t* prefix, const char16_t* suffix, bool append,
                             bool bookmarkedOnly)
{
    m_strSaveKeptPath.clear();  // a path kept by an earlier save is none of this one's
    if (const ov::HRESULT refusal = RefusalOfAnySave(*this, path, codePage, newlineMode); refusal != ov::S_OK) {
        m_hrSave = refusal;
        return -1;
    }
    if (SamePath(path, m_strPath)) {
        m_hrSave = StatusSaveLinesOverOwnFile;
        return -1;
    }
    CSavingFlag saving(m_bSaving);
    if (!saving.m_bTaken) {
        m_hrSave = StatusSaveAlreadyRunning;
        return -1;
    }
    m_hrSave = ov::E_FAIL;
    TakeLineReadFailure();  // a cause noted before this save is none of its own
    if (end < 0 || end > GetLineCount())
        end = GetLineCount();
    if (first < 0 || end < first) {
        m_hrSave = ov::E_INVALIDARG;
        return -1;
    }
    const bool withSignature = signature && HasSignature(codePage);
    const bool fileBacked = ReadsLinesInPlace() || UsesTempFile();
    if (newlineMode != 0 && fileBacked) {
        m_hrSave = StatusSaveLineEndsOfFileBacked;
        return -1;
    }
    if (ReadsLinesInPlace() && !m_File.StillMatches(m_strPath.c_str())) {
        m_hrSave = StatusSaveSourceChanged;
        return -1;
    }
    if (UsesTempFile())
        ReleasePendingLines();
    const CNewlineTable& table = NewlineTableOf(codePage);
    const CSourceWatch watch(*this);

    // Appending copies the existing file into the replacement first, so a failure leaves
    // the old file whole.
    ov::CSafeReplace replace;
    ov::HRESULT hr = replace.Begin(path);
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        return -1;
    }
    uint64_t existing = 0;
    if (append && replace.TargetExisted()) {
        hr = ov::GetFileStat(replace.TargetPath().c_str(), &existing, nullptr);
        if (!ov::Failed(hr))
            hr = CopyFileRange(replace.TargetPath().c_str(), replace.TempPath().c_str(), 0, existing, false);
        if (ov::Failed(hr)) {
            m_hrSave = hr;
            return -1;
        }
    }
    CMyFileWrite writer;
    hr = writer.Open(replace.TempPath().c_str(), true, append);
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        return -1;
    }
    CSaveBuf buf;
    const int64_t widest = std::max<int64_t>(m_nLongestLine, int64_t(m_nWrapWidth)) + 64;
    const int64_t prefixLen = prefix ? int64_t(std::char_traits<char16_t>::length(prefix)) : 0;
    const int64_t suffixLen = suffix ? int64_t(std::char_traits<char16_t>::length(suffix)) : 0;
    bool ok = buf.GetBufNoThrow(std::max({widest, prefixLen + 64, suffixLen + 64}) + 64);
    const bool asciiSafe = ov::IsAsciiSafeCP(codePage);
    if (ok && withSignature)
        ok = WriteSignature(writer, codePage);
    if (ok && prefixLen > 0)
        ok = EncodeLine(writer, prefix, prefixLen, codePage, nullptr, buf, asciiSafe);
    if (ok && first < end) {
        CDocProgress* progress = GetProgress()->Start(100000, end - first, 0, false);
        PFN_SAVE_DISPATCH dispatch = OnSaveDocument_Memory;
        if (fileBacked)
            dispatch = codePage == 65537 || codePage == 65538 ? OnSaveDocument_Wide
                       : codePage == 65540                    ? OnSaveDocument_Hex
                                                              : OnSaveDocument_CodePage;
        const uint32_t fileCodePage = m_nFileCodePage ? m_nFileCodePage : m_nCodePage;
        uint32_t target = codePage;
        ok = dispatch(this, first, end, fileCodePage == codePage, newlineMode, bookmarkedOnly, buf, writer, target,
                      nullptr, table.m_apBytes, table.m_anLen, progress, asciiSafe, false);
    }
    if (ok && suffixLen > 0)
        ok = EncodeLine(writer, suffix, suffixLen, codePage, nullptr, buf, asciiSafe);
    const ov::HRESULT writeStatus = writer.m_hr;
    const int64_t written = writer.Close();
    if (!ok || writeStatus != 0 || written < 0) {
        m_hrSave = FailedWriteStatus(fileBacked ? &watch : nullptr, writeStatus != 0 ? writeStatus : writer.m_hr);
        return -1;
    }
    if (fileBacked && SourceChangedDuringWrite(*this, watch)) {
        m_hrSave = StatusSaveSourceChanged;
        return -1;
    }
    FollowCopies(replace, *GetProgress());
    hr = replace.Commit();
    if (ov::Failed(hr)) {
        m_hrSave = hr;
        m_strSaveKeptPath = replace.KeptOldBytes();
        return -1;
    }
    m_hrSave = hr;
    return written;
}
