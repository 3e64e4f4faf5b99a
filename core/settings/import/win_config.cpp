#include "core/settings/import/win_config.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/settings/cut_units.h"
#include "core/settings/import/detail/blob_reader.h"
#include "core/settings/import/detail/win_struct.h"
#include "core/settings/import/win_blobs.h"

#include <algorithm>
#include <string_view>

namespace ov {
namespace {

// Language-server value and AI assist of each built-in configuration, by its number.
constexpr uint8_t BuiltInLsp[30] = {0, 0, 228, 0, 225, 0, 224, 0, 0, 0, 226, 226, 227, 229, 0,
                                    0, 0, 0,   0, 0,   0, 0,   0, 0, 0, 0,   0,   0,   0,   230};
constexpr bool BuiltInAiAssist(int number)
{
    return number == 6 || number == 17 || number == 27;
}
constexpr int MarkdownConfig = 27;

// The state a failed import leaves: built-in colours of the appearance in use, the
// initial customize record, no highlight words, outline defaults and no guides.
void ResetConfig(CConfigCore& config, std::vector<CWindowsCharRange>* ranges)
{
    if (ranges)
        ranges->clear();
    config.m_ColorInfo.SetThemeDefaults(IsDarkThemeHost());
    config.m_CustomizeInfo.Initialize();
    config.ResetHiliteState();
    config.MakeLowerDelimiters(0);
    config.m_OutlineProp = COutlineProp();
    config.m_setGuides.clear();
    config.m_nPrefixLen = static_cast<int>(std::u16string_view(config.m_CustomizeInfo.m_szPrefix).size());
    config.MakeParenPairs();
}

bool Fail(CConfigCore& config, std::vector<CWindowsCharRange>* ranges)
{
    ResetConfig(config, ranges);
    return false;
}

// A stream text into a fixed member: cut to its capacity less the terminator without
// splitting a character, the rest cleared.
template <size_t N>
void SetText(char16_t (&member)[N], std::u16string_view text)
{
    const std::u16string kept = CutUnits(text.substr(0, std::min(text.find(u'\0'), text.size())), N - 1);
    std::fill(std::begin(member), std::end(member), u'\0');
    std::copy(kept.begin(), kept.end(), member);
}

std::string NarrowToAscii(std::u16string_view text)
{
    std::string narrow(text.size(), '?');
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 128)
            narrow[i] = static_cast<char>(text[i]);
    }
    return narrow;
}

// The 32-bit values of the extension stream. False when a count promises more than the
// stream holds: guides (one number each) or ranges (two numbers and one text each).
bool ReadExtensionNumbers(CWindowsStream& stream, int32_t version, int32_t& ruleCount, CConfigCore& config,
                          std::vector<CWindowsCharRange>& ranges)
{
    COutlineProp& outline = config.m_OutlineProp;
    outline.m_nGuideMaxLevel = stream.NextInt32();
    outline.m_nBarMaxLevel = stream.NextInt32();
    outline.m_nGuideInit = stream.NextInt32();
    outline.m_nBarInit = stream.NextInt32();
    ruleCount = std::clamp(stream.NextInt32(), 0, WindowsMaxOutlineRules);
    const int32_t guides = stream.NextInt32();
    if (guides > 0 && static_cast<uint64_t>(guides) > stream.Int32Left())
        return false;
    for (int32_t i = 0; i < guides; ++i)
        config.m_setGuides.insert(stream.NextInt32());
    if (version == 2 || version == 3) {
        // No string is taken yet: every one left may be a range's properties.
        const int32_t count = stream.NextInt32();
        if (count > 0 && (static_cast<uint64_t>(count) > stream.Int32Left() / 2
                          || static_cast<uint64_t>(count) > stream.StringsLeft()))
            return false;
        ranges.resize(static_cast<size_t>(std::max(count, 0)));
        for (auto& range : ranges) {
            range.m_nMin = stream.NextInt32();
            range.m_nMax = stream.NextInt32();
        }
    }
    if (version == 1 || version == 3)
        outline.m_nAiAssistDelay = static_cast<uint32_t>(stream.NextInt32());
    return true;
}

