#include "app/shell/app_info.h"

#include "app/platform/spell/hunspell_speller.h"

#include "app/settings/app_settings.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/layout/charset_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#ifndef OV_VERSION
#define OV_VERSION "0"
#endif

// ---- the once-only start ----------------------------------------------------------------------

COVCoreStart::COVCoreStart(std::vector<COVCoreStartStep> steps) : m_steps(std::move(steps)) {}

COVCoreStart::~COVCoreStart()
{
    if (m_thread.joinable())
        m_thread.join();
}

void COVCoreStart::Run()
{
    m_ranOn = std::this_thread::get_id();
    for (const COVCoreStartStep& step : m_steps)
        step.run();
}

void COVCoreStart::StartAhead()
{
    std::call_once(m_aheadOnce, [this] {
        OVSetCoreLocale();
        // Set before the thread exists, so the join sees it whenever the ahead start began.
        m_bLocaleSet = true;
        m_bAheadBegan = true;
        m_thread = OVCrashThread([this] { std::call_once(m_runOnce, [this] { Run(); }); });
    });
}

void COVCoreStart::Join()
{
    std::call_once(m_joinOnce, [this] {
        if (!m_bLocaleSet) {
            OVSetCoreLocale();
            m_bLocaleSet = true;
        }
        // Waits while the ahead thread runs the sequence; runs it here when it never began.
        std::call_once(m_runOnce, [this] { Run(); });
        if (m_thread.joinable())
            m_thread.join();
    });
}

std::string OVSetCoreLocale()
{
    for (const char* name : {"en_US.UTF-8", "C.UTF-8"})
        if (const char* set = std::setlocale(LC_CTYPE, name))
            return set;
    std::fputs("Orvane: neither en_US.UTF-8 nor C.UTF-8 is available; the C locale stays\n", stderr);
    return {};
}

// ---- the application's sequence ------------------------------------------------------------

namespace {

std::atomic<bool> g_coreStarted{false};
std::atomic<bool> g_coreStartBegan{false};

COVCoreStart& ProcessStart()
{
    static COVCoreStart start(OVCoreStartSequence());
    return start;
}

}  // namespace

std::vector<COVCoreStartStep> OVCoreStartSequence()
{
    return {
        {"core", [] { ov::StartCore(); }},
        {"string table", [] { OVLoadStringTable(); }},
        {"settings", [] { OVLoadAppSettings(); }},
        // Without a dictionary the core reports spell checking as unavailable.
        // The dictionary opens on its own thread: the core start does not wait for it.
        {"spelling", [] { OVInstallSpellerAhead(ov::DefaultSpellAff, ov::DefaultSpellDic); }},
        // Without callbacks the core writes its errors as lines on standard error.
        {"error reports", [] {}},
        {"done", [] { g_coreStarted.store(true, std::memory_order_release); }},
    };
}

void OVStartCoreAhead()
{
    g_coreStartBegan = true;
    ProcessStart().StartAhead();
}

void OVStartCore()
{
    g_coreStartBegan = true;
    ProcessStart().Join();
}

bool OVCoreStartRunning()
{
    return g_coreStartBegan.load(std::memory_order_acquire) && !OVCoreStarted();
}

bool OVCoreStarted()
{
    return g_coreStarted.load(std::memory_order_acquire);
}

// ---- spelling cache --------------------------------------------------------------------------

namespace {

struct CSpellCache {
    std::mutex lock;
    std::unordered_map<std::u16string, bool> correct;
};

// Never destroyed: threads of the core start and colouring threads may still ask while the
// process exits, after static objects would have gone.
CSpellCache& SpellCache()
{
    static CSpellCache& cache = *new CSpellCache;
    return cache;
}

}  // namespace

int OVSpellCheckCached(std::u16string_view word, const OVSpellChecker& checker)
{
    CSpellCache& cache = SpellCache();
    std::u16string key(word);
    {
        std::lock_guard guard(cache.lock);
        if (auto it = cache.correct.find(key); it != cache.correct.end())
            return it->second ? 0 : 1;
    }
    // Two threads may ask about one new word at once; both store the same answer.
    const bool correct = checker(word);
    std::lock_guard guard(cache.lock);
    if (cache.correct.size() >= OVSpellCacheMaxEntries)
        cache.correct.clear();
    cache.correct.insert_or_assign(std::move(key), correct);
    return correct ? 0 : 1;
}

namespace {

// The host's spell hook: the cache in front of the speller given as context.
int CachedSpellHook(const char16_t* first, const char16_t* end, void* context)
{
    auto* speller = static_cast<ov::CHunspellSpeller*>(context);
    return OVSpellCheckCached(std::u16string_view(first, size_t(end - first)), [speller](std::u16string_view w) {
        return speller->Check(w.data(), w.data() + w.size()) == 0;
    });
}

}  // namespace

