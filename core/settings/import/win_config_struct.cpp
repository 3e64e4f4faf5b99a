/*
 * Decodes the Windows edition's configuration structure, a flat run of little-endian bytes, into
 * the customize record. One table of offsets and members drives everything: it is expanded once
 * into the constexpr list that WindowsStructMembers hands out and once into a ReadMember call per
 * entry in ReadWindowsStruct. The type of the member picks the ReadMember overload, and with it
 * how the bytes are turned into a value. No length is tested here, so a caller must pass a full
 * buffer of WindowsStructBytes, as LoadWindowsConfig does by comparing the size first.
 */
#include "core/settings/import/detail/win_struct.h"

#include "core/runtime/config/customize_info.h"
#include "core/settings/cut_units.h"
#include "core/settings/import/win_config.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

// The members of the structure, X(offset, member), in offset order. The bytes between
// them that no member names are skipped.
#define OV_WINDOWS_STRUCT_MEMBERS(X) \
    X(0, m_alfScreen) \
    X(1840, m_alfPrint) \
    X(3680, m_ptShowScrollBar) \
    X(3688, m_nPrinterMarginTop) \
    X(3692, m_nPrinterMarginBottom) \
    X(3696, m_nPrinterMarginLeft) \
    X(3700, m_nWrapMode) \
    X(3704, m_nMarginNormal) \
    X(3708, m_nMarginQuote) \
    X(3712, m_nTabSpace) \
    X(3716, m_nEncodingRead) \
    X(3720, m_nLineSpace) \
    X(3721, m_nCharSpace) \
    X(3722, m_wParenPairBits) \
    X(3724, m_nLineSpacePrint) \
    X(3725, m_bAutoCompleteParen) \
    X(3726, m_byteMinimapAspectPercent) \
    X(3727, m_byteDefHighlight) \
    X(3728, m_nAS) \
    X(3732, m_bShowUserDefinedGuides) \
    X(3733, m_byteScrollFlags) \
    X(3734, m_bTrackChanges) \
    X(3735, m_bPreferUtf8) \
    X(3736, m_nAutoSaveTime) \
    X(3740, m_nCheckFileChanged) \
    X(3741, m_bCheckFileDeleted) \
    X(3748, m_nEncodingNew) \
    X(3752, m_nCrLfNew) \
    X(3756, m_bShowOneLineAbove) \
    X(3757, m_bRememberVisitedLinks) \
    X(3758, m_bFixedPitchFont) \
    X(3759, m_byteMinimapZoomPercent) \
    X(3760, m_nEncodingWrite) \
    X(3764, m_nCrLfWrite) \
    X(3765, m_bEnsureFinalNL) \
    X(3767, m_byteAiAssistOutput) \
    X(3768, m_nSpecialSyntax) \
    X(3769, m_byteAiAssistInput) \
    X(3770, m_byteAiAssistConfPercent) \
    X(3771, m_byteAiAssistFlags) \
    X(3772, m_chEscape) \
    X(3774, m_bPasteAnsi) \
    X(3775, m_bNewTemplate) \
    X(3776, m_bSaveAsNameEntity) \
    X(3777, m_bInsertSpacesTab) \
    X(3778, m_chIndentBegin) \
    X(3780, m_chIndentEnd) \
    X(3782, m_chEndOfStatement) \
    X(3784, m_nIndentSpace) \
    X(3788, m_bNoSpaceEdge) \
    X(3789, m_byteOpenFileInQuotes) \
    X(3790, m_bShowScrollOnlyActive) \
    X(3791, m_bWrapPagePrint) \
    X(3792, m_nPrinterMarginRight) \
    X(3796, m_nMaxFindHilite) \
    X(3800, m_bPromptInvalidChar) \
    X(3801, m_byteUntitled) \
    X(3802, m_byteMonitorInterval) \
    X(3803, m_bVirtualSpace) \
    X(3804, m_byteSmoothScrollSpeed) \
    X(3805, m_bShowIndentGuides) \
    X(3806, m_bHorzGrid) \
    X(3807, m_bSelectInURL) \
    X(3808, m_bRegexIndent) \
    X(3809, m_byteDetectSV) \
    X(3810, m_bDetectTSV) \
    X(3811, m_bDetectDSV) \
    X(3812, m_bSpellQuote) \
    X(3813, m_bSpellSingleQuotes) \
    X(3814, m_bSpellDoubleQuotes) \
    X(3815, m_bSpellComment) \
    X(3816, m_bSpellScript) \
    X(3817, m_bSpellInTag) \
    X(3818, m_bSpellHilite) \
    X(3819, m_bSpellHyperlink) \
    X(3820, m_bSpellRest) \
    X(3821, m_bSpell) \
    X(3822, m_bSpellCamelCase) \
    X(3823, m_byteLsp) \
    X(3824, m_bEnableHeader) \
    X(3825, m_bEnableFooter) \
    X(3826, m_bHighlightMatchingTag) \
    X(3827, m_bPromptRename) \
    X(3828, m_abUrlChar) \
    X(3956, m_bNotepadDiary) \
    X(3957, m_bPrintLineNum) \
    X(3958, m_bPromptNullFile) \
    X(3959, m_bytePromptCrLf) \
    X(3960, m_bShowEOF) \
    X(3961, m_bShowCR) \
    X(3962, m_bShowTab) \
    X(3963, m_byteShowLineNum) \
    X(3964, m_bShowLogicalLine) \
    X(3965, m_bWordWrap) \
    X(3966, m_bFaceWrap) \
    X(3967, m_bKinsokuWrap) \
    X(3968, m_bSaveTabToSpace) \
    X(3969, m_bSaveInsertCR) \
    X(3970, m_bUseRecycleBin) \
    X(3971, m_bAutoIndent) \
    X(3972, m_bWrapIndent) \
    X(3973, m_bHilite) \
    X(3976, m_bLinkDblclick) \
    X(3977, m_bFullPath) \
    X(3978, m_byteValidator) \
    X(3979, m_bCrLfSeparateMark) \
    X(3980, m_bShowRuler) \
    X(3981, m_bAutoSave) \
    X(3982, m_bDeleteEmpty) \
    X(3983, m_bSaveNotModified) \
    X(3984, m_bBackupFolder) \
    X(3985, m_bFolderIfRecycleFailed) \
    X(3986, m_bAutoSaveFolder) \
    X(3987, m_bRenameBackup) \
    X(3988, m_bControlIME) \
    X(3989, m_bRenameAutoSave) \
    X(3990, m_bBackupSame) \
    X(3991, m_bShowDbSpace) \
    X(3992, m_bInitialFolder) \
    X(3993, m_bPageVScroll) \
    X(3994, m_bPageHScroll) \
    X(3995, m_bHalfPageScroll) \
    X(3996, m_bDetectUnicode) \
    X(3997, m_bAllowCtrlChars) \
    X(3998, m_bMoveCursorScroll) \
    X(3999, m_bHorzLine) \
    X(4000, m_bVertLine) \
    X(4001, m_byteScrollFlagsEx) \
    X(4002, m_bFastKeyRepeat) \
    X(4003, m_bDBCharUrl) \
    X(4004, m_bKanaUrl) \
    X(4005, m_bShowPage) \
    X(4006, m_bUsePrinterFont) \
    X(4007, m_bSignatureNew) \
    X(4008, m_byteCharCheck) \
    X(4009, m_bSignatureWrite) \
    X(4010, m_bIgnoreColorPrint) \
    X(4011, m_bNoFullPathIfNotActive) \
    X(4012, m_bSmoothScroll) \
    X(4013, m_bNoChangeCrLf) \
    X(4014, m_bShowSpace) \
    X(4015, m_bWordWrapMark) \
    X(4016, m_bPrintSeparatingLines) \
    X(4017, m_bSameFontPrint) \
    X(4018, m_bHiliteCorresParen) \
    X(4019, m_bSelectInQuotes) \
    X(4020, m_bDetectUTF8) \
    X(4021, m_bDetectCharset) \
    X(4022, m_bDetectAll) \
    X(4023, m_byteDeleteSpaceEnd) \
    X(4024, m_bSaveAsEntity) \
    X(4025, m_bShowControl) \
    X(4026, m_bQuoteType) \
    X(4028, m_chKanjiInChar) \
    X(4030, m_chKanjiOutChar) \
    X(4032, m_chTagLeft) \
    X(4034, m_chTagRight) \
    X(4036, m_szHeader) \
    X(4276, m_szScriptBegin) \
    X(4292, m_szFooter) \
    X(4532, m_szScriptEnd) \
    X(4548, m_szPrefix) \
    X(4708, m_szKinsokuBegin) \
    X(4964, m_szKinsokuEnd) \
    X(5220, m_szDefExt) \
    X(5476, m_szPrefixList) \
    X(5556, m_szBackupPath) \
    X(6076, m_szAutoSavePath) \
    X(6596, m_szMultiCommentBegin) \
    X(6628, m_szMultiCommentEnd)

