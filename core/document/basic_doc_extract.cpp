// The extract commands of the document object: found lines, matched texts, replacement
// texts or file names of one document or several, the filter's visible lines and matches,
// bookmarked lines, and the matches as a new column. Every command checks its arguments,
// then runs one job through `RunJob` (begin, the sources written into the job, finish), so
// the result document is touched only once the command is sure to run.

#include "core/document/basic_doc.h"

#include "core/document/basic_doc_find.h"
#include "core/document/filter/filter_line_test.h"
#include "core/document/filter/filter_state.h"
#include "core/document/find/extract_info.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/too_long_status.h"
#include "core/document/replace/zone_runner.h"
#include "core/document/str_line.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sorted_lines.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <string>
#include <vector>

using ov::find_commands::Guarded;

namespace {

constexpr uint8_t ModeTemplate = 3, ModeFind = 7;
constexpr ov::HRESULT NothingExtracted = 1;

/// The operation bits a caller's flags lose before an extract adds its own: quiet, wrap,
/// count, bookmark, select all, extract, the filter pass, the found-line marks, collecting.
constexpr uint64_t EngineBits = ovFindReplaceQuiet | ovFindAround | ovFindCount | ovFindBookmark | ovFindSelectAll |
                                ovFindExtract | FindFilterPass | FindMarkFound | FindCollectRecords;
/// What an item of a several-strings extract brings of its own: case, escape sequences,
/// whole words, expression, number range, fuzzy.
constexpr uint64_t ItemBits = ovFindReplaceCase | ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp |
                              ovExFindNumberRange | ovExFindFuzzy;
/// The bits of a several-strings command that its items never see.
constexpr uint64_t MultiCommandBits = ItemBits | ovFindOutput | ovExFindInsertColumn | ovExFindCountFrequency;

/// Kinds that write whole lines (with context lines) once the engine marked them.
bool IsLineKind(uint8_t kind)
{
    return kind == ExtractFileAndLine || kind == ExtractLineOnly || kind == ExtractFileLineTruncated;
}

bool FileBacked(const CDocCore& doc)
{
    return doc.UsesTempFile() || doc.ReadsLinesInPlace();
}

/// A replace template needs an expression or a number range, and text.
bool TemplateAllowed(const char16_t* replace, uint64_t flags)
{
    return !replace || ((flags & (ovFindReplaceRegExp | ovExFindNumberRange)) && *replace);
}

/// Whether a template holds a line break, or an escape that makes one (a backslash before
/// n or r that is not itself escaped).
bool TemplateMakesLineBreak(const std::u16string& templ)
{
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == u'\r' || templ[i] == u'\n')
            return true;
        if (templ[i] == u'\\' && i + 1 < templ.size()) {
            if (templ[i + 1] == u'n' || templ[i + 1] == u'r')
                return true;
            ++i;
        }
    }
    return false;
}

/// A source a command may read: not while a file is being read into it (0x80004005), and
/// not when lines it reads in place changed on disk since the open (0x8007001E).
ov::HRESULT CheckSource(const CBasicDoc& doc)
{
    if (doc.IsReading())
        return ov::E_FAIL;
    return CheckSourceUnchanged(doc);
}

/// The status of a write that read lines of a source in place under watch: 0x8007001E
/// when a fault of a mapped view was answered with zeros or the file changed meanwhile
/// (also when the write failed, as a read of a cut file may), else the write's status.
ov::HRESULT WatchedStatus(const CSourceWatch& watch, ov::HRESULT status)
{
    const ov::HRESULT changed = watch.Check();
    return changed ? changed : status;
}

/// Runs read, which reads lines of doc (in place too), under a watch of its source file,
/// so that text read from a cut file is never taken as written.
template <class TRead>
ov::HRESULT Watched(const CDocCore& doc, TRead&& read)
{
    const CSourceWatch watch(doc);
    const ov::HRESULT status = read();
    return WatchedStatus(watch, status);
}

