#pragma once
// Helpers of the tokenizer tests: configurations built from delimiter lists or read from the
// fixtures under tests/data/colour/config, and the trace of the calls over one line.

#include "core/document/colour/scan_attr.h"
#include "core/runtime/config/config_core.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scantest {

/// The delimiters of one configuration.
struct Delims {
    const char16_t* lc1 = u"";
    const char16_t* lc2 = u"";
    const char16_t* begin = u"";
    const char16_t* end = u"";
    char16_t esc = 0;
    uint8_t quotes = 0;
    char16_t tagLeft = 0;
    char16_t tagRight = 0;
    const char16_t* scriptBegin = u"";
    const char16_t* scriptEnd = u"";
};

template <size_t N>
void Put(char16_t (&dest)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i < N; ++i)
        dest[i] = text[i];
    if (i < N)
        dest[i] = 0;  // a text of N units is stored without its terminator
}

inline CCustomizeInfo Props(const Delims& d, uint8_t mode)
{
    CCustomizeInfo ci{};
    ci.m_nSpecialSyntax = mode;
    Put(ci.m_szNewLineComment1, d.lc1);
    Put(ci.m_szNewLineComment2, d.lc2);
    Put(ci.m_szMultiCommentBegin, d.begin);
    Put(ci.m_szMultiCommentEnd, d.end);
    ci.m_chEscape = d.esc;
    ci.m_bQuoteType = d.quotes;
    ci.m_chTagLeft = d.tagLeft;
    ci.m_chTagRight = d.tagRight;
    Put(ci.m_szScriptBegin, d.scriptBegin);
    Put(ci.m_szScriptEnd, d.scriptEnd);
    return ci;
}

/// A configuration of mode with its own delimiters and embedded kinds filled as a loader would.
inline std::unique_ptr<CConfigCore> MakeConfig(uint8_t mode, const Delims& own,
                                               const std::vector<std::pair<int, Delims>>& kinds = {})
{
    auto c = std::make_unique<CConfigCore>();
    c->m_CustomizeInfo = Props(own, mode);
    c->MakeLowerDelimiters(mode == 2 ? CConfigCore::SpecialSlot : 0);
    for (const auto& [kind, d] : kinds)
        c->FillSlotFromProps(unsigned(kind), Props(d, 0));
    return c;
}

// Delimiter sets of the languages the tests embed.
inline const Delims Html{.begin = u"<!--", .end = u"-->", .tagLeft = u'<', .tagRight = u'>'};
inline const Delims JavaScript{.lc1 = u"//", .begin = u"/*", .end = u"*/", .esc = u'\\', .quotes = 3};
inline const Delims Css{.begin = u"/*", .end = u"*/", .esc = u'\\', .quotes = 3};
inline const Delims VbScript{.lc1 = u"'", .lc2 = u"rem", .quotes = 2};

inline std::string FixturePath(const std::string& name)
{
    return std::string(OV_TEST_DATA_DIR) + "/colour/config/" + name;
}

inline std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// Reads a configuration fixture (settings-store file) into store.
inline bool LoadStore(const std::string& name, ov::CMemorySettings& store)
{
    return ov::LoadSettingsFile(Widen(FixturePath(name + ".json")).c_str(), store);
}

/// The lines of a sample text (UTF-8 without anything beyond ASCII), split on LF.
inline std::vector<std::u16string> SampleLines(const std::string& name)
{
    std::vector<std::u16string> lines(1);
    FILE* f = std::fopen(FixturePath(name).c_str(), "rb");
    if (!f)
        return {};
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        if (ch == '\n')
            lines.emplace_back();
        else if (ch != '\r')
            lines.back().push_back(char16_t(ch));
    }
    std::fclose(f);
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

/// The calls over one line as text: "run,resume:attr" per transition, then "none",
/// "comment@n" (with the line-end out-argument), or nothing when the line was used up.
template <typename TScan>
std::string Trace(TScan scan, uint8_t attr, const std::u16string& line, uint8_t* endAttr = nullptr)
{
    std::string out;
    const char16_t* text = line.c_str();
    const char16_t* p = text;
    char buf[64];
    for (int guard = 0; guard < 10000; ++guard) {
        const char16_t* runEnd = reinterpret_cast<const char16_t*>(1);
        const char16_t* lineEnd = nullptr;
        const char16_t* next = scan(p, attr, &runEnd, &lineEnd);
        if (!out.empty())
            out += ' ';
        if (!next) {
            out += runEnd ? "none(run set)" : "none";
            break;
        }
        if (next == ScanRestIsComment) {
            std::snprintf(buf, sizeof buf, "comment@%d", lineEnd ? int(lineEnd - text) : -1);
            out += buf;
            if (runEnd)
                out += "(run set)";
            break;
        }
        std::snprintf(buf, sizeof buf, "%d,%d:%02x", runEnd ? int(runEnd - text) : -1, int(next - text), attr);
        out += buf;
        if (next < p || next > text + line.size()) {
            out += " bad-resume";
            break;
        }
        if (!*next)
            break;
        p = next;
    }
    if (endAttr)
        *endAttr = attr;
    return out;
}

}  // namespace scantest
