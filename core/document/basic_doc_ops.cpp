// The small answers of the document object to the core's questions, and its calls into
// the edit engines.

#include "core/document/basic_doc.h"
#include "core/document/compare_hooks.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>

namespace {
constexpr uint32_t OddSizeUtf16Message = 772;
constexpr unsigned CompareProgressTitle = 555;
constexpr uint16_t CompareProgressMessage = 534;
}  // namespace

int CBasicDoc::GetDefaultSepWidth() const
{
    // A stored width of 0 or 1 gives 2 and 20000 gives 10000; the setting itself is left as it is.
    return std::clamp(g_HostSettings.m_nDefSepWidth, 2, 10000);
}

void CBasicDoc::SetCsvModeRaw(uint8_t mode)
{
    m_nCsvMode = mode;
    // Separator positions and saved widths belong to the columns of the old mode, so both go with
    // it. No layout is calculated here.
    m_anSepPos.clear();
    m_anSavedSepWidth.clear();
}

void CBasicDoc::ClearNameBuffer(char16_t* buffer, size_t size) const
{
    if (buffer && size != 0)
        buffer[0] = 0;
}

bool CBasicDoc::IsFilterLimit() const
{
    return IsFilterApplied() && g_HostSettings.m_bFilterLimit;
}

bool CBasicDoc::IsFilterLimitPrompt()
{
    if (!IsFilterApplied() || !g_HostSettings.m_bFilterLimit)
        return false;
    // The prompt runs only while its own setting is on, and a true answer switches that setting
    // off for later calls. The limit applies whatever the answer was.
    if (g_HostSettings.m_bPromptFilterLimit && GetPrompt()->MultilineChangeInFilter())
        g_HostSettings.m_bPromptFilterLimit = false;
    return true;
}

bool CBasicDoc::PromptOddSizeUtf16(const char16_t* path)
{
    // With the prompt switched off, or no prompt object to ask, the answer is to go on.
    if (!g_HostSettings.m_bPromptOddSizeUtf16 || !m_pPrompt)
        return true;
    return m_pPrompt->WarningIdRunning(OddSizeUtf16Message, path) == 1;
}

void CBasicDoc::SetOpenCodePage(uint32_t codePage)
{
    m_nOpenCodePage = codePage;
    m_bOpenCodePageSet = true;
}

ov::HRESULT CBasicDoc::DeleteRange(CPointU& start, CPointU end)
{
    // start is handed on by reference, so the deletion may move it; the overwrite and backspace
    // code returns it as the new caret place.
    return DeleteStringLogical(start, end, false, 0, true);
}

CPointU CBasicDoc::InsertChar(CPointU pos, uint32_t ch, uint8_t lineEnd)
{
    return InsertCharLogical(pos, ch, lineEnd, true);
}

void CBasicCompareHooks::OnProgressStart(int64_t total)
{
    CDocProgress* progress = m_pProgressDoc->GetProgress();
    progress->Begin(CompareProgressTitle, nullptr, false, false, false);
    progress->Start(20, total, CompareProgressMessage, false);
    m_bStarted = 1;
}

void CBasicCompareHooks::ReleasePendingLines()
{
    // The qualified name calls the CDocCore version itself, past any override in a derived class.
    if (m_pStoreDoc && m_pStoreDoc->UsesTempFile())
        m_pStoreDoc->CDocCore::ReleasePendingLines();
}