/// What a job is opened with.
struct CJobSpec {
    uint64_t flags = 0;
    uint8_t mode = ModeFind;
    int32_t before = 0;
    int32_t after = 0;
    const char16_t* separator = nullptr;
};

/// The found-line marks of one source: left-overs from elsewhere go when it is made, and
/// every mark goes when it is destroyed, on the failure and out-of-memory paths too.
class CFoundMarks {
public:
    explicit CFoundMarks(CDocCore& doc) : m_doc(doc)
    {
        if (m_doc.m_bFoundLines.load(std::memory_order_acquire) != 0)
            Clear();
    }
    ~CFoundMarks() { Clear(); }
    CFoundMarks(const CFoundMarks&) = delete;
    CFoundMarks& operator=(const CFoundMarks&) = delete;

private:
    void Clear()
    {
        // The engine may have marked lines without raising the flag before it stopped.
        m_doc.SetAllFlags(1, 0, -1);
        m_doc.m_bFoundLines.store(0, std::memory_order_release);
    }
    CDocCore& m_doc;
};

/// The one road of every extract command: the job opened on result, write(job, matches)
/// fills it from the sources, and the job is closed (the frequency finish in frequency
/// mode). A failed write keeps what arrived and marks the job partial.
template <class TWrite>
ov::HRESULT RunJob(CBasicDoc& doc, CBasicDoc& result, const CJobSpec& spec, int64_t& matches, TWrite&& write)
{
    CMyHeap<char16_t, 4u, 16ul> heap;
    CExtractInfo job;
    job.m_pHeap = &heap;
    job.m_pfnStoreFails = doc.m_pfnExtractStoreFailsForTest;
    job.m_pfnTempMoveFails = doc.m_pfnExtractTempMoveFailsForTest;
    ov::HRESULT status = Guarded(
        [&] { return doc.ExtractBegin(job, spec.flags, spec.mode, result, spec.before, spec.after, spec.separator); });
    if (!job.m_pDestDoc)
        return ov::Failed(status) ? status : ov::E_FAIL;
    if (doc.m_nExtractTempUnitsForTest > 0)
        job.SetTempThreshold(doc.m_nExtractTempUnitsForTest);
    if (!ov::Failed(status))
        status = Guarded([&] { return write(job, matches); });
    if (ov::Failed(status))
        job.FailWith(status);
    if (job.m_bCollect) {
        const ov::HRESULT finished =
            Guarded([&] { return doc.FinishFrequencyCount(job, job.m_apPieces, spec.flags, heap, result, status); });
        return !ov::Failed(finished) && matches == 0 ? NothingExtracted : finished;
    }
    const ov::HRESULT finished = Guarded([&] { return doc.ExtractFinish(job, result, status, matches); });
    return finished;
}

/// The lines of result but its final empty one into *lines; 1 when there are none and
/// nothing failed.
ov::HRESULT LinesResult(CBasicDoc& result, ov::HRESULT status, int64_t* lines)
{
    const int64_t n = std::max<int64_t>(result.GetLineCount() - 1, 0);
    if (lines)
        *lines = n;
    return status == 0 && n == 0 ? NothingExtracted : status;
}

/// The lines of result but its final empty one into *lines; the finish's status as it is:
/// the bookmark count decides (0 when a bookmark was written, also one on an empty line).
ov::HRESULT BookmarkLinesResult(CBasicDoc& result, ov::HRESULT status, int64_t* lines)
{
    if (lines)
        *lines = std::max<int64_t>(result.GetLineCount() - 1, 0);
    return status;
}

/// The heading of a several-strings item: every "$(Find)" replaced by find; the search for
/// the next one starts after the inserted text.
std::u16string ExpandHeading(const char16_t* heading, const std::u16string& find)
{
    static const std::u16string Token = u"$(Find)";
    std::u16string text = heading;
    for (size_t at = text.find(Token); at != std::u16string::npos; at = text.find(Token, at + find.size()))
        text.replace(at, Token.size(), find);
    return text;
}

