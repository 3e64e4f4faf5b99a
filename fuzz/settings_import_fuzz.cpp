// Fuzzes the import of the Windows edition's settings: the bytes go as they are to the
// stream parser and to every list importer, and, read as UTF-16, to the structure-text
// decoder, whose bytes go to the importers of structure values. The parser must agree
// with a plain reader of the layout, every importer must leave what it promises on
// failure, and every list it gives must come back unchanged through its store. The same
// bytes, split into a configuration's four inputs, go to the configuration import and the
// colour readers.

#include "core/runtime/config/config_core.h"
#include "core/settings/import/win_blobs.h"
#include "core/settings/import/win_config.h"
#include "core/settings/import/win_lists.h"
#include "core/settings/settings_store.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/winblob/win_blob_reference.h"
#include "tests/support/winblob/win_import_check.h"

#include <algorithm>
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

CMemorySettings Saved(const CConfigCore& config)
{
    CMemorySettings store;
    SaveConfig(store, config);
    return store;
}

bool SameStore(const CMemorySettings& a, const CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
           && a.StringArrays() == b.StringArrays();
}

bool IsColorSet(const CColorInfo& colors)
{
    const size_t n = colors.m_adwTextColor.size();
    return n >= size_t(ColorItemCount) && n <= size_t(ColorItemCount + MaxExtraColorItems)
           && colors.m_adwBackColor.size() == n && colors.m_anAttr.size() == n && colors.m_adwLineColor.size() == n;
}

// A configuration's inputs from the bytes: byte 0 the version, byte 1 bit 0 a structure of
// the bytes' own length (else 6,660 bytes repeating them), byte 2 the default-highlight and
// special-syntax values, bytes 3 to 6 the lengths of the extension stream and of the
// highlight words; the colours take the rest.
void FuzzConfig(const uint8_t* d, size_t n)
{
    if (n < 7)
        return;
    const uint8_t* rest = d + 7;
    size_t left = n - 7;
    const size_t streamBytes = std::min<size_t>(left, d[3] | d[4] << 8);
    const size_t wordBytes = std::min<size_t>(left - streamBytes, d[5] | d[6] << 8);
    std::vector<uint8_t> structure(d, d + n);
    if (!(d[1] & 1)) {
        structure.resize(WindowsStructBytes);
        for (size_t i = n; i < structure.size(); ++i)
            structure[i] = structure[i % n];
        structure[3727] = d[2] % 3;          // m_byteDefHighlight
        structure[3768] = (d[2] >> 2) % 4;   // m_nSpecialSyntax
    }
    CWindowsConfigSource source;
    source.m_nVersion = 25 + d[0] % 10;
    source.m_Struct = structure;
    source.m_Stream = {rest, streamBytes};
    source.m_HiliteWords = {rest + streamBytes, wordBytes};
    source.m_Colors = {rest + streamBytes + wordBytes, left - streamBytes - wordBytes};

    CConfigCore config;
    config.m_sName = u"Fuzzed";
    config.m_setGuides = {1};
    std::vector<CWindowsCharRange> ranges(1);
    if (!LoadWindowsConfig(source, config, &ranges)) {
        CConfigCore reset;
        reset.m_sName = u"Fuzzed";
        LoadWindowsConfig(CWindowsConfigSource{}, reset);
        OV_FUZZ_CHECK(ranges.empty() && SameStore(Saved(config), Saved(reset)));
    } else {
        OV_FUZZ_CHECK(config.m_OutlineProp.m_aRules.size() <= size_t(WindowsMaxOutlineRules));
        OV_FUZZ_CHECK(ranges.size() <= source.m_Stream.size() / 8);
        OV_FUZZ_CHECK(IsColorSet(config.m_ColorInfo));
        // The record comes back through this editor's store.
        const CMemorySettings store = Saved(config);
        CConfigCore loaded;
        std::vector<CConfigLoadDrop> dropped;
        OV_FUZZ_CHECK(LoadConfig(store, loaded, &dropped) && dropped.empty());
        OV_FUZZ_CHECK(loaded.m_CustomizeInfo == config.m_CustomizeInfo);
        OV_FUZZ_CHECK(loaded.m_OutlineProp == config.m_OutlineProp && loaded.m_setGuides == config.m_setGuides);
        OV_FUZZ_CHECK(SameStore(Saved(loaded), store));
    }

    CColorInfo colors;
    if (ReadWindowsColors(source.m_Colors.data(), source.m_Colors.size(), colors, d[0] & 3)) {
        OV_FUZZ_CHECK(IsColorSet(colors));
    } else {
        OV_FUZZ_CHECK(colors.GetCount() == unsigned(ColorItemCount));
    }
    std::vector<CThemeFileTheme> themes(1);
    if (ReadWindowsThemes(rest, left, themes, d[0] & 3)) {
        for (const CThemeFileTheme& theme : themes)
            OV_FUZZ_CHECK(IsColorSet(theme.m_ColorInfo));
    } else {
        OV_FUZZ_CHECK(themes.empty());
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
    FuzzConfig(data, size);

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
