#pragma once
// Support of the collect pass tests: a request over a document in memory built the way the
// find engine builds one (the codes from the flags, the zone the whole range), its run
// through the single-threaded entry, and what the run left behind.

#include "core/document/find/extract_info.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/history/history_list.h"
#include "core/document/replace/st_mem/collect_multiline.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "tests/document/find/find_model.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace collect_test {

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

/// One request: the find text as the user typed it (lower-cased here for the modes that
/// ignore case), the flags, and the range (whole document unless ranged).
struct CAsk {
    CAsk(std::u16string f, uint64_t fl, std::u16string r = {}) : find(std::move(f)), flags(fl), replace(std::move(r)) {}
    std::u16string find;
    uint64_t flags = 0;
    std::u16string replace;
    bool ranged = false;
    CPointU start, end;
    bool findFirst = false;
    bool negative = false;
    /// Restricted to the separated-values columns colFirst..colLast (a ranged request).
    bool columns = false;
    int64_t colFirst = 0, colLast = 0;
    /// Restricted to a box of view columns [boxLeft, boxRight) (a ranged request).
    bool box = false;
    int32_t boxLeft = 0, boxRight = -1;
    /// The prepared number range or fuzzy pattern of those modes.
    const CNumRange* numRange = nullptr;
    const CFuzzyFind* fuzzy = nullptr;
    /// An extraction job (the extract pass).
    CExtractInfo* extract = nullptr;
};

/// What a run left behind.
struct CRun {
    ov::HRESULT status = 0;
    int64_t found = 0;
    int64_t resultLines = 0;
    std::vector<CRange> ranges;
    std::vector<CReplaceInfo> infos;
    std::vector<std::u16string> infoTexts;
    CPointU foundStart{-1, -1}, foundEnd{-1, -1};
    bool bFound = false;
    bool stopped = false;
};

/// Runs `ask` over doc through `ReplaceStrST`, as the find engine would prepare it.
class CRunner {
public:
    explicit CRunner(CDocCore& doc) : m_doc(doc) {}

    CRun Run(const CAsk& ask, uint8_t kind = ReplaceKindFind)
    {
        m_find = ask.find;
        const CReplaceCodes codes = ChooseReplaceCodes(m_find.c_str(), ask.flags, ask.numRange != nullptr,
                                                       ask.extract ? int(ask.extract->m_nKind) : -1, kind);
        if (!(ask.flags & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy)))
            MakeLowerFast(m_find.data(), m_find.data(), long(m_find.size()));
        m_upper = m_find;
        MakeUpperFast(m_find.data(), m_upper.data(), long(m_find.size()));
        CThreadReplaceData data;
        data.m_pszFind = m_find.c_str();
        data.m_nFindLen = int32_t(m_find.size());
        data.m_pszFindUpper = codes.bFindUpper ? m_upper.c_str() : nullptr;
        data.m_pszReplace = ask.replace.c_str();
        data.m_nReplaceLen = int32_t(ask.replace.size());
        data.m_pHeap = &m_heap;
        data.m_pNumRange = ask.numRange;
        data.m_pFuzzyFind = ask.fuzzy;
        data.m_pExtractInfo = ask.extract;
        data.m_nFlags = ask.flags;
        data.m_nKind = kind;
        data.m_nOperation = codes.nPass;
        data.m_nMatchMode = codes.nMatchMode;
        data.m_bOneHitPerLine = codes.bOneHitPerLine;
        data.m_bFindFirst = ask.findFirst ? 1 : 0;
        data.m_bNegative = ask.negative ? 1 : 0;
        data.m_bWholeDoc = ask.ranged ? 0 : 1;
        data.m_nWholeFirst = 0;
        data.m_nFirst = ask.ranged ? ask.start.y : 0;
        data.m_nEnd = ask.ranged ? ask.end.y + 1 : m_doc.GetLineCount();
        data.m_ptStart = ask.start;
        data.m_ptEnd = ask.end;
        data.m_bColumns = ask.columns ? 1 : 0;
        data.m_ptColFirst.x = ask.colFirst;
        data.m_ptColLast.x = ask.colLast;
        if (ask.box) {
            data.m_bBox = 1;
            data.m_xBoxLeft = ask.boxLeft;
            data.m_xBoxRight = ask.boxRight;
        }
        CFindLines pieces;
        const bool multi = m_find.find_first_of(u"\r\n") != std::u16string::npos &&
                           (codes.nMatchMode == MATCH_TEXT_NOCASE || codes.nMatchMode == MATCH_TEXT_CASE);
        if (multi) {
            data.m_nExtraLines = SplitFindLines(m_find, pieces);
            data.m_pFindLines = &pieces;
            data.m_bMultiLine = 1;
        }
        CRegexPtr regex;
        if (ask.flags & ovFindReplaceRegExp)
            regex.reset(NewRegexHost(ask.flags, m_find.c_str(), nullptr, false));
        CThreadUniqueData thread;
        thread.nBlockFirst = data.m_nFirst;
        thread.nBlockEnd = data.m_nEnd;
        thread.m_pRegex = regex.get();
        CRun run;
        thread.m_pRanges = &run.ranges;
        thread.m_pReplaceInfos = &run.infos;
        run.status = ReplaceStrST(&m_doc, &data, &thread);
        run.found = thread.nCount;
        run.resultLines = data.m_nResultLines.load();
        run.foundStart = data.m_ptFoundStart;
        run.foundEnd = data.m_ptFoundEnd;
        run.bFound = data.m_bFound.load() != 0;
        run.stopped = data.m_bStop.load();
        for (const CReplaceInfo& info : run.infos)
            run.infoTexts.emplace_back(info.m_pText ? std::u16string(info.m_pText, size_t(info.m_nLength))
                                                    : u"<null>");
        return run;
    }

private:
    CDocCore& m_doc;
    std::u16string m_find, m_upper;
    CHistoryHeap m_heap;
};

/// Lines of the texts, each ending in LF but the last (no line end).
inline std::vector<find_model::CLine> Lines(std::initializer_list<const char16_t*> texts)
{
    std::vector<find_model::CLine> out;
    for (const char16_t* t : texts)
        out.push_back({t, LineEndLf, false});
    if (!out.empty())
        out.back().kind = LineEndNone;
    return out;
}

/// Line flags of every line, masked.
inline std::vector<uint8_t> Flags(CDocCore& doc, uint8_t mask)
{
    std::vector<uint8_t> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(uint8_t(doc.RecordAt(y)->m_byFlags & mask));
    return out;
}

/// Clears the found marks and bookmarks of every line and the document's marks flag.
inline void ClearMarks(CDocCore& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.RecordAt(y)->m_byFlags &= uint8_t(~(LINE_FIND_MARK | LINE_BOOKMARK));
    doc.m_nBookmarks = 0;
    doc.m_bFoundLines = 0;
}

}  // namespace collect_test