namespace {

// Puts the value together byte by byte, lowest first, so neither the byte order of the host nor
// the alignment of `p` matters. The bytes 10 27 (hex) give 0x2710, which is 10,000.
template <typename T>
T LoadLittle(const uint8_t* p)
{
    // The sum is built unsigned so that a set top bit is just another bit; the final cast turns FF
    // FF FF FF into -1 for an int32_t.
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<std::make_unsigned_t<T>>(v | (std::make_unsigned_t<T>(p[i]) << (8 * i)));
    return static_cast<T>(v);
}

// A switch is on for any byte but 0: a raw byte of 2 or 255 is no valid bool.
void ReadMember(const uint8_t* p, bool& member)
{
    member = *p != 0;
}

// Takes numbers and single characters of any width. bool is an integral type too, but the plain
// overload above wins over a template for it, so switches still go through the test against 0. A
// member of a type that no overload takes, such as an enum, fails to compile.
template <typename T>
    requires std::is_integral_v<T> || std::is_same_v<T, char16_t>
void ReadMember(const uint8_t* p, T& member)
{
    member = LoadLittle<T>(p);
}

// A text of N units ends at its last unit at the latest; a cut there drops a high
// surrogate it would leave alone. The units behind the end are cleared.
template <size_t N>
void ReadMember(const uint8_t* p, char16_t (&member)[N])
{
    // The units are decoded into a local array first, because the source bytes may be unaligned
    // and have to be put in host order before they can be searched as text.
    char16_t units[N];
    for (size_t i = 0; i < N; ++i)
        units[i] = LoadLittle<char16_t>(p + 2 * i);
    // Without a NUL the search ends at units + N and the view spans all N units; CutUnits then
    // makes room for the terminator. A 32-unit text with no NUL keeps 31 units, or 30 when the
    // 31st is a high surrogate.
    const std::u16string_view text(units, std::find(units, units + N, u'\0') - units);
    const std::u16string kept = ov::CutUnits(text, N - 1);
    // Clearing the whole member before the copy also writes the terminator: at most N - 1 units
    // are kept, so the last one stays 0.
    std::fill(std::begin(member), std::end(member), u'\0');
    std::copy(kept.begin(), kept.end(), member);
}

// Single bytes have no order to undo, so the array is copied as it is, without the end search and
// the terminator that the text overload applies.
template <size_t N>
void ReadMember(const uint8_t* p, uint8_t (&member)[N])
{
    std::memcpy(member, p, N);
}

// Two 32-bit coordinates, x first. The 8 bytes read here must agree with the width StructWidth
// gives for this type.
void ReadMember(const uint8_t* p, CPointInt& member)
{
    member.x = LoadLittle<int32_t>(p);
    member.y = LoadLittle<int32_t>(p + 4);
}

// The 92-byte font record: five 32-bit numbers, eight bytes, a face name of 32 units.
void ReadMember(const uint8_t* p, CLogFont& font)
{
    font.lfHeight = LoadLittle<int32_t>(p);
    font.lfWidth = LoadLittle<int32_t>(p + 4);
    font.lfEscapement = LoadLittle<int32_t>(p + 8);
    font.lfOrientation = LoadLittle<int32_t>(p + 12);
    font.lfWeight = LoadLittle<int32_t>(p + 16);
    // The order of these pointers is the order of the bytes 20 to 27 in the record. Swapping two
    // of them would still compile and exchange two font attributes.
    uint8_t* bytes[] = {&font.lfItalic,       &font.lfUnderline,     &font.lfStrikeOut, &font.lfCharSet,
                        &font.lfOutPrecision, &font.lfClipPrecision, &font.lfQuality,   &font.lfPitchAndFamily};
    for (size_t i = 0; i < std::size(bytes); ++i)
        *bytes[i] = p[20 + i];
    // The text overload reads the face name, so it is terminated even when all 32 units in the
    // record are used.
    ReadMember(p + 28, font.lfFaceName);
}

// 20 bytes of numbers, 8 single bytes and 64 bytes of face name. It is the stride between records
// as well, in place of sizeof(CLogFont), which is a matter of the in-memory type.
constexpr size_t FontRecordBytes = 92;

// Reads as many records as the member has elements. The table leaves 1,840 bytes for m_alfScreen
// and again for m_alfPrint, and 1,840 / 92 is 20 records each.
template <size_t N>
void ReadMember(const uint8_t* p, CLogFont (&fonts)[N])
{
    for (size_t i = 0; i < N; ++i)
        ReadMember(p + FontRecordBytes * i, fonts[i]);
}

// Width of a member in the structure: its own size, except for fonts (92-byte records).
template <typename T>
constexpr uint32_t StructWidth()
{
    if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, CLogFont>)
        return static_cast<uint32_t>(FontRecordBytes * std::extent_v<T>);
    else if constexpr (std::is_same_v<T, CPointInt>)
        return 8;
    else
        return static_cast<uint32_t>(sizeof(T));
}

