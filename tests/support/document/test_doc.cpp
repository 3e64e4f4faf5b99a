/*
 * Gives tests a document they can fill, edit and watch. Lines get in by one of two paths: text put
 * straight into new records, or records that hold just a byte position and size in an opened file.
 * The edit overrides change the lines and pass the change on to the history, which the replay
 * helper then drives backwards or forwards. The callbacks count or note what the core tells them
 * and answer with values the test has set beforehand. A read filter is set on the document first,
 * turned into the reader's form when a read starts, and released afterwards.
 */
#include "tests/support/document/test_doc.h"

#include "core/document/read/read_text.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

void CTestDoc::AppendLines(const std::vector<std::u16string>& lines, uint8_t lineEnd)
{
    AppendTestLines(*this, lines, lineEnd);
}

// Adds the lines after those already in the document. The last line of each call gets no line end,
// so ["a", "b"] with LineEndLf gives "a" with LF and "b" with none; a second call would start
// behind that open line. An empty list adds nothing.
void AppendTestLines(CDocCore& doc, const std::vector<std::u16string>& lines, uint8_t lineEnd)
{
    CStrLineArray& array = doc.m_aLines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t at = array.m_nCount;
        CStrLine* rec = reinterpret_cast<CStrLine*>(array.InsertAt(at));
        if (!rec)
            ov::RaiseNoMemory();
        int32_t pos = 0;
        // The record needs a valid text before anything is inserted into it, and an empty line
        // keeps this shared one because the insertion is skipped for it.
        rec->m_pText = &EmptyStrStruct;
        if (!lines[i].empty() &&
            ov::Failed(rec->TryInsertString(&doc, lines[i].data(), int32_t(lines[i].size()), pos, at, nullptr)))
            ov::RaiseNoMemory();
        rec->MarkEdited(&doc);
        rec->SetLineEnd(i + 1 == lines.size() ? LineEndNone : lineEnd);
    }
}

// Turns the text gathered in the macro recorder into one InsertRange history record. The text and
// the modified mark are cleared even when nothing is recorded, so the next typing starts from
// nothing.
void CTestDoc::FinishTypedText(bool record)
{
    std::u16string& text = GetMacroRecorder()->InsertText();
    // Text that arrives while an undo or redo runs must not become a new history entry of its own.
    if (record && !m_state.m_bUndoing && !m_state.m_bRedoing && !text.empty()) {
        // The flag decides whether this record opens a group or joins the one before; it goes back
        // to true after the save, so that the next edit starts its own group.
        m_state.m_bNewUndoGroup = m_bTypingNewGroup;
        const uint8_t mode = m_byTypingModified == 2 ? 2 : m_byTypingModified == 1 ? 1 : 0;
        SaveHistory(m_ptTypingStart, m_ptTypingEnd, HistoryOp::InsertRange, 0, text.c_str(), int64_t(text.size()), mode,
                    false, m_nTypingRevision);
        m_state.m_bNewUndoGroup = true;
    }
    m_byTypingModified = 0;
    text.clear();
}

// Works out where the deleted range starts, deletes from there to pos and returns that start as
// the new caret. At column 0 the range spans the line end above, which joins the two lines; at the
// start of the document nothing is deleted and pos comes back unchanged.
CPointU CTestDoc::BackSpaceLogical(CPointU pos, bool /*force*/)
{
    CPointU start = pos;
    if (pos.x >= 1) {
        CStrLine* rec = pos.y < GetLineCount() ? GetStrLine(pos.y) : nullptr;
        start.x = pos.x - 1;
        // A surrogate pair goes as a whole: with the caret at 2 behind the units D83D DE00 the
        // start becomes 0, not 1, which would leave half a character. The length check keeps both
        // reads inside the line.
        if (rec && pos.x >= 2 && pos.x <= rec->GetLength()) {
            const char16_t* text = rec->GetText();
            if (text[pos.x - 1] >= 0xDC00 && text[pos.x - 1] <= 0xDFFF && text[pos.x - 2] >= 0xD800 &&
                text[pos.x - 2] <= 0xDBFF)
                start.x = pos.x - 2;
        }
    } else {
        if (pos.y == 0)
            return pos;
        start = {pos.y - 1 < GetLineCount() ? GetLineLength(pos.y - 1, true) : 0, pos.y - 1};
    }
    DeleteStringLogical(start, pos, false, 0, true);
    return start;
}

