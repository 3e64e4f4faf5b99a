/*
 * Turns the state of named controls into find flags and back, with no window toolkit involved. A
 * click's identifier goes through CommandOf; for the plain option controls TakeOptions folds the
 * page into the shared flags, and ShowFlags and then ShowHide bring a page back in line with them.
 * ShowHide and OVFindDialogInitialText may change the flags, and storing the changed value is left
 * to the caller. The remaining methods check a pattern, build or apply batch items and carry over
 * a stored lines-to-search value. The one piece of state kept here is the callback that shows the
 * window.
 */
#include "app/find/find_panel.h"

#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

/// The option boxes and their bits, in the order takeOptions writes them.
constexpr std::array<std::pair<std::string_view, uint64_t>, 5> OptionBoxes = {{
    {"IDC_CASE", ovFindReplaceCase},
    {"IDC_ONLY_WORD", ovFindReplaceOnlyWord},
    {"IDC_AROUND", ovFindAround},
    {"IDC_SEL_ONLY", ovFindReplaceSelOnly},
    {"IDC_FUZZY", ovExFindFuzzy},
}};
/// The radio buttons other than "IDC_NONE" and their bits.
constexpr std::array<std::pair<std::string_view, uint64_t>, 3> KindRadios = {{
    {"IDC_REG_EXP", ovFindReplaceRegExp},
    {"IDC_ESCAPE", ovFindReplaceEscSeq},
    {"IDC_NUMBER_RANGE", ovExFindNumberRange},
}};
// The three kinds exclude one another as a group: TakeOptions clears them all before adding one
// back, and none set means a plain search.
constexpr uint64_t KindBits = ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange;
constexpr uint64_t ovExFindEOL = uint64_t(1) << 58;
constexpr uint64_t AdvancedBits = ovFindMatchDotNL | ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF | RegexEngineMask |
                                  ovExFindNoOverlap | ovExFindLookaround | ovExFindBOL | ovExFindEOL;
constexpr int64_t MaxLinesSearch = 10'000'000;

// Stricter than On: a hidden box has no say, so TakeOptions leaves its bit as it was instead of
// clearing it.
bool Usable(const COVFindPage& page, std::string_view id)
{
    const auto it = page.find(id);
    return it != page.end() && it->second.exists && !it->second.hidden;
}

// Ignores hidden on purpose for the callers: a hidden radio button that is on still decides the
// kind in TakeOptions.
bool On(const COVFindPage& page, std::string_view id)
{
    const auto it = page.find(id);
    return it != page.end() && it->second.exists && it->second.on;
}

/// The control when the page has it, else null.
COVFindControl* Existing(COVFindPage& page, std::string_view id)
{
    const auto it = page.find(id);
    return it != page.end() && it->second.exists ? &it->second : nullptr;
}

// A function-local static is built on first use, so SetShower may run during static initialisation
// without depending on the order of files.
std::function<bool(bool, bool)>& Shower()
{
    static std::function<bool(bool, bool)> shower;
    return shower;
}

std::string Entry(uint32_t number, std::string_view english)
{
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

}  // namespace

uint64_t OVFindPanel::TakeOptions(uint64_t flags, const COVFindPage& page)
{
    // Cleared first because no radio button writes a zero: with "IDC_NONE" on, the loop below adds
    // nothing and the search becomes plain.
    flags &= ~KindBits;
    for (const auto& [id, bit] : OptionBoxes)
        if (Usable(page, id))
            flags = On(page, id) ? flags | bit : flags & ~bit;
    for (const auto& [id, bit] : KindRadios)
        if (On(page, id))
            flags |= bit;
    return flags;
}

// The reverse of TakeOptions, but hidden controls are updated too, so they are right if they are
// shown later. Controls the page lacks are skipped. Enabled states are left to ShowHide.
void OVFindPanel::ShowFlags(uint64_t flags, COVFindPage& page)
{
    for (const auto& [id, bit] : OptionBoxes)
        if (COVFindControl* control = Existing(page, id))
            control->on = (flags & bit) != 0;
    const bool kind = (flags & KindBits) != 0;
    if (COVFindControl* none = Existing(page, "IDC_NONE"))
        none->on = !kind;
    for (const auto& [id, bit] : KindRadios)
        if (COVFindControl* radio = Existing(page, id))
            radio->on = kind && (flags & bit) != 0;
}