bool OVInstallSpeller(const std::string& aff, const std::string& dic)
{
    // Every speller opened stays alive to the end of the process: a colouring thread may still
    // be inside the one being replaced. Installs happen at start (and in tests), so few pile up.
    // The list is never destroyed either, for the same reason at exit.
    static std::mutex lock;
    static auto& spellers = *new std::vector<std::unique_ptr<ov::CHunspellSpeller>>;
    std::lock_guard guard(lock);
    auto opened = ov::CHunspellSpeller::Open(aff, dic);
    g_HostSettings.m_pfnSpell = nullptr;
    g_HostSettings.m_pSpellContext = opened.get();
    g_HostSettings.m_pfnSpell = opened ? &CachedSpellHook : nullptr;
    OVForgetSpelling();
    if (!opened)
        return false;
    spellers.push_back(std::move(opened));
    return true;
}

namespace {

// A speller opening on its own thread; the hook waits for it on its first word.
struct CSpellerOpening {
    std::mutex lock;
    std::condition_variable opened;
    bool done = false;
    std::unique_ptr<ov::CHunspellSpeller> speller;
};

int OpeningSpellHook(const char16_t* first, const char16_t* end, void* context)
{
    auto* opening = static_cast<CSpellerOpening*>(context);
    ov::CHunspellSpeller* speller = nullptr;
    {
        std::unique_lock wait(opening->lock);
        opening->opened.wait(wait, [opening] { return opening->done; });
        speller = opening->speller.get();
    }
    // A dictionary that was there but could not be read marks nothing.
    return speller ? CachedSpellHook(first, end, speller) : 0;
}

bool Readable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

bool OVInstallSpellerAhead(const std::string& aff, const std::string& dic)
{
    g_HostSettings.m_pfnSpell = nullptr;
    OVForgetSpelling();
    if (!Readable(aff) || !Readable(dic))
        return false;
    // Kept to the end of the process, as every installed speller: a colouring thread may
    // still be inside it, and the opening thread may still run at exit.
    static std::mutex lock;
    static auto* openings = new std::vector<CSpellerOpening*>;
    auto* opening = new CSpellerOpening;
    {
        std::lock_guard guard(lock);
        openings->push_back(opening);
    }
    g_HostSettings.m_pSpellContext = opening;
    g_HostSettings.m_pfnSpell = &OpeningSpellHook;
    OVCrashThread([opening, aff, dic] {
        std::unique_ptr<ov::CHunspellSpeller> speller = ov::CHunspellSpeller::Open(aff, dic);
        {
            std::lock_guard guard(opening->lock);
            opening->speller = std::move(speller);
            opening->done = true;
        }
        opening->opened.notify_all();
    }).detach();
    return true;
}

OVSpellerState OVSpellerStateNow()
{
    if (!g_HostSettings.m_pfnSpell)
        return OVSpellerState::None;
    if (g_HostSettings.m_pfnSpell != &OpeningSpellHook)
        return OVSpellerState::Ready;
    auto* opening = static_cast<CSpellerOpening*>(g_HostSettings.m_pSpellContext);
    std::unique_lock wait(opening->lock);
    opening->opened.wait(wait, [opening] { return opening->done; });
    return opening->speller ? OVSpellerState::Ready : OVSpellerState::Failed;
}

void OVForgetSpelling()
{
    CSpellCache& cache = SpellCache();
    std::lock_guard guard(cache.lock);
    cache.correct.clear();
}

size_t OVSpellCacheSize()
{
    CSpellCache& cache = SpellCache();
    std::lock_guard guard(cache.lock);
    return cache.correct.size();
}

// ---- text through a document -----------------------------------------------------------------

namespace {

std::unique_ptr<CBasicDoc> DocumentOf(std::string_view text, const CConfigCore& config, const CCharsetInfo& charset)
{
    auto doc = std::make_unique<CBasicDoc>(&config, &charset);
    doc->NewDocument(0);
    const std::u16string units = Utf8ToU16(text);
    if (!units.empty()) {
        CPointU pos {};
        doc->InsertStringLogical(pos, units.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    }
    return doc;
}

}  // namespace

std::string OVTextThroughDocument(std::string_view text)
{
    const CConfigCore config;
    const CCharsetInfo charset(1);
    return U16ToUtf8(DocumentOf(text, config, charset)->GetText());
}

int64_t OVLinesOfText(std::string_view text)
{
    const CConfigCore config;
    const CCharsetInfo charset(1);
    return DocumentOf(text, config, charset)->GetLogicalLines();
}

std::string OVAppVersion()
{
    return OV_VERSION;
}