CPointU CTestDoc::InsertCharLogicalFast(CPointU pos, uint32_t ch)
{
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return pos;
    // Taken before the insertion, because the history entry is to carry the revision the line had
    // before this edit.
    const uint32_t revision = GetLineRevision(pos.y);
    int32_t x = int32_t(pos.x);
    rec->InsertChar(this, ch, x, pos.y);
    SaveHistoryInsertCharFast({x, pos.y}, ch, revision);
    return {x, pos.y};
}

void CRecordingObserver::OnUpdate(uint64_t flags)
{
    if (flags & UpdateUndoStep)
        ++m_nStepUpdates;
    if (flags & UpdateCompareRescan)
        ++m_nRescanUpdates;
}

// Null text is noted as "<null>", so a test can tell it from an empty string. The range is
// replaced, and true returned, only when the test has asked for a move; otherwise top and bottom
// stay as they came.
bool CRecordingObserver::OnCharTyped(uint32_t flags, uint32_t ch, const char16_t* text, CPointU& top, CPointU& bottom)
{
    m_typed.emplace_back(flags, ch, text ? std::u16string(text) : std::u16string(u"<null>"));
    if (!m_bMoveOnCharTyped)
        return false;
    top = {m_xTypedTop, m_yTypedTop};
    bottom = {m_xTypedBottom, m_yTypedBottom};
    return true;
}

void CRecordingObserver::OnRedrawLines(int64_t first, int64_t end, uint64_t flags)
{
    char hex[24];
    // The # form writes 16 as 0x10 but zero as plain 0, which is what expected strings must
    // contain. The longest value takes 18 characters and the terminator, so 24 are enough.
    std::snprintf(hex, sizeof hex, "%#llx", static_cast<unsigned long long>(flags));
    m_lines.push_back("Redraw " + std::to_string(first) + " " + std::to_string(end) + " " + hex);
}

void CRecordingObserver::OnLinesChanged(int64_t first, int64_t end)
{
    m_lines.push_back("Changed " + std::to_string(first) + " " + std::to_string(end));
}

void CRecordingObserver::OnLinesMarked(int64_t first, int64_t end, uint32_t flags)
{
    m_lines.push_back("Marked " + std::to_string(first) + " " + std::to_string(end) +
                      (flags == 0x8000000 ? "" : " flags " + std::to_string(flags)));
}

int32_t CTestDoc::OnParallelStart(int /*kind*/, const void* /*data*/)
{
    ++m_nParallelStarts;
    return m_nParallelStartAnswer;
}

void CTestDoc::OnThreadStart(CParallelData* data, CParallelSlot* slot)
{
    ++m_nThreadStarts;
    if (m_threadStart)
        m_threadStart(data, slot);
}

// A fixed wrap width above zero takes the place of the core's calculation, which is then not run
// at all, so the width does not depend on it.
void CTestDoc::PreReCalcPos()
{
    ++m_nPreReCalcPos;
    if (m_nFixedWrapWidth > 0)
        m_nMaxLineWidth.store(m_nFixedWrapWidth, std::memory_order_relaxed);
    else
        CDocCore::PreReCalcPos();
}

std::u16string CTestDoc::TextOf(int64_t line)
{
    CStrLine* rec = RecordAt(line);
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    rec->GetStrPtrBuf(this, text, buf);
    if (!text.m_p)
        return u"<none>";
    return std::u16string(text.m_p, size_t(text.m_nLen));
}

namespace {
const char16_t* ScanComments(const CDocCore*, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                             const char16_t**, const CConfigCore*)
{
    std::u16string_view rest(p);
    *runEnd = nullptr;
    if (state & 0x10) {
        // Without a closing mark the bit stays set, so a caller that hands the same state on with
        // the next line continues inside the comment.
        size_t close = rest.find(u"*/");
        if (close == std::u16string_view::npos)
            return nullptr;
        state &= uint8_t(~0x10);
        *runEnd = p + close + 2;
        return p + close + 2;
    }
    size_t line = rest.find(u"//"), block = rest.find(u"/*");
    if (line != std::u16string_view::npos && (block == std::u16string_view::npos || line < block)) {
        // A line comment takes two calls: the first stops in front of the slashes to end the code
        // run, and the next, starting on them, reports the rest as comment.
        if (line == 0)
            return ScanRestIsComment;
        *runEnd = p + line;
        return p + line;
    }
    if (block == std::u16string_view::npos)
        return nullptr;
    *runEnd = p + block;
    state |= 0x10;
    return p + block + 2;
}
}  // namespace

