// The tokenizer records of the four colouring-attribute modes, their install where a document
// takes its configuration, and the filling of embedded kinds before any scan pass.

#include "core/document/colour/scan_attr.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <mutex>

namespace ov {
namespace {

constexpr CCommentTokenizer MakeTokenizer(uint8_t mode, bool off)
{
    return {{&ScanAttrModeDefault, &ScanAttrMode1, &ScanAttrMode2, &ScanAttrMode3}, mode, off};
}

// One record per mode (0 to 3), with and without the tokenizer-off flag.
constexpr CCommentTokenizer Tokenizers[4][2] = {
    {MakeTokenizer(0, false), MakeTokenizer(0, true)},
    {MakeTokenizer(1, false), MakeTokenizer(1, true)},
    {MakeTokenizer(2, false), MakeTokenizer(2, true)},
    {MakeTokenizer(3, false), MakeTokenizer(3, true)},
};

// Fills of embedded kinds write the shared configuration; one at a time.
std::mutex g_mxFill;

thread_local bool t_bServerKindWriter = false;

}  // namespace

const CCommentTokenizer* TokenizerFor(const CConfigCore* config)
{
    if (!config)
        return nullptr;
    const uint8_t mode = config->m_CustomizeInfo.m_nSpecialSyntax;
    // Every mode but 1, 2 and 3 is the default family under mode 0.
    const uint8_t family = mode <= 3 ? mode : 0;
    return &Tokenizers[family][config->m_bNoDelimiter & 1];
}

void InstallTokenizer(CDocCore* doc)
{
    {
        std::lock_guard lock(g_mxFill);
        doc->m_pTokenizer = TokenizerFor(doc->m_pConfig);
        doc->m_byLoadedAttrs = 0;
        doc->m_bScanKindsPrepared.store(false, std::memory_order_release);
    }
    // Colours, triples and compiled highlight items all came from the old configuration.
    doc->ClearColourState();
}

const char16_t* EmbeddedKindName(uint8_t mode, uint8_t kind, uint8_t serverScriptKind)
{
    static constexpr const char16_t* Names[6] = {u"HTML", u"VBScript", u"JavaScript", u"PerlScript", u"CSS", u"Script"};
    if ((mode != 1 && mode != 2) || kind < 1 || kind > 6)
        return nullptr;
    if (kind < 6)
        return Names[kind];
    if (mode == 2)
        return nullptr;  // the document's own configuration
    return serverScriptKind == 4 || serverScriptKind > 5 ? Names[5] : Names[serverScriptKind];
}

void PrepareScanKinds(CDocCore* doc)
{
    if (doc->m_bScanKindsPrepared.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(g_mxFill);
    if (doc->m_bScanKindsPrepared.load(std::memory_order_relaxed))
        return;
    const CConfigCore* config = doc->m_pConfig;
    const uint8_t mode = config ? config->m_CustomizeInfo.m_nSpecialSyntax : 0;
    if (mode >= 1 && mode <= 3 && g_HostSettings.m_pfnLoadConfigAttr) {
        for (uint8_t kind = 1; kind <= 6; ++kind) {
            const uint8_t bit = uint8_t(1u << kind);
            if ((mode == 2 && kind == CConfigCore::SpecialSlot) || (doc->m_byLoadedAttrs & bit))
                continue;
            const uint32_t index = doc->ConfigIndexOfAttr(kind);
            const char16_t* name = index < 30 ? doc->EmbeddedConfigName(index) : nullptr;
            if (!name || !*name)
                continue;
            doc->m_byLoadedAttrs |= bit;
            g_HostSettings.m_pfnLoadConfigAttr(doc, kind, name, g_HostSettings.m_pLoadConfigAttrContext);
        }
    }
    doc->m_bScanKindsPrepared.store(true, std::memory_order_release);
}

CServerKindWriter::CServerKindWriter() : m_bWas(t_bServerKindWriter)
{
    t_bServerKindWriter = true;
}

CServerKindWriter::~CServerKindWriter()
{
    t_bServerKindWriter = m_bWas;
}

bool CServerKindWriter::Active()
{
    return t_bServerKindWriter;
}

}  // namespace ov
