#pragma once
// Batch items as the application holds them (`OVBatchItem`): one find and replace item with
// its options, or a linked-file item that stands for a file of find and replace pairs. Their
// find flags, their match count, their dictionary form (the form the list is kept in the
// user defaults), the pairs of a linked file, and the batch-list text of "Batch.tsv" files
// and the clipboard: one item a line, five fields separated by TAB, every line ended by
// CR LF ("on" or "off", the find string, the replace string, the flag letters, the title).
//
// A string holding TAB, CR or LF cannot stand in a field as it is. The writer puts an
// equivalent in its place: a plain item's strings are written escaped and the item gets
// escape sequences, an expression's or escape-sequence item's strings get "\t", "\r" and
// "\n"; a number range, a linked file's path, or an expression holding one in an
// extended-mode group or a quoted run, is refused with a message naming it. Main thread.

#include "core/settings/list_records.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Why a linked file gave no pairs: the file's expanded path and the words that say so.
struct COVBatchError {
    enum class EKind : uint8_t { Missing, Unreadable };
    EKind kind = EKind::Unreadable;
    std::string path;
    std::string description;
    bool operator==(const COVBatchError&) const = default;
};

/// The option bits of an item in the find flags.
inline constexpr uint64_t OVBatchOptionBits = 0x1100000000146ull;
/// The bits otherFlags may hold: every bit but the options' and the linked-file bit.
inline constexpr uint64_t OVBatchOtherFlagsMask = 0xFFDEEFFFFFFFFEB9ull;

/// The longest find string of a linked file's line (longer lines are skipped).
inline constexpr size_t OVLinkedFindMaxUnits = 50000;
/// The longest title a batch-list line gives (cut at a code-point boundary).
inline constexpr size_t OVBatchTitleMaxUnits = 79;

class OVBatchItem {
public:
    std::u16string find;
    std::u16string replace;
    bool enabled = true;
    bool matchCase = false;
    bool matchWord = false;
    bool regularExpression = false;
    bool escapeSequence = false;
    bool numberRange = false;
    bool fuzzy = false;
    bool linkFile = false;
    /// Kept with the item; settings synchronisation carries it.
    std::u16string title;
    /// The bits of a core flag word beyond the item's own options (settings sync only).
    uint64_t otherFlags = 0;

    static OVBatchItem ItemWithFind(std::u16string find, std::u16string replace);
    /// A linked-file item for the file whose path is text, OVLinkedPathText's result (its
    /// folder's access kept first).
    static OVBatchItem ItemWithLinkedFile(std::u16string text, bool matchCase);
    /// The item of a dictionary; none when value is no object or its "find" is no string.
    static std::optional<OVBatchItem> ItemWithDictionary(const rapidjson::Value& value);

    /// For a linked-file item bit 53 and, with match case, bit 1; else the option bits
    /// (1, 2, 6, 8, 44, 48). Never bit 0 nor otherFlags.
    uint64_t Flags() const;
    /// Sets the six options from bits 1, 6, 8, 2, 44 and 48; nothing else changes.
    void TakeFlags(uint64_t flags);
    /// Flags as an unsigned decimal, a TAB and the find string (UTF-8).
    std::string CountKey() const;
    /// The count stored while the find string and the flags stay as they were, else -1.
    int64_t Count() const;
    /// Stores count; a negative count forgets it.
    void SetCount(int64_t count);

    /// The dictionary form: the ten keys always, "title" and "otherFlags" when not empty / 0.
    rapidjson::Value Dictionary(rapidjson::Document::AllocatorType& allocator) const;
    /// The record export and copy write: bit 0 when enabled, an empty title.
    CFindReplacePair Record() const;

    /// The pairs of the linked file (enabled items with this item's match case), or none with
    /// error set (when given) when the file cannot be read.
    std::optional<std::vector<OVBatchItem>> LinkedItemsWithError(COVBatchError* error) const;
    std::optional<std::vector<OVBatchItem>> LinkedItems() const { return LinkedItemsWithError(nullptr); }

    /// Equal in every property and in the stored count.
    bool operator==(const OVBatchItem&) const = default;

private:
    int64_t m_count = -1;
    std::string m_countKey;
};

/// The text a chosen or dropped file's path is linked as, from one lossless reading of its
/// bytes; none when a byte of it is not UTF-8, with refusal set to words naming the path
/// readably. A linked file's path is kept as text (the item's find string, Settings.json,
/// the list files and the clipboard), which cannot hold such bytes: kept, it would name
/// another file. The roads that link a file take only this text.
std::optional<std::u16string> OVLinkedPathText(std::string_view path, std::string& refusal);
/// The path of a linked file with a leading "~" (alone or before "/") as the home folder.
std::string OVExpandLinkedPath(std::u16string_view path);
/// The text of a linked file's bytes: UTF-16 after its mark, else UTF-8 (its mark dropped),
/// else the encoding the core's detection finds; a leading U+FEFF removed.
std::u16string OVLinkedFileText(std::string_view bytes);
/// The pairs of a linked file's text: lines end at LF, CR, CR LF, U+0085, U+2028 and
/// U+2029; a line's find string is its part before the first TAB, its replace string the
/// part after it up to a second TAB; a line whose find string is empty or longer than
/// OVLinkedFindMaxUnits gives nothing.
std::vector<OVBatchItem> OVLinkedPairsOfText(std::u16string_view text, bool matchCase);

/// The seven flag letters of flags ("#CREWF@"), a space for each clear bit.
std::u16string OVBatchFlagLetters(uint64_t flags);

/// The batch-list text of records. A refused record (see the top of this file) writes
/// nothing: false, text untouched, refusal names the item (its first 60 units). A title's
/// TAB, CR and LF become spaces.
bool OVWriteBatchItems(const std::vector<CFindReplacePair>& records, std::u16string& text, std::string& refusal);
/// Appends one record per line of text (lines end at CR LF, a lone CR or a lone LF; empty
/// text after the last break adds nothing), every field read whole up to its TAB or the line
/// end, the title cut to OVBatchTitleMaxUnits. A record starts enabled; a first field "on" or
/// "off" is the enabled column. Every record's count is -1. Memory running out appends
/// nothing: false.
bool OVReadBatchItems(std::u16string_view text, std::vector<CFindReplacePair>& records);

/// The batch list's class-wide helper shared by every reader of batch-list text.
struct OVBatchList {
    /// The item of a record: its strings, enabled from bit 0, the options from TakeFlags and
    /// linkFile from bit 53; the title and other bits are not taken over.
    static OVBatchItem ItemOfPair(const CFindReplacePair& pair);
};

/// The items of batch-list text (OVReadBatchItems, then ItemOfPair), without those whose find
/// and replace are both empty (blank lines: the stored list drops them too).
std::vector<OVBatchItem> OVBatchItemsOfText(std::u16string_view text);
/// The batch-list text of items (their records, in order); false with refusal as
/// OVWriteBatchItems.
bool OVBatchTextOfItems(const std::vector<OVBatchItem>& items, std::u16string& text, std::string& refusal);

/// The file name a list is exported under.
inline constexpr std::string_view OVBatchListFileName = "Batch.tsv";
