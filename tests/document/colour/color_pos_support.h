#pragma once
// Helpers of the colour-run tests: documents over the fixture configurations or over
// configurations built in the test, one call of each colouring form, and the colour bytes of
// a result written as one character per position.

#include "core/document/colour/colour_state.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/settings/settings_store.h"
#include "tests/document/colour/scan_attr_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace colourtest {

/// The link schemes for a scope; the list before is put back however the scope ends.
class CSchemeList {
public:
    explicit CSchemeList(std::vector<std::u16string> schemes) : m_kept(g_UriArray) { g_UriArray = std::move(schemes); }
    ~CSchemeList() { g_UriArray = m_kept; }
    CSchemeList(const CSchemeList&) = delete;
    CSchemeList& operator=(const CSchemeList&) = delete;

private:
    std::vector<std::u16string> m_kept;
};

/// A fixture configuration (tests/data/colour/config/<name>.json) as the loader reads it.
inline std::unique_ptr<CConfigCore> Fixture(const std::string& name)
{
    ov::CMemorySettings store;
    auto config = std::make_unique<CConfigCore>();
    EXPECT_TRUE(scantest::LoadStore(name, store)) << name;
    EXPECT_TRUE(ov::LoadConfig(store, *config)) << name;
    return config;
}

/// A C-like configuration ("//", "/* */", both quotes, backslash) with highlighting on and
/// no words; tests add theirs with `ov::AddHiliteWord`.
inline std::unique_ptr<CConfigCore> CLike()
{
    auto config = scantest::MakeConfig(
        0, scantest::Delims{.lc1 = u"//", .begin = u"/*", .end = u"*/", .esc = u'\\', .quotes = 3});
    config->m_CustomizeInfo.m_bHilite = true;
    scantest::Put(config->m_CustomizeInfo.m_szPrefixList, u">");
    return config;
}

/// Gives a slot a text colour, background and attribute (-3 leaves a part unchanged).
inline void SetSlot(CConfigCore& config, unsigned slot, uint32_t text, uint32_t back, int32_t attr)
{
    config.m_ColorInfo.m_adwTextColor[slot] = text;
    config.m_ColorInfo.m_adwBackColor[slot] = back;
    config.m_ColorInfo.m_anAttr[slot] = attr;
}

/// A document core over a configuration, with its tokenizer installed.
struct CColourDoc {
    std::unique_ptr<CConfigCore> config;
    CDocCore doc;

    explicit CColourDoc(std::unique_ptr<CConfigCore> c) : config(std::move(c))
    {
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
    }
    /// After the test changed the configuration: as the loader's install would.
    void Reinstall()
    {
        for (unsigned k = 0; k < CConfigCore::SlotCount; ++k)
            config->MarkFirstChars(k);
        ov::InstallTokenizer(&doc);
    }
};

/// One call's arguments beyond the text.
struct CCall {
    int32_t first = 0;
    int32_t end = -1;  // -1: the line's length
    uint8_t attr = 0;
    uint8_t tabMode = 0;
    bool noExtras = false;
    bool attrOnly = false;
    uint32_t defColor = 0x010101;
    int32_t tagPos = 0;
    int32_t tagLen = 0;
};

/// What a call left: the colour words and style bytes of the range (and the sentinels after
/// it), and the result.
struct CRuns {
    std::vector<uint32_t> words;
    std::vector<uint8_t> style;
    std::vector<uint32_t> after;  // the words after the range, as many as the array holds (up to 12)
    uint32_t result = 0;
};

inline CRuns Take(const CColorArrayInfo& info, uint32_t result)
{
    CRuns r;
    r.result = result;
    const size_t n = size_t(info.m_nTo - info.m_nFrom);
    if (info.m_adwColor.size() >= n) {
        r.words.assign(info.m_adwColor.begin(), info.m_adwColor.begin() + std::ptrdiff_t(n));
        r.style.assign(info.m_abFont.begin(), info.m_abFont.begin() + std::ptrdiff_t(n));
        for (size_t i = n; i < info.m_adwColor.size() && i < n + 12; ++i)
            r.after.push_back(info.m_adwColor[i]);
    }
    return r;
}

inline CRuns Colour(CDocCore& doc, const std::u16string& line, CCall c = {})
{
    CColorArrayInfo info;
    const int32_t end = c.end < 0 ? int32_t(line.size()) : c.end;
    const uint32_t result = doc.CalcColorPos(&info, line.c_str(), int32_t(line.size()), c.first, end, c.attr,
                                             c.tabMode, c.noExtras, c.attrOnly, c.defColor, c.tagPos, c.tagLen, 0);
    return Take(info, result);
}

/// One character per position for byte b of the words: '.' the normal slot 1, '0' to '9'
/// highlight slots 14 to 23, 'c' comment, 'd' and 's' double and single quotes, 'q' quote
/// line, 'x' script, 't' inside a tag, 'm' matching tag, 'b' bookmark, '_' slot 0.
inline std::string Slots(const CRuns& r, int b)
{
    std::string s;
    for (uint32_t w : r.words) {
        const unsigned slot = (w >> (8 * b)) & 0xFF;
        char ch = '?';
        if (slot >= 14 && slot <= 23)
            ch = char('0' + (slot - 14));
        else if (slot == 0)
            ch = '_';
        else if (slot == 1)
            ch = '.';
        else if (slot == 3)
            ch = 'q';
        else if (slot == 8)
            ch = 's';
        else if (slot == 9)
            ch = 'd';
        else if (slot == 10)
            ch = 'c';
        else if (slot == 11)
            ch = 'x';
        else if (slot == 13)
            ch = 't';
        else if (slot == 58)
            ch = 'm';
        else if (slot == 59)
            ch = 'b';
        s += ch;
    }
    return s;
}

}  // namespace colourtest
