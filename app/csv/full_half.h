#pragma once
// The width-conversion tables the application builds for the core: the conversion flags word,
// the four pairing options and how they are remembered ("OVConvertOptions"), the kinds of
// characters, the default table of a flags word, and the steps that make a table's lookup
// lists agree with its row switches before it goes to the core. No toolkit; main thread only
// (the core only reads a finished table, from any thread).

#include "core/runtime/host/width/full_half.h"

#include <cstdint>
#include <string>
#include <string_view>

class OVUserDefaults;

// ---- the conversion flags word ---------------------------------------------------------------

inline constexpr uint32_t FullHalfConversionMask = 0xF000F;
inline constexpr uint32_t FullHalfToFull = 2;  ///< half width to full width
inline constexpr uint32_t FullHalfToHalf = 3;  ///< full width to half width
inline constexpr uint32_t FullHalfYen = 0x10;         ///< U+005C pairs with U+FFE5
inline constexpr uint32_t FullHalfWon = 0x20;         ///< U+005C pairs with U+FFE6
inline constexpr uint32_t FullHalfApostrophe = 0x40;  ///< U+0027 pairs with U+2019, not U+FF07
inline constexpr uint32_t FullHalfQuotation = 0x80;   ///< U+0022 pairs with U+201D, not U+FF02
inline constexpr uint32_t FullHalfOptionBits = 0xF0;
inline constexpr uint32_t FullHalfWholeDocument = 0x100;
inline constexpr uint32_t FullHalfKatakana = 0x400;
inline constexpr uint32_t FullHalfAlphanumeric = 0x800;
inline constexpr uint32_t FullHalfSymbol = 0x1000;
inline constexpr uint32_t FullHalfSpace = 0x2000;
inline constexpr uint32_t FullHalfKanaPunctuation = 0x4000;
inline constexpr uint32_t FullHalfAllKinds = 0x7C00;
/// The table's enabled rows decide which pairs take part, not the kinds.
inline constexpr uint32_t FullHalfCustom = 0x8000;

/// The flag bit of a kind number (1 space, 2 symbol, 3 alphanumeric, 4 katakana, 5 kana
/// punctuation); 0 for another number.
uint32_t OVFullHalfKindBit(int kind);

// ---- the pairing options -----------------------------------------------------------------------

/// Indexes of the four options.
enum EFullHalfOption : int { FullHalfOptionYen = 0, FullHalfOptionWon, FullHalfOptionApostrophe, FullHalfOptionQuotation };

/// The four options (yen, won, apostrophe, quotation; each 0 or 1) from "OVConvertOptions":
/// an entry of the array that is a number or a boolean counts, anything else (or a missing
/// entry) keeps the default: yen exactly when the string table's language is "ja", won off,
/// apostrophe and quotation on. Yen on forces won off.
void OVLoadFullHalfOptions(uint32_t options[4]);
/// The same from a given store and string-table language.
void OVLoadFullHalfOptionsFrom(const OVUserDefaults& defaults, std::string_view language, uint32_t options[4]);
/// The saved options as flag bits (0x10 yen, 0x20 won, 0x40 apostrophe, 0x80 quotation).
uint32_t OVFullHalfOptionFlags();
/// The flag bits of four option values.
uint32_t OVFullHalfOptionFlagsOf(const uint32_t options[4]);
/// Stores four option values as "OVConvertOptions", an array of four booleans.
void OVStoreFullHalfOptions(OVUserDefaults& defaults, const uint32_t options[4]);

// ---- building a table ----------------------------------------------------------------------------

/// The built-in table before any option: the three default lists, all 202 rows on, 200 pairs.
CFullHalfCore OVFullHalfBuiltInTable();
/// Copies the four pairing options (yen, won, apostrophe, quotation; 0 or 1 each) into the
/// table's option bytes.
void OVSetFullHalfOptionBytes(CFullHalfCore& table, const uint32_t options[4]);

/// The default table for the option bits of flags: the three default lists, all 202 rows on,
/// 200 pairs, the yen and won signs pointed (OVSetFullHalfYenWon), and the apostrophe and
/// quotation alternates switched (rows 200 and 201 against rows 105 and 100).
CFullHalfCore OVDefaultFullHalfTable(uint32_t flags);
/// Sets the four option bytes from bits 0x10 to 0x80 and points the full-width yen sign
/// (U+FFE5) at U+005C under 0x10, else U+00A5, and the won sign (U+FFE6) at U+005C under
/// 0x20, else U+20A9 (when they are in the full-width list; it stays sorted).
void OVSetFullHalfYenWon(CFullHalfCore& table, uint32_t flags);
/// Switches between a row and its alternate: on puts the row's pair into the full-width and
/// reverse lists (when missing) and turns the alternate off; off turns the alternate on.
/// Rows outside 0 to 201 do nothing.
void OVFullHalfSetPair(CFullHalfCore& table, int row, int alternate, bool on);
/// Rows 0 to 199 on exactly when their kind's bit is in kinds; rows 200 and 201 kept.
void OVFullHalfEnableKinds(CFullHalfCore& table, uint32_t kinds);
/// Makes the lookup lists and the row switches agree with the flags just before the table
/// goes to the core: the options' alternates, the custom set (0x8000: the enabled rows), all
/// five kinds (the default lists), or some kinds (the rows of those kinds).
void OVFullHalfPrepare(CFullHalfCore& table, uint32_t flags);

// ---- the custom character list ----------------------------------------------------------------

/// The full-width character of every enabled row among rows 0 to 199, in row order.
std::u16string OVFullHalfCustomChars(const CFullHalfCore& table);
/// Every row off, then the row of each listed full-width character on (rows 0 to 199 only;
/// characters of no row are ignored).
void OVFullHalfEnableChars(CFullHalfCore& table, std::u16string_view chars);