void ReadExtensionBytes(CWindowsStream& stream, int32_t ruleCount, COutlineProp& outline)
{
    outline.m_bGuide = stream.NextByte() != 0;
    outline.m_byteIndentType = stream.NextByte();
    outline.m_bComments = stream.NextByte() != 0;
    outline.m_bHideMatchedString = stream.NextByte() != 0;
    outline.m_bBar = stream.NextByte() != 0;
    outline.m_aRules.assign(static_cast<size_t>(ruleCount), COutlineRule());
    for (auto& rule : outline.m_aRules)
        rule.m_bRegex = stream.NextByte();
}

void ReadExtensionTexts(CWindowsStream& stream, int32_t version, CConfigCore& config,
                        std::vector<CWindowsCharRange>& ranges)
{
    CCustomizeInfo& ci = config.m_CustomizeInfo;
    COutlineProp& outline = config.m_OutlineProp;
    SetText(ci.m_szRegexIgnoreIndent, stream.NextString());
    SetText(ci.m_szRegexIndentBegin, stream.NextString());
    SetText(ci.m_szRegexIndentEnd, stream.NextString());
    SetText(ci.m_szRegexIndentStatement, stream.NextString());
    SetText(ci.m_szNewLineComment1, stream.NextString());
    SetText(ci.m_szNewLineComment2, stream.NextString());
    SetText(ci.m_szInitialFolder, stream.NextString());
    for (auto& rule : outline.m_aRules) {
        rule.m_sMatch = stream.NextString();
        rule.m_sReplace = stream.NextString();
    }
    SetText(ci.m_szConfigCopiedFrom, stream.NextString());
    SetText(ci.m_szTemplateFile, stream.NextString());
    for (auto& range : ranges)
        range.m_sProps = NarrowToAscii(stream.NextString());
    if (version == 1 || version == 3) {
        outline.m_sAiAssistExtraInstruction = stream.NextString();
        outline.m_sAiAssistDontShowAfter = stream.NextString();
    }
}

// The extension stream's values, each list in its own order; a value the stream lacks
// reads as 0, off or empty.
bool ReadExtension(CWindowsStream& stream, CConfigCore& config, std::vector<CWindowsCharRange>* ranges)
{
    const int32_t version = stream.NextInt32();
    int32_t ruleCount = 0;
    std::vector<CWindowsCharRange> read;
    if (!ReadExtensionNumbers(stream, version, ruleCount, config, read))
        return false;
    ReadExtensionBytes(stream, ruleCount, config.m_OutlineProp);
    ReadExtensionTexts(stream, version, config, read);
    if (ranges)
        *ranges = std::move(read);
    return true;
}

// The extension stream, when there is one: false for a damaged or foreign stream, a
// version other than 1 to 3, or counts beyond the stream.
bool LoadExtension(std::span<const uint8_t> bytes, CConfigCore& config, std::vector<CWindowsCharRange>* ranges)
{
    if (bytes.empty())
        return true;
    CWindowsStream stream;
    if (!ParseWindowsStream(stream, bytes.data(), bytes.size(), WindowsConfigStreamTag, EWindowsStringForm::Utf16))
        return false;
    if (stream.Int32Left() == 0 || stream.m_aInt32[0] < 1 || stream.m_aInt32[0] > 3)
        return false;
    return ReadExtension(stream, config, ranges);
}