/// The lines that hold the collected matches, by where they end: a run of matches ending on
/// one line counts once.
int64_t LinesOfRecords(const std::vector<CReplaceInfo>& list)
{
    int64_t runs = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (i == 0 || list[i].m_ptEnd.y != list[i - 1].m_ptEnd.y)
            ++runs;
    return runs;
}

/// The counts of the collected matches of a find within lines, as the engine's find pass
/// gives them over lines in memory, so that every storage agrees: the line kinds count the
/// lines they write, the file-names kind counts nothing (it writes the name at the first
/// match and stops), the matched and replacement texts count the matches.
void CountAsTheFindPass(uint8_t kind, const std::vector<CReplaceInfo>& list, int64_t& matches, int64_t& lines)
{
    lines = LinesOfRecords(list);
    matches = IsLineKind(kind) ? lines : int64_t(list.size());
    if (kind == ExtractFileNamesOnly)
        matches = lines = 0;
}

}  // namespace

// ---- Opening and closing a job ----------------------------------------------------------

ov::HRESULT CBasicDoc::ExtractBegin(CExtractInfo& job, uint64_t flags, uint8_t mode, CBasicDoc& result,
                                    int32_t linesBefore, int32_t linesAfter, const char16_t* separator)
{
    if (&result == this)
        return ov::E_INVALIDARG;
    job.SetOutputOptions(flags, 0, std::max(linesBefore, 0), std::max(linesAfter, 0), separator, mode);
    result.NewDocument(result.m_byDefReturnType);
    // The result does not wrap while its lines are appended; the finish gives the mode back.
    job.m_nSavedWrapMode = result.m_byWrapMode;
    result.SetWrapMode(0, 0);
    return job.StartDestDoc(&result);
}

ov::HRESULT CBasicDoc::ExtractFinish(CExtractInfo& job, CBasicDoc& result, ov::HRESULT status, int64_t matches)
{
    if (!job.AppendDestLastLine() && !ov::Failed(status))
        status = ov::E_OUTOFMEMORY;
    job.FinishDestDoc(this);
    if (result.UsesTempFile())
        result.m_TempLineFile.Flush(true);
    const int64_t lines = result.GetLineCount();
    result.SetModifiedFlag(matches > 0 || lines > 1);
    // A writer that told why it failed (a line too long) is told so, not the callers' word
    // for any failed write.
    if (ov::Failed(status))
        return ov::Failed(job.m_nFailReason) ? job.m_nFailReason : status;
    // A result missing lines after a failed writer is never reported as complete.
    if (ov::Failed(job.PartialStatus()))
        return job.PartialStatus();
    const bool written = matches >= 1 || (job.m_nKind == ExtractFileNamesOnly && lines > 1);
    return written ? 0 : NothingExtracted;
}

// ---- Writing one source -----------------------------------------------------------------

namespace {

/// Writes the collected matches of one source into the job by its kind: the start lines
/// marked (line kinds), the file name once, the replacement texts, or the matched texts.
ov::HRESULT WriteRecords(CBasicDoc& doc, CExtractInfo& job, const std::vector<CReplaceInfo>& list)
{
    job.SetSourceDoc(&doc);
    if (IsLineKind(job.m_nKind)) {
        // The lines loaded from a file read in place are checked once, after the last.
        CSourceLoadPass pass(doc);
        if (!list.empty()) {
            const auto [lo, hi] = std::minmax_element(list.begin(), list.end(), [](const auto& a, const auto& b) {
                return a.m_ptStart.y < b.m_ptStart.y;
            });
            pass.Widen(lo->m_ptStart.y, int64_t(hi->m_ptStart.y) + 1);
        }
        for (const CReplaceInfo& info : list)
            if (CStrLine* rec = doc.GetStrLine(info.m_ptStart.y))
                rec->m_byFlags |= LINE_FIND_MARK;
        if (!list.empty())
            doc.m_bFoundLines.store(1, std::memory_order_release);
        return pass.End();
    }
    if (job.m_nKind == ExtractFileNamesOnly)
        return list.empty() || job.ExtractFileName(&doc) ? ov::S_OK : ov::E_OUTOFMEMORY;
    for (const CReplaceInfo& info : list) {
        const bool ok = job.m_nKind == ExtractReplacement ? job.ExtractSub(info.m_pText ? info.m_pText : u"")
                                                          : job.ExtractSub(&doc, info.m_ptStart, info.m_ptEnd);
        if (!ok)
            return ov::E_OUTOFMEMORY;
    }
    return ov::S_OK;
}

}  // namespace

