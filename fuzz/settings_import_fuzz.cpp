// Fuzzes the import of the Windows edition's settings: the bytes go as they are to the
// stream parser and to every list importer, and, read as UTF-16, to the structure-text
// decoder, whose bytes go to the importers of structure values. The parser must agree
// with a plain reader of the layout, every importer must leave what it promises on
// failure, and every list it gives must come back unchanged through its store.

#include "core/settings/import/win_blobs.h"
#include "core/settings/import/win_lists.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/winblob/win_blob_reference.h"
#include "tests/support/winblob/win_import_check.h"

#include <cstring>
#include <vector>

namespace {

using namespace ov;

void FuzzStream(const std::vector<uint8_t>& bytes)
{
    const uint32_t tag = bytes.size() >= 4 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                                                 | uint32_t(bytes[3]) << 24
                                           : 0;
    for (EWindowsStringForm form : {EWindowsStringForm::Utf8, EWindowsStringForm::Utf16}) {
        CWindowsStream stream;
        OV_FUZZ_CHECK(ParseWindowsStream(stream, bytes.data(), bytes.size(), tag, form)
                      == test::IsValidStream(bytes, tag, form));
    }
}

template <typename TList, typename TRead>
void FuzzList(const std::vector<uint8_t>& bytes, TRead read)
{
    TList list(1);
    size_t leftOut = 0;
    if (!read(bytes.data(), bytes.size(), list, &leftOut)) {
        OV_FUZZ_CHECK(list.empty() && leftOut == 0);
        return;
    }
    OV_FUZZ_CHECK(test::CheckImported(list).empty());
}

void FuzzImporters(const std::vector<uint8_t>& bytes)
{
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    FuzzList<std::vector<CSV>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsCsvModes(p, s, l, o); });
    FuzzList<std::vector<CWindowsUriScheme>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsUriSchemes(p, s, l, o); });
    FuzzList<std::vector<CFileAssociation>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsAssociations(p, s, l, o); });
    FuzzList<std::vector<CFindReplacePair>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsBatchList(p, s, l, o); });
    FuzzList<std::vector<CSnipData>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsSnippets(p, s, l, o); });
    FuzzList<std::vector<CFindHilite>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsFindHilite(p, s, l, o); });
    FuzzList<std::vector<uint16_t>>(bytes, [](auto p, auto s, auto& l, auto o) { return ReadWindowsCodePages(p, s, l, o); });
    FuzzList<std::vector<CAIItemCore>>(bytes, [](auto p, auto s, auto& l, auto o) {
        CAIItemCore last;
        return ReadWindowsAIPrompts(p, s, l, &last, o);
    });

    CFuzzyCore fuzzy;
    fuzzy.m_nPercent = -7;
    if (ReadWindowsFuzzy(d, n, fuzzy))
        OV_FUZZ_CHECK(test::CheckImported(fuzzy).empty());
    else
        OV_FUZZ_CHECK(fuzzy.m_nPercent == -7);

    CActiveItems items;
    items.m_item[0][0].m_nAction = 3;
    const bool itemsRead = ReadWindowsActiveItems(d, n, items);
    OV_FUZZ_CHECK(itemsRead ? test::CheckImported(items).empty() : items == CActiveItems());

    // The menu's number is the one its tag names, so a menu stream can be read.
    const uint32_t menu = n >= 4 ? ((uint32_t(d[1]) | uint32_t(d[2]) << 8) - (WindowsMenuTag >> 8)) : 0;
    std::vector<CMenuEntry> entries(1);
    if (ReadWindowsMenu(d, n, static_cast<int>(menu & 15), entries))
        OV_FUZZ_CHECK(test::CheckImportedMenu(entries, static_cast<int>(menu & 15)).empty());
    else
        OV_FUZZ_CHECK(entries.empty());

    std::vector<CMarkerCore> markers(1);
    markers[0].m_strWord = u"kept";
    if (ReadWindowsMarkers(d, n, markers)) {
        OV_FUZZ_CHECK(markers[0].m_strWord == u"kept" && test::CheckImported(markers).empty());
    } else {
        OV_FUZZ_CHECK(markers.size() == 1 && markers[0].m_strWord == u"kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The settings text has tests of its own; here the lists go from save straight to load.
    ov::test::g_bCheckThroughJson = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    FuzzStream(bytes);
    FuzzImporters(bytes);

    // The same bytes as a structure text of UTF-16 units; what it decodes to is a structure
    // value, as the associations and markers are kept.
    std::vector<char16_t> text(size / 2);
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    std::vector<uint8_t> decoded = {1};
    const bool ok = DecodeIniStruct(text.data(), text.size(), decoded);
    OV_FUZZ_CHECK(ok || decoded.empty());
    if (ok) {
        OV_FUZZ_CHECK(decoded.size() * 2 + 2 == text.size());
        FuzzImporters(decoded);
    }
    return 0;
}
