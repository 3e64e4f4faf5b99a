#pragma once
// What the settings sync shares and how it names and compares it: the shared host
// settings and configuration keys, item names and their file names, and the value hashes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

struct CRegEntryDefault;
class CMemorySettings;

/// The value of one shared item. Only the field named by `type` is meaningful; a value of
/// type 0 stands for no value (a removed item).
struct CSyncValue {
    enum EType : int32_t { None = 0, Number = 1, Text = 2, Bytes = 3 };

    int32_t type = None;
    int32_t number = 0;
    std::u16string text;
    /// The item's bytes; for a file item of a manifest entry, its file name.
    std::string bytes;

    /// The hash text of the value (16 lowercase hex digits), empty for type 0 or any type
    /// outside 1 to 3.
    std::string Hash() const;
};

/// 64-bit FNV-1a over `length` bytes: from the offset basis 0xcbf29ce484222325, for each
/// byte XOR it in and multiply by the prime 0x100000001b3 modulo 2^64.
uint64_t SyncFnv1a(const void* data, std::size_t length);

/// The FNV-1a hash of the bytes as 16 lowercase hex digits, most significant first.
std::string SyncHashOfBytes(const void* data, std::size_t length);
/// The hash of the number's decimal text ("-" for negatives, "0" for zero).
std::string SyncHashOfInt(int32_t value);
/// The hash of one double-quote followed by SyncTextToUtf8(text).
std::string SyncHashOfString(std::u16string_view text);

/// The UTF-8 form of text with every unpaired surrogate replaced by U+FFFD (the converter
/// of the settings writer).
std::string SyncTextToUtf8(std::u16string_view text);

/// Stores the low 32 bits of value in *pOut and answers true when value lies in
/// [-2^31, 2^32 - 1] (so 4,294,967,295 gives -1); otherwise false, *pOut untouched.
bool SyncSharedInt(int64_t value, int32_t* pOut);

/// Whether a host setting takes part in the sync: not flagged local-only and not one of
/// the 26 names that never leave the machine (exact, case-sensitive).
bool IsSyncSharedEntry(const CRegEntryDefault& entry);
/// Whether value sets no bit outside the entry's valid mask.
bool IsSyncSharedEntryValue(const CRegEntryDefault& entry, int32_t value);

/// Whether a configuration key is shared: in the families "cust.", "hilite." or
/// "outline.", not under one of the 12 excluded prefixes and not "cust.m_bDetectAll".
bool IsSyncSharedConfigKey(std::string_view key);
/// A shared key of the families "hilite." and "outline.", which merge as a whole.
bool IsSyncSharedConfigList(std::string_view key);

/// A new store with the entries of store (all four maps) whose keys are shared.
CMemorySettings SyncSharedConfigPart(const CMemorySettings& store);

/// Merges the shared part of received into local: shared "cust." keys are overwritten one
/// by one, the "hilite." and "outline." families are replaced whole, keys that are not
/// shared stay. A key of the part replaces the local key in every map.
void MergeSyncSharedConfig(CMemorySettings& local, const CMemorySettings& received);

/// At least 3 bytes, a colon second, the kind letter "c", "l" or "r" first.
bool IsSyncSharedItem(std::string_view name);
/// The same with the kinds stored as files of their own: "c" and "l".
bool IsSyncSharedFileItem(std::string_view name);

/// The longest file name an item gets; longer escaped names are cut and carry a hash.
inline constexpr std::size_t SyncFileNameMax = 255;
/// Where a name that would be too long is cut, in escaped bytes after "sync_k_".
inline constexpr std::size_t SyncFileNameCut = 200;

/// "sync_", the kind letter ("x" for an empty name), "_", the escaped name after the
/// colon, ".json". Escaping keeps ASCII letters, digits, space and "()-._" and writes every
/// other byte as "%" and two uppercase hex digits; the kind byte is escaped the same way. A result that would pass 255 bytes has
/// its escaped name cut at 200 bytes (never inside an escape) and "~", the hash of the whole
/// item name and ".json" appended, so it passes IsSyncSharedFileName.
std::string SyncSharedFileName(std::string_view name);
/// The file of one version of a file item: SyncSharedFileName with "~n", the version in
/// decimal, "~" and the value's hash text inserted before ".json" (the escaped name is cut
/// earlier when the whole would pass 255 bytes). Every version and value has a file of its
/// own, so writing one never replaces the bytes of a file that a manifest names.
std::string SyncSharedVersionFileName(std::string_view name, int64_t version, std::string_view hash);
/// 6 to 255 bytes, beginning "sync_", holding no "/", ":", "\" or NUL.
bool IsSyncSharedFileName(std::string_view fileName);

}  // namespace ov