ov::HRESULT CBasicDoc::ExtractInto(CExtractInfo& job, const char16_t* find, const char16_t* replace, uint64_t flags,
                                   const CReplaceRange* range, int64_t& matches, int64_t* lines)
{
    matches = 0;
    if (lines)
        *lines = 0;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        const CFoundMarks marks(*this);
        // Every line written below may be read from the source file in place.
        const CSourceWatch watch(*this);
        const std::u16string templ = replace ? replace : u"";
        const bool lineKind = IsLineKind(job.m_nKind);
        const uint64_t engineFlags =
            (flags & ~EngineBits) | ovFindReplaceQuiet | ovFindExtract | (lineKind ? FindMarkFound : 0);

        // The sequential collector: a find over line breaks, or lines the threaded engine
        // cannot read yet (read in place, or in the temporary line file).
        auto collect = [&]() -> ov::HRESULT {
            CFindTextHeap heap;
            heap.m_nFailAt = m_nFindHeapFailAtForTest;
            std::vector<CReplaceInfo> list;
            if (const ov::HRESULT status =
                    FindAllMultiline(setup, replace ? &templ : nullptr, engineFlags, heap, list, nullptr))
                return status;
            // A find over line breaks counts its matches and the lines they end on; one
            // within lines counts as the find pass would over lines in memory.
            int64_t matchedLines = LinesOfRecords(list);
            matches = int64_t(list.size());
            if (setup.m_nLines < 1)
                CountAsTheFindPass(job.m_nKind, list, matches, matchedLines);
            if (lines)
                *lines = matchedLines;
            return WriteRecords(*this, job, list);
        };

        ov::HRESULT status;
        if (setup.m_nLines >= 1) {
            if (range)
                return ov::E_NOTIMPL;
            status = collect();
        } else {
            // The engine's find pass writes kinds 1, 3 and 7 itself and only marks lines for
            // the line kinds. A replace template goes to the find pass too: an extract never
            // changes its source, so it must not empty the source's redo list as a replace
            // pass does.
            CFindPass pass(setup, engineFlags);
            pass.m_strReplace = templ;
            pass.m_pJob = lineKind ? nullptr : &job;
            CReplaceRange copy;
            std::vector<CSel*> sels;
            if (range) {
                copy = *range;
                pass.SetRange(copy, true, sels);
            }
            status = RunEnginePass(pass);
            matches = pass.m_nCount;
            if (!ov::Failed(status) && lines)
                *lines = pass.m_nLines;
            if (status == ov::E_NOTIMPL && !range && FileBacked(*this))
                status = collect();
        }
        if (!ov::Failed(status) && lineKind && matches >= 1) {
            const ov::HRESULT written = job.ExtractFoundLines(this, ExtractFound);
            if (ov::Failed(written))
                status = written;
        }
        return WatchedStatus(watch, status);
    });
}

// ---- Extract, ExtractOpenDocs, ExtractMulti ---------------------------------------------