bool OVFindPanel::SwitchesToMultiline(bool notified, bool multiline, const std::u16string& known, const std::u16string& find)
{
    // Comparing with the known text matters because option changes arrive through the same
    // notification; without it, a user who went back to one line would be switched again by the
    // next option click.
    if (!notified || multiline || find == known)
        return false;
    return std::any_of(find.begin(), find.end(), [](char16_t c) {
        return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
    });
}

bool OVFindPanel::AdvancedInUse(uint64_t flags, int64_t linesSearch)
{
    return (flags & AdvancedBits) != 0 || linesSearch != 0;
}

// Works on a local copy of the flags, so the enabled states and the title below already reflect a
// cleared selection-only bit. The result is empty when nothing has to be stored, which spares the
// caller a needless write.
std::optional<uint64_t> OVFindPanel::ShowHide(const COVFindShowHideFacts& facts, COVFindPage& page)
{
    const bool allDocuments = On(page, "IDC_OPEN_DOC");
    std::optional<uint64_t> store;
    uint64_t flags = facts.flags;
    // Searching all documents and searching in the selection exclude each other, and all documents
    // wins. The box itself is switched off further down, so that a later TakeOptions does not set
    // the bit again.
    if (allDocuments && (flags & ovFindReplaceSelOnly)) {
        flags &= ~ovFindReplaceSelOnly;
        store = flags;
    }
    if (COVFindControl* incremental = Existing(page, "IDC_INCREMENTAL")) {
        // A large file shows the box off and disabled, but the stored option is not touched, so it
        // comes back with the next ordinary document.
        incremental->on = !facts.largeFile && facts.incremental;
        incremental->enabled = !facts.largeFile;
    }
    if (COVFindControl* around = Existing(page, "IDC_AROUND"))
        around->enabled = !allDocuments;
    if (COVFindControl* selOnly = Existing(page, "IDC_SEL_ONLY")) {
        selOnly->enabled = !allDocuments;
        if (allDocuments)
            selOnly->on = false;
    }
    if (COVFindControl* word = Existing(page, "IDC_ONLY_WORD"))
        word->enabled = !(flags & ovExFindNumberRange);
    // Fuzzy search cannot be combined with an expression or a number range; SetFindFlags enforces
    // the same rule on the stored flags.
    const bool exprOrRange = (flags & (ovFindReplaceRegExp | ovExFindNumberRange)) != 0;
    if (COVFindControl* fuzzy = Existing(page, "IDC_FUZZY"))
        fuzzy->enabled = !exprOrRange;
    if (COVFindControl* fuzzyOptions = Existing(page, "IDC_FUZZY_OPTIONS"))
        fuzzyOptions->enabled = (flags & ovExFindFuzzy) && !exprOrRange;
    // Built from the plain title each time, so repeated calls do not pile up " *" marks.
    if (COVFindControl* advanced = Existing(page, "IDC_ADVANCED"))
        advanced->title = facts.advancedTitle + (AdvancedInUse(flags, facts.linesSearch) ? " *" : "");
    return store;
}

// The listed controls cover matching and the kind of search. "IDC_AROUND" and "IDC_SEL_ONLY" are
// option boxes too, but they leave the batch list unmodified.
bool OVFindPanel::MarksBatchModified(std::string_view id)
{
    for (std::string_view each : {"IDC_CASE", "IDC_ONLY_WORD", "IDC_FUZZY", "IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE",
                                  "IDC_NUMBER_RANGE"})
        if (id == each)
            return true;
    return false;
}

// CommandOf treats a non-empty answer as "this is a stored option", so adding a key here also
// changes what the click does. The count key differs from the one OVFindBar::CountMatches reads
// ("OVFindBarCount"), while the incremental and all-documents keys are the same as in OVFindBar.
std::string_view OVFindPanel::DefaultOfOption(std::string_view id)
{
    if (id == "IDC_CLOSE_FINISHED")
        return "OVFindCloseWhenFinished";
    if (id == "IDC_COUNT")
        return "OVFindCountMatches";
    if (id == "IDC_INCREMENTAL")
        return "OVFindIncremental";
    if (id == "IDC_OPEN_DOC")
        return "OVFindAllDocuments";
    return {};
}

