#pragma once
// Small host hooks of the core: fixed answers and short rules about files,
// spelling, tabs, the user interface and text blocks.

#include <cstdint>
#include <string>

/// The "TempFileLock" option (`g_bTempFileLock`).
bool IsTempFileLock();
/// Saving may map the file: always true.
bool IsFileMappingSave();
/// Every path may be read at any position: always true.
bool RandomAccessOK(const char16_t* path);
/// True when ASCII bytes stand for themselves in the code page, so separator
/// positions can be adjusted bytewise: 65000, 65001, 932, 1250-1258, 28591-28599.
bool AsciiSafeForAdjustSepPos(unsigned codePage);
/// Allocates `count` UTF-16 units without raising; stores the block (or null)
/// in `*out` when `out` is given and returns it. A count with the top bit set
/// fails. The caller owns the block and frees it with std::free.
void* TextHandleAlloc(void** out, uint64_t count);
/// Does nothing.
void TextHandleUnlock(void* block);
/// True when the host installed a spell checker.
bool IsSpellAvailableHost();
/// The spell checker's status for the word [first, end): 1 misspelt, 0 correct, a failure
/// status (top bit set) when it failed, threw, gave another answer, for an empty word or
/// without a spell checker (0x80004005).
int SpellHost(const char16_t* first, const char16_t* end);
/// The host setting `m_bTagRegexp`: tag jumps use the tag expression.
bool IsTagRegexpHost();
/// The path unchanged, as a new string.
std::u16string FilterLinkFilePathHost(const char16_t* path);

namespace ov {

/// The widest tab or indent width, in columns.
inline constexpr int MaxTabSpace = 255;

/// Clamps a tab or indent width to 1..MaxTabSpace.
int ClampTabSpace(int width);

/// The tab width of a document: its configuration's tab width, unless
/// `.editorconfig` settings apply (`useEditorconfig`) and give a tab width
/// (`ecTabWidth`, 0 = not set) or a numeric indent size (`ecIndentSize`,
/// 0 = not set, 256 = "tab"). Always 1..255.
int ConfigTabSpace(bool useEditorconfig, int ecIndentSize, int ecTabWidth, int configTabSpace);
/// The indent width of a document: as `ConfigTabSpace` with the indent size
/// taking precedence over the tab width.
int ConfigIndentSpace(bool useEditorconfig, int ecIndentSize, int ecTabWidth, int configTabSpace);

/// The user-interface language number (1041 is Japanese).
unsigned GetUiLanguageHost();
/// The font slot of a code page's character set: always 0.
int CharsetIndexFromCodePageHost(unsigned codePage);
/// Copies default customize text `number` with its terminator into `buffer`
/// (`size` units): 0 "&f", 1 "Page &p/&a", 2 "!?%)]},.:;", 3 "([{", other ">|".
/// A text longer than size - 1 is cut; nothing is written when size < 1.
void GetDefaultCustomizeStringHost(int number, char16_t* buffer, int size);
/// The host's dark-theme state.
bool IsDarkThemeHost();
/// Language-server support: always false.
bool IsLspAvailableHost();

} // namespace ov