namespace {

/// The checks Extract and ExtractOpenDocs share, before anything is made.
ov::HRESULT CheckFindExtract(const CBasicDoc& doc, const CBasicDoc& result, const char16_t* replace, uint64_t flags,
                             const int64_t* matches)
{
    if (!matches || &result == &doc || !TemplateAllowed(replace, flags))
        return ov::E_INVALIDARG;
    if (flags & (ovFindOutput | ovExFindInsertColumn))
        return ov::E_NOTIMPL;
    // Neither document is read while a file is being read into it.
    if (result.IsReading())
        return ov::E_FAIL;
    return CheckSource(doc);
}

/// The selection-only flag and the range go together, the range lies in the document, its
/// cells have a separated-values mode (0xA0000038), and the document is in memory
/// (0x80004001).
ov::HRESULT CheckRange(CBasicDoc& doc, const CBasicDoc::CReplaceRange* range, uint64_t flags)
{
    if (((flags & ovFindReplaceSelOnly) != 0) != (range != nullptr))
        return ov::E_INVALIDARG;
    if (range && !ov::find_commands::RangeInDocument(doc, *range))
        return ov::E_INVALIDARG;
    // Cells are read through the settings of the document's separated-values mode.
    if (range && range->m_bCells && (doc.m_nCsvMode == 0 || !GetSVFromMode(doc.m_nCsvMode)))
        return E_NO_SEPARATED_VALUES;
    // The engine reads a range in memory only (the whole document has the collector).
    if (range && FileBacked(doc))
        return ov::E_NOTIMPL;
    return ov::S_OK;
}

/// Prepares the find once to check it: the setup's failure, 0x80004001 for a find over
/// line breaks inside a range, or 0.
ov::HRESULT CheckFind(CBasicDoc& doc, const char16_t* find, uint64_t flags, const CBasicDoc::CReplaceRange* range)
{
    return Guarded([&] {
        CFindSetup setup;
        if (const ov::HRESULT status = doc.SetupFind(find, flags, setup))
            return status;
        return setup.m_nLines >= 1 && range ? ov::E_NOTIMPL : ov::S_OK;
    });
}

CJobSpec FindSpec(uint64_t flags, const char16_t* replace, int32_t before, int32_t after, const char16_t* separator)
{
    return CJobSpec{flags, replace ? ModeTemplate : ModeFind, before, after, separator};
}

}  // namespace

ov::HRESULT CBasicDoc::Extract(const char16_t* find, const char16_t* replace, uint64_t flags, CBasicDoc& result,
                               int64_t* matches, const CReplaceRange* range, int32_t before, int32_t after,
                               const char16_t* separator, int64_t* lines)
{
    if (matches)
        *matches = 0;
    if (lines)
        *lines = 0;
    if (const ov::HRESULT refused = CheckFindExtract(*this, result, replace, flags, matches))
        return refused;
    if (const ov::HRESULT refused = CheckRange(*this, range, flags))
        return refused;
    if (const ov::HRESULT refused = CheckFind(*this, find, flags, range))
        return refused;
    return RunJob(*this, result, FindSpec(flags, replace, before, after, separator), *matches,
                  [&](CExtractInfo& job, int64_t& total) {
                      return ExtractInto(job, find, replace, flags, range, total, lines);
                  });
}

ov::HRESULT CBasicDoc::ExtractOpenDocs(const char16_t* find, const char16_t* replace, uint64_t flags,
                                       CBasicDoc& result, int64_t* matches, const std::vector<CBasicDoc*>& docs,
                                       int32_t before, int32_t after, const char16_t* separator, int64_t* lines)
{
    if (matches)
        *matches = 0;
    if (lines)
        *lines = 0;
    if (const ov::HRESULT refused = CheckFindExtract(*this, result, replace, flags, matches))
        return refused;
    flags &= ~(ovFindReplaceSelOnly | ovFindOutput | ovExFindInsertColumn);
    for (const CBasicDoc* doc : docs)
        if (doc && doc != &result)
            if (const ov::HRESULT refused = CheckSource(*doc))
                return refused;
    if (const ov::HRESULT refused = CheckFind(*this, find, flags, nullptr))
        return refused;
    return RunJob(*this, result, FindSpec(flags, replace, before, after, separator), *matches,
                  [&](CExtractInfo& job, int64_t& total) {
                      for (CBasicDoc* doc : docs) {
                          if (!doc || doc == &result)
                              continue;
                          job.ResetSource();
                          int64_t found = 0, held = 0;
                          const ov::HRESULT status = doc->ExtractInto(job, find, replace, flags, nullptr, found, &held);
                          // A source that failed ends the list: no later one is named as written.
                          if (ov::Failed(status))
                              return status;
                          total += found;
                          if (lines)
                              *lines += held;
                      }
                      return ov::S_OK;
                  });
}