// The order of the tests is part of the behaviour: the first match wins. A fuzzy click that turns
// the box off, or a number range click without its dialog, falls through the early rows and
// normally ends as TakeOptions.
EFindPanelCommand OVFindPanel::CommandOf(std::string_view id, const COVFindClickFacts& facts)
{
    using E = EFindPanelCommand;
    if (id.empty())
        return E::None;
    if (!DefaultOfOption(id).empty())
        return E::StoreOption;
    if (id == "IDC_FUZZY" && facts.fuzzyTurnedOnVisible)
        return E::FuzzyTurnedOn;
    if (id == "IDC_NUMBER_RANGE" && facts.numberRangeDialog)
        return E::NumberRange;
    static constexpr std::array<std::pair<std::string_view, EFindPanelCommand>, 9> Buttons = {{
        {"IDC_FIND_DOWN", E::FindNext},
        {"IDC_FIND_UP", E::FindPrevious},
        {"IDC_FIND_ALL", E::SelectAll},
        {"IDC_BOOKMARK_ALL", E::Bookmark},
        {"IDC_EXTRACT_ALL", E::Extract},
        {"IDC_REPLACE_NEXT", E::Replace},
        {"IDC_REPLACE_ALL", E::ReplaceAll},
        {"IDC_REPLACE_DLG", E::ShowReplace},
        {"IDC_FIND_DLG", E::ShowFind},
    }};
    for (const auto& [each, command] : Buttons)
        if (id == each)
            return command;
    // batchCommand may carry out the click, so it must be asked at most once and after the rows
    // above; the find and replace buttons therefore do not reach it, while "IDC_ADVANCED" and
    // "IDCANCEL" do. The null test comes first because calling an empty std::function throws.
    if (facts.batch && facts.batchCommand && facts.batchCommand())
        return E::Batch;
    if (id == "IDC_ADVANCED")
        return E::Advanced;
    if (id == "IDC_BROWSE_REG_EXP" || id == "IDC_BROWSE_REG_EXP_R")
        return E::SyntaxMenu;
    if (id == "IDC_FUZZY_OPTIONS")
        return E::FuzzyOptions;
    if (id == "IDC_BATCH_FIND_DLG" || id == "IDC_BATCH_REPLACE_DLG")
        return E::ShowBatch;
    if (id == "IDC_ADD_BATCH")
        return E::AddBatch;
    if (id == "IDCANCEL")
        return E::Cancel;
    return E::TakeOptions;
}

uint32_t OVFindPanel::SyntaxMenuKind(bool replace, bool multiline)
{
    // The multi-line bit is added to either base: 0x98 becomes 0x9C for the find box, and 0x41
    // becomes 0x45 for the replace box.
    return (replace ? 0x41u : 0x98u) | (multiline ? 0x4u : 0u);
}

int64_t OVFindPanel::PolicyOfTag(int64_t tag)
{
    // The tags do not run in policy order, so no arithmetic can replace the table. Check for -1
    // before using the result as a policy: in two's complement it has the bit of value 4 set,
    // which OVFindDialogInitialText tests for the fixed text.
    switch (tag) {
    case 1004: return 3;
    case 1005: return 1;
    case 1006: return 2;
    case 1007: return 0;
    case 1008: return 4;
    default: return -1;
    }
}

uint64_t OVFindPanel::FlagsWithBatchItem(uint64_t flags, uint64_t itemFlags)
{
    // Bits 2, 8, 44 and 48. They are replaced, not merged: an item without bit 8 turns the
    // expression off even when the current flags have it.
    constexpr uint64_t Taken = 0x1100000000104ull;
    return (flags & ~Taken) | (itemFlags & Taken);
}

bool OVFindPanel::NeedsSeparateCRLF(const std::u16string& text, uint64_t flags)
{
    if (!(flags & (ovFindReplaceEscSeq | ovFindReplaceRegExp)) || (flags & ovExFindSeparateCRLF))
        return false;
    // The text is unescaped first because the carriage return is typed as an escape sequence,
    // which the raw text would not reveal. Plain searches, and flags that already separate CR and
    // LF, have returned above.
    return UnescapeString(text.c_str(), true).find(u'\r') != std::u16string::npos;
}

