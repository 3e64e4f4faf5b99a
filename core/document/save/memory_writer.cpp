// The writer of documents held in memory, its dispatcher, and the newline mode applied to
// the line records after a save the document adopts.

#include "core/document/save/memory_writer.h"

#include "core/runtime/host/core_globals.h"

#include <atomic>

CUtf8SaveTuning& Utf8SaveTuning()
{
    static CUtf8SaveTuning tuning;
    return tuning;
}

bool WriteLinesMemory(CDocCore* doc, int64_t first, int64_t end, CSaveBuf& buf, CMyFileWrite& writer,
                      uint32_t codePage, IMLangConvertCharset* conv, const char* const eolBytes[4],
                      const int eolLens[4], CDocProgress* progress, bool asciiSafe, uint32_t mode)
{
    end = std::min(end, doc->GetLineCount());
    const uint8_t newlineMode = uint8_t(mode & 0xFF);
    const bool bookmarkedOnly = (mode & SaveBookmarkedOnly) != 0;
    int64_t line = first;
    if (codePage == 65001 && !conv && !bookmarkedOnly && g_nMaxThread >= 2 &&
        end - first >= Utf8SaveTuning().nMinLines) {
        if (!doc->OnSaveDocument_Utf8Parallel(line, end, writer, eolBytes, eolLens, progress, newlineMode))
            return false;
        if (line >= end)
            return true;
    }
    const CSaveLineArgs a =
        MakeSaveLineArgs(doc, line, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe, mode);
    // Every line holds its text; a record without text is an empty line.
    return WriteLinesFrame(a, [](const CStrLine&, int64_t, CLineBuf&) { return true; });
}

bool OnSaveDocument_Memory(CDocCore* doc, int64_t first, int64_t end, bool /*same*/, uint8_t newlineMode,
                           bool bookmarkedOnly, CSaveBuf& buf, CMyFileWrite& writer, uint32_t& codePage,
                           IMLangConvertCharset* conv, const char* const eolBytes[4], const int eolLens[4],
                           CDocProgress* progress, bool asciiSafe, bool /*adopt*/)
{
    if (newlineMode > 3)
        return false;
    return WriteLinesMemory(doc, first, end, buf, writer, codePage, conv, eolBytes, eolLens, progress, asciiSafe,
                            newlineMode | (bookmarkedOnly ? SaveBookmarkedOnly : 0));
}

void ApplyNewlineMode(CDocCore* doc, uint8_t newlineMode)
{
    if (newlineMode == 0 || newlineMode > 3)
        return;
    const uint8_t kind = uint8_t(newlineMode - 1);
    // From many lines on the pass runs on several threads at once: each tells of a change
    // through the atomic, stored only by the first that finds it unset.
    std::atomic<bool> changed{false};
    doc->m_aLines.ForEachT<CStrLineSm, CStrLine>(0, doc->GetLineCount(), [kind, &changed](auto& rec) {
        const uint8_t end = uint8_t(rec.m_byFlags & LINE_END_MASK);
        if (end != LineEndNone && end != kind) {
            rec.m_byFlags = uint8_t((rec.m_byFlags & ~LINE_END_MASK) | kind);
            if (!changed.load(std::memory_order_relaxed))
                changed.store(true, std::memory_order_relaxed);
        }
    });
    // Other line ends are a change of the text: whoever compares the modify count (the
    // question whether to go on without undo) sees it, though the save then marks the text
    // as saved.
    if (changed.load(std::memory_order_relaxed))
        doc->m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
}