ov::HRESULT CBasicDoc::ExtractMulti(const std::vector<CMultiItem>& items, bool useReplace, uint64_t flags,
                                    CBasicDoc& result, int64_t* matches, const CReplaceRange* range, int32_t before,
                                    int32_t after, const char16_t* separator, const char16_t* heading)
{
    if (matches)
        *matches = 0;
    std::vector<CExtractItem> texts;
    if (const ov::HRESULT refused = Guarded([&] { return ReadMultiItems(items, texts); }))
        return refused;
    return ExtractMultiItems(texts, useReplace, flags, result, matches, range, before, after, separator, heading);
}

ov::HRESULT CBasicDoc::ReadMultiItems(const std::vector<CMultiItem>& items, std::vector<CExtractItem>& out)
{
    out.clear();
    out.reserve(items.size());
    for (const CMultiItem& item : items)
        out.push_back({&item.strFind, &item.strReplace, item.nFlags});
    return ov::S_OK;
}

ov::HRESULT CBasicDoc::ExtractMultiItems(const std::vector<CExtractItem>& items, bool useReplace, uint64_t flags,
                                         CBasicDoc& result, int64_t* matches, const CReplaceRange* range,
                                         int32_t before, int32_t after, const char16_t* separator,
                                         const char16_t* heading)
{
    if (matches)
        *matches = 0;
    if (!matches || &result == this)
        return ov::E_INVALIDARG;
    if (const ov::HRESULT refused = CheckRange(*this, range, flags))
        return refused;
    if (flags & (ovFindOutput | ovExFindInsertColumn | ovExFindCountFrequency))
        return ov::E_NOTIMPL;
    if (result.IsReading())
        return ov::E_FAIL;
    if (const ov::HRESULT refused = CheckSource(*this))
        return refused;
    auto itemFlags = [&](const CExtractItem& item) { return (flags & ~MultiCommandBits) | (item.m_nFlags & ItemBits); };
    for (const CExtractItem& item : items) {
        if (!item.m_pFind)
            return ov::E_INVALIDARG;
        if (const ov::HRESULT refused = CheckFind(*this, item.m_pFind->c_str(), itemFlags(item), range))
            return refused;
    }
    const CJobSpec spec{flags, useReplace ? ModeTemplate : ModeFind, before, after, separator};
    return RunJob(*this, result, spec, *matches, [&](CExtractInfo& job, int64_t& total) -> ov::HRESULT {
        for (const CExtractItem& item : items) {
            job.ResetSource();
            // The heading comes first, also for an item without matches.
            if (heading && !job.ExtractSub(ExpandHeading(heading, *item.m_pFind).c_str()))
                return ov::E_OUTOFMEMORY;
            const char16_t* templ = useReplace && item.m_pReplace ? item.m_pReplace->c_str() : nullptr;
            int64_t found = 0;
            const ov::HRESULT status =
                ExtractInto(job, item.m_pFind->c_str(), templ, itemFlags(item), range, found, nullptr);
            if (ov::Failed(status))
                return status;
            total += found;
        }
        return ov::S_OK;
    });
}

// ---- The matches as a new column --------------------------------------------------------