// The number range is tested first, so a text with both bits set is judged as a range and is not
// compiled as an expression. A plain or escape-sequence text is accepted without a check.
std::optional<std::string> OVFindPanel::InvalidString(const std::u16string& text, uint64_t flags)
{
    if (flags & ovExFindNumberRange) {
        const CNumberLocale locale = BasicNumberLocale();
        CNumRange range;
        if (range.ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) == 0)
            return Entry(761, "An incorrect number/IP address range format was detected.");
        return std::nullopt;
    }
    if (flags & ovFindReplaceRegExp) {
        // Passes on just bits 1, 6, 8 and 32 to 34, so the other find flags do not reach the
        // compiler.
        constexpr uint64_t CompileBits = 0x700000142ull;
        CRegex* regex = NewRegexHost(flags & CompileBits, text.c_str(), nullptr, false);
        if (!regex)
            return OVLocalized("The regular expression is not valid.");
        // The expression was compiled just to see whether it can be; it is owned here and must be
        // released.
        DeleteRegexHost(regex);
    }
    return std::nullopt;
}

OVBatchItem OVFindPanel::BatchItemOf(const std::u16string& find, const std::u16string& replace, uint64_t flags, bool replaceMode)
{
    bool escapes = false;
    // Three outcomes: a text without control characters stays as it is; under one of the three
    // kinds just its control characters are escaped; a plain text is escaped whole and sets
    // escapes. A plain find string holding a tab takes the last way, so the item must be read with
    // escape sequences on.
    const auto prepare = [&](const std::u16string& text) {
        if (!NeedEscapeStringCtrl(text.c_str()))
            return text;
        if (flags & KindBits)
            return EscapeStringCtrlOnly(text.c_str());
        escapes = true;
        return EscapeString(text.c_str(), false, false, false, false);
    };
    std::u16string findText = prepare(find);
    std::u16string replaceText = replaceMode ? prepare(replace) : std::u16string();
    OVBatchItem item = OVBatchItem::ItemWithFind(std::move(findText), std::move(replaceText));
    // Must follow both prepare calls, since either text can set escapes. Outside replace mode the
    // replace text is not prepared and cannot turn escape sequences on.
    item.TakeFlags(flags | (escapes ? ovFindReplaceEscSeq : 0));
    return item;
}

void OVFindPanel::ApplyLinesSearch()
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    // Runs once per stored value, because the key is removed after its value has moved. The clamp
    // also makes the cast to int lossless: -5 becomes 0 and 20,000,000 becomes 10,000,000. A value
    // that is not a number counts as 0.
    if (defaults.Contains("OVFindLinesSearch")) {
        const int64_t lines = std::clamp<int64_t>(defaults.Int("OVFindLinesSearch").value_or(0), 0, MaxLinesSearch);
        g_HostSettings.m_nLinesSearch = int(lines);
        defaults.Remove("OVFindLinesSearch");
        OVSaveHostSettings();
    }
    OVApplyHostSettings();
}

bool OVFindPanel::ShowReplaceBatch(bool replace, bool batch)
{
    return Shower() && Shower()(replace, batch);
}

void OVFindPanel::SetShower(std::function<bool(bool replace, bool batch)> shower)
{
    Shower() = std::move(shower);
}

// The flags change on the last path alone, where a plain text for a one-line box has to be
// escaped; the caller must then search with the changed flags, or the escapes would be taken
// literally.
std::optional<std::u16string> OVFindDialogInitialText(bool multiline, uint64_t& flags,
                                                      const std::function<std::optional<std::u16string>(int64_t policy)>& textForFindInit)
{
    const int64_t policy = OVFindDialogInit();
    // The fixed text is returned as written, without escaping and without consulting the document,
    // so it also works when textForFindInit is empty.
    if (policy & 4) {
        const std::u16string fixed = Utf8ToU16(OVUserDefaults::Standard().String("OVFindInitFixed").value_or(""));
        if (fixed.empty())
            return std::nullopt;
        return fixed;
    }
    if (policy == 0 || !textForFindInit)
        return std::nullopt;
    const std::optional<std::u16string> text = textForFindInit(policy);
    if (!text || text->empty())
        return std::nullopt;
    // Tested before escape sequences, so an expression wins if both bits are set. The third
    // argument differs from the other calls here, as expression characters in the document's text
    // must be matched literally.
    if (flags & ovFindReplaceRegExp)
        return EscapeString(text->c_str(), false, false, true, false);
    if (flags & ovFindReplaceEscSeq)
        return EscapeString(text->c_str(), false, false, false, false);
    // A multi-line box can hold line breaks as they are, and a number range is not a text to
    // escape, so both take the text unchanged.
    if (multiline || (flags & ovExFindNumberRange) || !NeedEscapeStringCtrl(text->c_str()))
        return text;
    flags |= ovFindReplaceEscSeq;
    return EscapeString(text->c_str(), false, false, false, false);
}
