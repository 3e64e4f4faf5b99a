#pragma once
// The speller of the application: a Hunspell dictionary pair behind the core's spell hook.

#include <memory>
#include <mutex>
#include <string>

struct Hunhandle;
struct UConverter;

namespace ov {

/// The dictionary the application opens by default (Debian's hunspell-en-us).
inline constexpr const char* DefaultSpellAff = "/usr/share/hunspell/en_US.aff";
inline constexpr const char* DefaultSpellDic = "/usr/share/hunspell/en_US.dic";

/// One opened dictionary. Words come as UTF-16 and are converted to the dictionary's own
/// encoding; a word the encoding cannot hold is misspelt. Any thread: the handle is guarded.
class CHunspellSpeller {
public:
    /// Opens the pair; null when either file is missing or the library refuses it.
    static std::unique_ptr<CHunspellSpeller> Open(const std::string& aff, const std::string& dic);
    ~CHunspellSpeller();
    CHunspellSpeller(const CHunspellSpeller&) = delete;
    CHunspellSpeller& operator=(const CHunspellSpeller&) = delete;

    /// 1 when [first, end) is misspelt, 0 when correct or empty.
    int Check(const char16_t* first, const char16_t* end);
    /// The dictionary's encoding as its affix file names it.
    const std::string& Encoding() const { return m_sEncoding; }

    /// The core's spell hook over a speller passed as context.
    static int SpellHook(const char16_t* first, const char16_t* end, void* context);

private:
    CHunspellSpeller() = default;
    std::mutex m_lock;
    Hunhandle* m_pHandle = nullptr;
    UConverter* m_pConverter = nullptr;  // null: UTF-8
    std::string m_sEncoding;
};

/// Installs speller (kept alive by the caller) as the host's speller; null removes it.
void InstallSpeller(CHunspellSpeller* speller);

}  // namespace ov