ov::HRESULT CBasicDoc::ExtractInsertColumn(const char16_t* find, const char16_t* replace, uint64_t flags,
                                           CPointU first, CPointU last, int64_t* matches)
{
    if (matches)
        *matches = 0;
    if (!matches)
        return ov::E_INVALIDARG;
    const std::u16string templ = replace ? replace : u"";
    if (!templ.empty() && !(flags & (ovFindReplaceRegExp | ovExFindNumberRange)))
        return ov::E_INVALIDARG;
    if (m_nCsvMode == 0 || first.y < 0 || last.y < first.y || first.x < 0 || last.x < 0 ||
        last.y >= GetLineCount())
        return E_NO_SEPARATED_VALUES;
    if (IsReading())
        return ov::E_FAIL;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags | ovFindExtract | ovExFindInsertColumn, setup))
            return status;
        // A new cell never holds a line break.
        if (setup.m_nLines >= 1 || setup.m_strPattern.find_first_of(u"\r\n") != std::u16string::npos ||
            TemplateMakesLineBreak(templ))
            return ov::E_NOTIMPL;
        // The pass marks the rows it wrote; no mark is left behind.
        const CFoundMarks marks(*this);
        const ov::CTooLongWatch watch = ov::CTooLongWatch::Of(*this);
        GetEditState().m_bNewUndoGroup = true;
        CReplacePass pass(setup,
                          (flags & ~EngineBits) | ovFindReplaceSelOnly | ovFindReplaceQuiet | ovFindExtract |
                              ovExFindInsertColumn,
                          templ);
        pass.m_bCells = true;
        pass.m_ptCellTop = first;
        pass.m_ptCellBottom = last;
        const ov::HRESULT status = RunEnginePass(pass);
        *matches = pass.m_nCount;
        // A row made too long stops the pass; rows before it that took their new cell stay
        // (one step Undo takes back, or marked modified where undo was given up), and the
        // words must not say nothing was changed.
        return watch.Tell(*this, status);
    });
}

// ---- Visible lines, filter matches, bookmarked lines ------------------------------------

namespace {

/// The checks of the filter extracts: 0 to go on, else the status to return.
ov::HRESULT CheckFilterExtract(CBasicDoc& doc, const CBasicDoc& result)
{
    if (&result == &doc)
        return ov::E_INVALIDARG;
    if (doc.GetFastViewBookmarks())
        return ov::E_NOTIMPL;
    if (result.IsReading())
        return ov::E_FAIL;
    if (const ov::HRESULT refused = CheckSource(doc))
        return refused;
    return doc.IsFilterApplied() ? ov::S_OK : NothingExtracted;
}

bool FilterCompiled(const CFilterState& filter)
{
    if (!filter.m_aFilterItem.empty())
        return true;
    for (const auto& list : filter.m_aFilterSimple)
        if (!list.empty())
            return true;
    return false;
}

const CJobSpec LineSpec{ovFindLineOnly, ModeFind, 0, 0, nullptr};

}  // namespace

ov::HRESULT CBasicDoc::ExtractVisibleLines(CBasicDoc& result, int64_t* lines)
{
    if (lines)
        *lines = 0;
    if (const ov::HRESULT refused = CheckFilterExtract(*this, result))
        return refused;
    if (UsesTempFile())
        ReleasePendingLines();
    int64_t matches = 0;
    const ov::HRESULT status = RunJob(*this, result, LineSpec, matches, [&](CExtractInfo& job, int64_t& found) {
        found = 1;
        return Watched(*this, [&] { return job.ExtractFoundLines(this, ExtractVisible); });
    });
    return LinesResult(result, status, lines);
}

ov::HRESULT CBasicDoc::ExtractFilterMatches(CBasicDoc& result, bool all, const char16_t* separator, int64_t* lines)
{
    if (lines)
        *lines = 0;
    if (const ov::HRESULT refused = CheckFilterExtract(*this, result))
        return refused;
    if (!FilterCompiled(m_Filter))
        return NothingExtracted;
    if (UsesTempFile())
        ReleasePendingLines();
    int64_t matches = 0;
    const ov::HRESULT status = RunJob(*this, result, LineSpec, matches, [&](CExtractInfo& job, int64_t& found) {
        found = 1;
        const CSourceWatch watch(*this);
        const std::u16string delimiter = all && separator ? UnescapeString(separator, true) : std::u16string();
        job.SetSourceDoc(this);
        // A first size only: the match lister grows the buffer for a longer line (lines
        // edited since the read may be longer than any the read recorded).
        CLineBuf scratch;
        const int wrap = int(std::min<uint32_t>(m_nWrapWidth, 1u << 20)) + 96;
        scratch.GetBuf(std::max(ov::filter::LineBufferUnits(this), wrap));
        const int64_t headings = std::clamp<int64_t>(m_nHeadingLines, 0, GetLineCount());
        const ov::HRESULT written = FilterExtractMatches(&job, 0, headings, delimiter, scratch, all);
        if (ov::Failed(written))
            return WatchedStatus(watch, written);
        int64_t top = 0, bottom = GetLineCount();
        GetRestrictRange(top, bottom, 1);
        top = std::max(top, headings);
        bottom = std::min(bottom, GetLineCount());
        if (bottom == GetLineCount() && bottom > 0 && GetLineLength(bottom - 1, true) == 0)
            --bottom;
        return WatchedStatus(watch, FilterExtractMatches(&job, top, bottom, delimiter, scratch, all));
    });
    return LinesResult(result, status, lines);
}