// The highlight-words blob appended to the slot's lists; the caller sorts the two sorted
// lists once (equal texts keep their order), which leaves them as one insertion after
// another would, without its quadratic time. False when the blob breaks its layout.
bool LoadHiliteWords(std::span<const uint8_t> bytes, CConfigCore& config, uint8_t slotIndex)
{
    detail::CBlobReader reader(bytes.data(), bytes.size());
    uint32_t tag = 0;
    int32_t count = 0;
    if (!reader.U32(tag) || tag != WindowsHiliteWordsTag || !reader.I32(count) || !reader.Fits(count, 12))
        return false;
    CHiliteSlot& slot = config.m_aSlots[slotIndex];
    std::u16string word;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t color = 0, length = 0;
        uint8_t flagsA = 0, flagsB = 0, matchCase = 0, insideTag = 0;
        if (!reader.U32(color) || !reader.U8(flagsA) || !reader.U8(flagsB) || !reader.U8(matchCase)
            || !reader.U8(insideTag) || !reader.U32(length) || length > MaxHiliteTextUnits)
            return false;
        word.resize(length);
        if (!reader.Units(length, word.data()))
            return false;
        const uint64_t flags = (flagsA & 3u) | (uint64_t(flagsB & 3u) << 2) | (matchCase ? HiliteCase : 0)
                               | (insideTag ? HiliteInsideTag : 0);
        // The store's entry rules: the word ends at a NUL, no colour 255, 1 to 10,000 units.
        CHilite entry;
        if (!HiliteFromStored(word, color, static_cast<int64_t>(flags), entry))
            continue;
        if (flags & HiliteRightAllBeyond)
            slot.m_bBeyond = 1;
        CHiliteList& list = entry.m_bRegExp ? slot.m_aRegex : entry.m_bCase ? slot.m_aCase : slot.m_aNoCase;
        list.push_back(std::move(entry));
    }
    return reader.Left() == 0;
}

// The defaults that depend on the edition's version and on the configuration this one
// was copied from.
void FixUpByVersion(int32_t version, CCustomizeInfo& ci)
{
    const int number = BuiltInConfigNumber(ci.m_szConfigCopiedFrom);
    if (version < 30)
        ci.m_byteLsp = number >= 0 ? BuiltInLsp[number] : 0;
    if (version < 31 && number == MarkdownConfig) {
        ci.m_nSpecialSyntax = 3;
        ci.m_byteAiAssistFlags = 1;
        ci.m_byteAiAssistConfPercent = 0;
    } else if (version <= 31) {
        ci.m_byteAiAssistFlags = BuiltInAiAssist(number) ? 1 : 0;
        ci.m_byteAiAssistConfPercent = 0;
    } else if (version == 32) {
        ci.m_byteAiAssistConfPercent = 0;
    }
}

}  // namespace

bool LoadWindowsConfig(const CWindowsConfigSource& source, CConfigCore& config,
                       std::vector<CWindowsCharRange>* ranges)
{
    ResetConfig(config, ranges);
    if (source.m_Struct.size() != WindowsStructBytes)
        return false;
    CCustomizeInfo& ci = config.m_CustomizeInfo;
    detail::ReadWindowsStruct(source.m_Struct.data(), ci);
    if (!LoadExtension(source.m_Stream, config, ranges))
        return Fail(config, ranges);
    config.m_nPrefixLen = static_cast<int>(std::u16string_view(ci.m_szPrefix).size());
    if (!source.m_Colors.empty())
        ReadWindowsColors(source.m_Colors.data(), source.m_Colors.size(), config.m_ColorInfo, 2);

    const uint8_t slot = ci.m_nSpecialSyntax == 2 ? CConfigCore::SpecialSlot : 0;
    if (slot == CConfigCore::SpecialSlot)
        config.m_aSlots[slot].m_bUsed = 1;
    AddDefaultHiliteWords(ci, config, slot);
    const bool userWords = ci.m_byteDefHighlight == 0 || ci.m_byteDefHighlight == 2;
    if (userWords && !source.m_HiliteWords.empty() && !LoadHiliteWords(source.m_HiliteWords, config, slot))
        return Fail(config, ranges);
    SortHiliteWords(config.m_aSlots[slot].m_aCase);
    SortHiliteWords(config.m_aSlots[slot].m_aNoCase);
    config.MarkFirstChars(slot);
    config.MakeLowerDelimiters(slot);

    FixUpByVersion(source.m_nVersion, ci);
    config.MakeParenPairs();
    return true;
}

}  // namespace ov
