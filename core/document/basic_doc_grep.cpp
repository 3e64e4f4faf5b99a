// The document object's find in files: the run record filled from the request, the folder
// walked into the file list, then the bulk find or the items one after another, the result
// lines appended to this document.

#include "core/document/basic_doc.h"

#include "core/document/grep/grep_bulk.h"
#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_find_run.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/search/find_flags.h"
#include "core/settings/list_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t Bit(int n) { return uint64_t(1) << n; }
constexpr uint16_t WalkTitle = 170;

// The output format of a run from its first item's flags.
uint8_t GrepOutputFormatOf(uint64_t flags)
{
    if (flags & Bit(23))
        return flags & Bit(11) ? 5 : 4;
    const uint8_t format = uint8_t((flags & Bit(25) ? 2 : 0) + (flags & Bit(11) ? 1 : 0));
    if (format == 0 && (flags & Bit(15)))
        return 6;
    return format;
}

// Where the folder part of a path and spec ends: at a file-name expression mark at the
// start or right after a separator, else after the last separator, else 0.
size_t GrepSpecStart(std::u16string_view text)
{
    const std::u16string_view mark(c_szGrepFileRegexMark);
    for (size_t at = text.find(mark); at != std::u16string_view::npos; at = text.find(mark, at + mark.size()))
        if (at == 0 || text[at - 1] == u'/' || text[at - 1] == u'\\')
            return at;
    const size_t last = text.find_last_of(u"/\\");
    return last == std::u16string_view::npos ? 0 : last + 1;
}

}  // namespace

ov::HRESULT CBasicDoc::Grep(const CFindReplacePair* items, int count, const char16_t* pathAndSpec, uint32_t codePage,
                            const char16_t* ignore, int64_t maxFound, int64_t* foundOut, uint64_t earliest,
                            uint64_t latest, int32_t linesBefore, int32_t linesAfter, const char16_t* separator,
                            const char16_t* header)
{
    if (!items || count <= 0 || !pathAndSpec)
        return ov::E_INVALIDARG;
    const uint64_t flags = items[0].m_nFlags;
    CGrepData run;
    run.m_pRunSeams = m_pGrepRunSeams;
    run.m_pFileSeams = m_pGrepFileSeams;
    run.m_pBulkSeams = m_pGrepBulkSeams;
    run.m_nOperation = 0;
    run.m_nOutputFormat = GrepOutputFormatOf(flags);
    if (codePage == 0 || codePage == 0x10300)
        codePage = 0x10303;
    else if (codePage == 0x10000)
        codePage = ov::AnsiCodePage();
    run.m_nCodePage = codePage;
    run.m_bHeader = header != nullptr;
    run.m_pszHeader = header;
    run.m_nMaxFound = maxFound;
    run.m_pszIgnore = ignore && *ignore ? ignore : nullptr;
    run.SetDateWindow(earliest, latest);
    run.m_pszSeparator = separator;
    run.m_nLinesBefore = linesBefore;
    run.m_nLinesAfter = linesAfter;
    run.m_nRunFlags = flags;

    const std::u16string_view text(pathAndSpec);
    const size_t specAt = GrepSpecStart(text);
    const std::u16string folder(text.substr(0, specAt));
    const std::u16string spec(text.substr(specAt));
    run.m_pszFileSpec = spec.c_str();

    m_bGrepOutput = true;
    CDocProgress* progress = run.m_pRunSeams && run.m_pRunSeams->m_pProgress ? run.m_pRunSeams->m_pProgress
                                                                            : GetProgress();
    if (progress)
        progress->Begin(WalkTitle, nullptr, true, false, false);
    struct CEnd {
        CDocProgress* progress;
        ~CEnd()
        {
            if (progress)
                progress->End();
        }
    } end{progress};

    std::vector<std::u16string> folders;
    ov::HRESULT hr = GrepEnumFiles(run, folder.c_str(), folders);
    if (!ov::Failed(hr))
        hr = GrepMakeFileInfo(run, run.m_nCodePage);
    if (ov::Failed(hr))
        return hr;
    if (flags & ovExFindMulti) {
        CGrepResult* prepared = nullptr;
        hr = GrepBulkFind(run, items, count, prepared);
    } else {
        hr = GrepFindBatchArray(run, items, count);
    }
    if (!ov::Failed(hr) && foundOut)
        *foundOut = run.m_nFound.load();
    return hr;
}
