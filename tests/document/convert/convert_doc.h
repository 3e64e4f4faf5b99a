#pragma once
// The documents of the conversion tests: lines in every storage (memory, the temporary
// line file, UTF-8, Latin-1, UTF-16 LE and BE files read in place) and the driver called
// over a plain selection, a multi-selection, a cell range or the whole document.

#include "core/document/convert/convert_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace convert_test {

/// Where a test document keeps its lines: the storages of the document fixtures plus files
/// read in place in Latin-1 and UTF-16 BE.
enum class EStore { Memory, TempFile, Utf8, Latin1, Utf16Le, Utf16Be };
inline constexpr EStore AllStores[] = {EStore::Memory, EStore::TempFile, EStore::Utf8,
                                EStore::Latin1, EStore::Utf16Le,  EStore::Utf16Be};
inline const char* StoreName(EStore s)
{
    static const char* const Names[] = {"memory", "temp file", "UTF-8", "Latin-1", "UTF-16 LE", "UTF-16 BE"};
    return Names[int(s)];
}

inline std::u16string JoinLines(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

inline std::string Latin1Bytes(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(uint8_t(c));
    return out;
}

inline std::string Utf16BeBytes(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

/// A document holding lines in one storage.
struct CConvertDoc {
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;

    bool Fill(EStore store, const std::vector<std::u16string>& lines)
    {
        const std::u16string text = JoinLines(lines);
        switch (store) {
        case EStore::Memory:
            return FillDocument(doc, EDocStorage::Memory, text, file);
        case EStore::TempFile:
            return FillDocument(doc, EDocStorage::TempFile, text, file);
        case EStore::Utf8:
            return FillDocument(doc, EDocStorage::Utf8File, text, file);
        case EStore::Utf16Le:
            return FillDocument(doc, EDocStorage::Utf16File, text, file);
        case EStore::Latin1:
        case EStore::Utf16Be: {
            const bool be = store == EStore::Utf16Be;
            file = std::make_unique<CTempTestFile>(be ? Utf16BeBytes(text) : Latin1Bytes(text));
            if (ov::Failed(LoadLinesInPlace(doc, file->Path(), be ? 65538 : 28591)))
                return false;
            doc.m_bModified = 0;
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            return true;
        }
        }
        return false;
    }

    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> lines;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            lines.push_back(doc.TextOf(y));
        return lines;
    }

    /// The driver over lines [first, last] of a plain selection from (x0, first) to (x1, last).
    ov::HRESULT Convert(uint32_t id, CPointU start, CPointU& end, long& changed, std::vector<CSel>* sels = nullptr,
                        int32_t firstCell = -1, int32_t lastCell = -1, const char16_t* locale = nullptr)
    {
        const CPointU first{firstCell, firstCell < 0 ? -1 : start.y};
        const CPointU last{lastCell, lastCell < 0 ? -1 : end.y};
        return doc.DoConvert1(nullptr, start, end, id, nullptr, nullptr, &changed, first, last, sels, nullptr, 0,
                              locale);
    }

    /// The whole document.
    ov::HRESULT ConvertAll(uint32_t id, long& changed)
    {
        const int64_t last = doc.GetLineCount() - 1;
        CPointU end{doc.GetLineLength(last, true), last};
        return Convert(id, {0, 0}, end, changed);
    }
};

/// The bytes of the document's source file (empty without one).
inline std::string FileBytes(const CConvertDoc& d)
{
    if (!d.file)
        return {};
    std::string path;
    for (char16_t c : d.file->m_path)
        path += char(c);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline CSel OneLineSel(int64_t line, int32_t start, int32_t end, int32_t caret)
{
    return CSel{line, line, line, start, end, caret, 0};
}

/// A tab width (4 unless given) through the document's .editorconfig settings, spaces or
/// a tab; the host setting is put back when it goes.
struct CIndentSettings {
    CIndentSettings(CTestDoc& doc, bool spaces, int width = 4) : m_saved(g_bUseEditorconfig)
    {
        g_bUseEditorconfig = true;
        doc.m_EditConfig.m_nEcIndentStyle = spaces ? 2 : 1;
        doc.m_EditConfig.m_nEcIndentSize = width;
        doc.m_EditConfig.m_nEcTabWidth = width;
    }
    ~CIndentSettings() { g_bUseEditorconfig = m_saved; }
    CIndentSettings(const CIndentSettings&) = delete;
    CIndentSettings& operator=(const CIndentSettings&) = delete;
    bool m_saved;
};

}  // namespace convert_test