// Makes one list entry from a table line: the name as text, the offset, and the width derived from
// the member's declared type, so the width follows when that type changes.
#define OV_MEMBER_ENTRY(offset, name) {#name, offset, StructWidth<decltype(CCustomizeInfo::name)>()},
constexpr ov::CWindowsStructMember StructMembers[] = {OV_WINDOWS_STRUCT_MEMBERS(OV_MEMBER_ENTRY)};
#undef OV_MEMBER_ENTRY

// With the last offset at 6,628 this holds only if the last member is 32 bytes wide, since the
// structure has 6,660. It looks at the final entry alone, so an offset changed further up has to
// be checked by hand.
static_assert(StructMembers[std::size(StructMembers) - 1].m_nOffset
                      + StructMembers[std::size(StructMembers) - 1].m_nBytes
                  == ov::WindowsStructBytes,
              "the last member ends the structure");

}  // namespace

namespace ov {

// The span refers to a constant array with static lifetime, so a caller may keep it.
std::span<const CWindowsStructMember> WindowsStructMembers()
{
    return StructMembers;
}

namespace detail {

// Members that the table doesn't name keep what `info` held before, which is why LoadWindowsConfig
// initializes the record first. Numbers are stored as read, without any range check.
void ReadWindowsStruct(const uint8_t* bytes, CCustomizeInfo& info)
{
#define OV_READ_MEMBER(offset, name) ReadMember(bytes + (offset), info.name);
    OV_WINDOWS_STRUCT_MEMBERS(OV_READ_MEMBER)
#undef OV_READ_MEMBER
}

}  // namespace detail
}  // namespace ov