namespace {

/// The bookmarks of one document: the large-file model's in large-file mode.
int64_t BookmarkCount(CBasicDoc& doc)
{
    if (const CBookmarkSet* set = doc.GetFastViewBookmarks())
        return int64_t(set->m_anLines.size());
    return doc.m_nBookmarks.load(std::memory_order_relaxed);
}

/// Writes the bookmarked lines of doc into the job; count gets its bookmarks.
ov::HRESULT WriteBookmarks(CBasicDoc& doc, CExtractInfo& job, int64_t& count)
{
    count = BookmarkCount(doc);
    if (count < 1)
        return ov::S_OK;
    if (doc.GetFastViewBookmarks())
        return doc.FastViewExtractBookmarksInto(job);
    return Watched(doc, [&] { return job.ExtractFoundLines(&doc, ExtractBookmarked); });
}

/// The checks of one source of the bookmark extracts, before the result is touched.
ov::HRESULT CheckBookmarkSource(CBasicDoc& doc)
{
    if (const ov::HRESULT refused = CheckSource(doc))
        return refused;
    // The large-file model's bookmarks wait for its writer.
    if (doc.GetFastViewBookmarks() && BookmarkCount(doc) >= 1 && !CBasicDoc::FastViewExtractReady())
        return ov::E_NOTIMPL;
    return ov::S_OK;
}

}  // namespace

ov::HRESULT CBasicDoc::ExtractBookmarkedLines(CBasicDoc& result, int64_t* lines)
{
    if (lines)
        *lines = 0;
    if (&result == this)
        return ov::E_INVALIDARG;
    if (result.IsReading())
        return ov::E_FAIL;
    if (const ov::HRESULT refused = CheckBookmarkSource(*this))
        return refused;
    int64_t matches = 0;
    const ov::HRESULT status = RunJob(*this, result, LineSpec, matches, [&](CExtractInfo& job, int64_t& count) {
        return WriteBookmarks(*this, job, count);
    });
    return BookmarkLinesResult(result, status, lines);
}

ov::HRESULT CBasicDoc::ExtractBookmarkedLines(const std::vector<CBasicDoc*>& docs, CBasicDoc& result, int64_t* lines)
{
    if (lines)
        *lines = 0;
    if (&result == this)
        return ov::E_INVALIDARG;
    if (result.IsReading())
        return ov::E_FAIL;
    for (CBasicDoc* doc : docs)
        if (doc && doc != &result)
            if (const ov::HRESULT refused = CheckBookmarkSource(*doc))
                return refused;
    int64_t matches = 0;
    const ov::HRESULT status = RunJob(*this, result, LineSpec, matches, [&](CExtractInfo& job, int64_t& total) {
        for (CBasicDoc* doc : docs) {
            if (!doc || doc == &result || BookmarkCount(*doc) < 1)
                continue;
            job.ResetSource();
            int64_t count = 0;
            const ov::HRESULT written = WriteBookmarks(*doc, job, count);
            if (ov::Failed(written))
                return written;
            total += count;
        }
        return ov::S_OK;
    });
    return BookmarkLinesResult(result, status, lines);
}