const CCommentTokenizer TestCommentTokenizer = {{ScanComments, ScanComments, ScanComments}, 0, false};

int32_t HideMarkdownStringNone(CDocCore*, const char16_t*, int32_t, CLineBuf&, int64_t)
{
    return -1;
}

namespace {
// Adds one record per line, with position and size in bytes and the line end left out of the size.
// As single bytes, "a\r\nb" gives position 0, size 1, CR LF, then position 3, size 1, no end.
template <class TUnit>
void SplitLines(CDocCore& doc, const char* bytes, uint64_t size, uint32_t codePage)
{
    const uint64_t unit = sizeof(TUnit);
    auto at = [&](uint64_t i) -> uint32_t {
        TUnit u;
        std::memcpy(&u, bytes + i, unit);
        if (unit == 2 && codePage == 65538)
            return uint32_t(((u & 0xFF) << 8) | ((u >> 8) & 0xFF));
        return uint32_t(u);
    };
    uint64_t start = 0, i = 0;
    auto add = [&](uint64_t end, uint8_t kind) {
        CStrLine* rec = reinterpret_cast<CStrLine*>(doc.m_aLines.InsertAt(doc.m_aLines.m_nCount));
        rec->SetStoredPos(start);
        rec->m_cbStored = uint32_t(end - start);
        rec->m_byFlags = uint8_t(LINE_IN_SOURCE | kind);
    };
    while (i + unit <= size) {
        const uint32_t c = at(i);
        if (c == '\r' || c == '\n') {
            uint8_t kind = c == '\n' ? LineEndLf : LineEndCr;
            uint64_t next = i + unit;
            // CR and LF together are one line end; the bound check covers a CR that is the file's
            // last unit.
            if (c == '\r' && next + unit <= size && at(next) == '\n') {
                kind = LineEndCrLf;
                next += unit;
            }
            add(i, kind);
            start = i = next;
            continue;
        }
        i += unit;
    }
    // The rest after the last line end is always a line, even when empty: "a\n" gives two records
    // and an empty file gives one.
    add(size, LineEndNone);
}
}  // namespace

// Reads the whole file once to find the lines, then keeps only positions and sizes in the records;
// the bytes read here are dropped on return.
ov::HRESULT LoadLinesInPlace(CDocCore& doc, const char16_t* path, uint32_t codePage, uint32_t bytesPerHexLine)
{
    ov::HRESULT status = doc.m_File.Open(path);
    if (ov::Failed(status))
        return status;
    doc.m_nFileCodePage = codePage;
    doc.m_File.m_bFileBased = 1;
    const uint64_t size = doc.m_File.m_nFileSize;
    std::string bytes(size, '\0');
    CReadWindow direct;
    if (size && !doc.m_File.ReadRange(bytes.data(), 0, size, true, direct))
        return ov::E_FAIL;
    if (codePage == 65540) {
        // Fixed-size lines, whatever the bytes are: 40 bytes at 16 a line give sizes 16, 16 and 8,
        // and 32 bytes give two lines with no empty one after them. An empty file still gets one
        // empty line. bytesPerHexLine must be above zero, or start would not advance.
        for (uint64_t start = 0; start < size || start == 0; start += bytesPerHexLine) {
            CStrLine* rec = reinterpret_cast<CStrLine*>(doc.m_aLines.InsertAt(doc.m_aLines.m_nCount));
            rec->SetStoredPos(start);
            rec->m_cbStored = uint32_t(std::min<uint64_t>(bytesPerHexLine, size - start));
            rec->m_byFlags = uint8_t(LINE_IN_SOURCE | LineEndNone);
            if (size == 0)
                break;
        }
    } else if (codePage == 65537 || codePage == 65538) {
        SplitLines<uint16_t>(doc, bytes.data(), size, codePage);
        // As the readers do: characters from U+0300 on ask for the full measure.
        const auto* units = reinterpret_cast<const char16_t*>(bytes.data());
        codePage == 65538 ? ov::NoteComplexUnitsSwapped(&doc, units, int64_t(size / 2))
                          : ov::NoteComplexUnits(&doc, units, int64_t(size / 2));
    } else {
        SplitLines<uint8_t>(doc, bytes.data(), size, codePage);
        ov::NoteComplexBytes(&doc, bytes.data(), int64_t(size), codePage,
                             doc.m_bSingleByteCP ? doc.m_aByteTable : nullptr);
    }
    doc.m_bFileOrderIntact = 1;
    return ov::S_OK;
}

CTempTestFile::CTempTestFile(const std::string& bytes)
{
    // In the system's temporary folder as the environment names it (TMPDIR), never a fixed one.
    std::error_code error;
    const std::u16string folder = std::filesystem::temp_directory_path(error).u16string();
    std::u16string path;
    if (error || ov::Failed(ov::CreateTempFileName(folder.c_str(), u"ov", path)))
        return;
    // Set as soon as the file exists and before it is opened, so the destructor removes it even if
    // the opening fails. An empty path means no file was made.
    m_path = path;
    ov::FileHandle file = ov::InvalidFileHandle();
    if (ov::Failed(ov::OpenFileWriteExclusive(path.c_str(), false, file)))
        return;
    ov::WriteFileAll(file, bytes.data(), bytes.size());
    ov::CloseFile(file);
}

CTempTestFile::~CTempTestFile()
{
    if (!m_path.empty())
        ov::RemoveFile(m_path.c_str());
}

void CTestDoc::SetOpenFilter(const char16_t* text, uint64_t flags)
{
    m_sOpenFilter = text ? text : u"";
    if (m_sOpenFilter.size() > size_t(CReadFilterStrings::MaxChars))
        m_sOpenFilter.resize(size_t(CReadFilterStrings::MaxChars));
    m_nOpenFilterFlags = flags & OpenFilterFlagMask;
}

// Answers false only when the regular expression cannot be built. With no filter text, also when
// unescaping leaves none, it returns true and does not touch the filter. A regex made here is
// released by EndReadFilter.
bool CTestDoc::InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter)
{
    if (m_sOpenFilter.empty())
        return true;
    const bool regex = (m_nOpenFilterFlags & ovFindReplaceRegExp) != 0;
    std::u16string text = m_sOpenFilter;
    // Unescaping comes before lowering so that letters an escape produces are lowered too. A
    // regular expression skips both steps and reaches the regex host as written, along with its
    // flags.
    if ((m_nOpenFilterFlags & ovFindReplaceEscSeq) && !regex)
        text = UnescapeString(text.c_str(), false);
    if (!(m_nOpenFilterFlags & ovFindReplaceCase) && !regex)
        MakeLowerFast(text.data(), text.data(), long(text.size()));
    if (text.empty())
        return true;
    if (text.size() > size_t(CReadFilterStrings::MaxChars))
        text.resize(size_t(CReadFilterStrings::MaxChars));
    if (regex) {
        filter.m_pRegex = NewRegexHost(m_nOpenFilterFlags, text.c_str(), nullptr, false);
        if (!filter.m_pRegex)
            return false;
    }
    std::copy(text.begin(), text.end(), filter.m_szFind);
    filter.m_szFind[text.size()] = 0;
    filter.m_nChars = int32_t(text.size());
    SetReadFilterStrings(data, filter, (m_nOpenFilterFlags & ovFindReplaceCase) != 0);
    return true;
}

void CTestDoc::EndReadFilter(CReadFilterStrings& filter)
{
    filter.m_pRegex = DeleteRegexHost(filter.m_pRegex);
}

bool CTestDoc::PromptReadFile(uint32_t id, CStrLineArray*, CThreadReadData*)
{
    m_notices.emplace_back(id, m_nInvalidLine, m_nInvalidPos);
    return m_bReadMessageGoOn;
}

// Indices count from zero and come in ascending order.
std::vector<int64_t> ChangedLines(CDocCore& doc)
{
    std::vector<int64_t> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        if (doc.RecordAt(i)->m_wFlags & LineFlag::Changed)
            out.push_back(i);
    return out;
}

// Runs one undo or redo step and returns whether it was done. The caret, selection and refresh
// results are discarded, but the selection list that may come back is owned here and has to be
// deleted.
bool Replay(CTestDoc& doc, bool redo)
{
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.m_state.m_bNewUndoGroup = true;
    const bool done = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30,
                                   f31, cell);
    delete sels;
    return done;
}
