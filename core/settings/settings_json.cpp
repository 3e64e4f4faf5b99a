/*
 * Turns a settings store into JSON text and puts it on disk, and reads it back all or nothing. A
 * save builds the whole text in memory first, so a key that cannot be written stops it before the
 * disk is touched; the bytes then go into a temporary file that is renamed over the target. A load
 * fills a separate store through the tolerant reader and hands it to the caller only when the read
 * was whole.
 */
#include "core/settings/settings_json.h"

#include "core/settings/settings_read.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/platform/write_calls.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace ov {
namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

bool IsUtf8(std::string_view bytes)
{
    // An empty view may hold a null data pointer, so it is accepted without calling the checker.
    return bytes.empty() || ::CheckUtf8(bytes.data(), long(bytes.size()), nullptr) != 0;
}

// scratch is overwritten on each call; one string passed through a whole save keeps its room
// between texts.
void WriteString(Writer& writer, std::u16string_view text, std::string& scratch)
{
    SettingsTextToUtf8(text, scratch);
    writer.String(scratch.data(), rapidjson::SizeType(scratch.size()));
}

// Walks the four maps side by side in key order, so each key is visited once with the
// entries it has in every map, without a search.
class CKeyWalk {
public:
    // The walk keeps iterators into store, which must outlive it and stay unchanged until the last
    // key.
    explicit CKeyWalk(const CMemorySettings& store)
        : m_int(store.Ints().begin()), m_intEnd(store.Ints().end()),
          m_str(store.Strings().begin()), m_strEnd(store.Strings().end()),
          m_ia(store.IntArrays().begin()), m_iaEnd(store.IntArrays().end()),
          m_sa(store.StringArrays().begin()), m_saEnd(store.StringArrays().end())
    {
    }

    /// The next key, or false after the last.
    bool Next(std::string_view& key)
    {
        // Each map is sorted, so the smallest key under the four iterators is the next one
        // overall. With integers {a, c} and strings {b, c} the walk gives a, b, c, and at c both
        // m_pInt and m_pStr are set.
        const std::string* least = nullptr;
        auto consider = [&least](auto it, auto end) {
            if (it != end && (!least || it->first < *least))
                least = &it->first;
        };
        consider(m_int, m_intEnd);
        consider(m_str, m_strEnd);
        consider(m_ia, m_iaEnd);
        consider(m_sa, m_saEnd);
        if (!least)
            return false;
        key = *least;
        m_pInt = Take(m_int, m_intEnd, key);
        m_pStr = Take(m_str, m_strEnd, key);
        m_pIa = Take(m_ia, m_iaEnd, key);
        m_pSa = Take(m_sa, m_saEnd, key);
        return true;
    }

    // Set by Next for the current key, null where a map lacks it. They point into the store;
    // nothing is copied.
    const int64_t* m_pInt = nullptr;
    const std::u16string* m_pStr = nullptr;
    const std::vector<int64_t>* m_pIa = nullptr;
    const std::vector<std::u16string>* m_pSa = nullptr;

private:
    template <typename TIt>
    static const typename TIt::value_type::second_type* Take(TIt& it, TIt end, std::string_view key)
    {
        // An iterator that is not on key stands on a later one and waits there for its turn.
        if (it == end || it->first != key)
            return nullptr;
        return &(it++)->second;
    }

    CMemorySettings::CMap<int64_t>::const_iterator m_int, m_intEnd;
    CMemorySettings::CMap<std::u16string>::const_iterator m_str, m_strEnd;
    CMemorySettings::CMap<std::vector<int64_t>>::const_iterator m_ia, m_iaEnd;
    CMemorySettings::CMap<std::vector<std::u16string>>::const_iterator m_sa, m_saEnd;
};

// Writes text into the temporary file of a replacement through the writing calls, so
// tests can fail each of them; with makePrivate the file gets mode 0600 on the same handle.
bool WriteTemp(const std::string& path, std::string_view text, bool makePrivate)
{
    const CWriteFileCalls& calls = WriteFileCalls();
    // There is no O_CREAT, so the temporary file must already exist.
    const int fd = calls.pfnOpen(path.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = true;
    // A write may take fewer bytes than asked: of 10 bytes with 4 taken, the next call writes 6 at
    // offset 4. Zero counts as failure, or the loop could spin for ever.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t put = calls.pfnPwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (put <= 0)
            ok = false;
        else
            done += std::size_t(put);
    }
    if (ok && makePrivate)
        ok = calls.pfnFchmod(fd, 0600) == 0;
    // The close stands first in the condition so that the handle is released after a failed write
    // too; an error from it fails the whole write.
    return calls.pfnClose(fd) == 0 && ok;
}

}  // namespace

void SettingsTextToUtf8(std::u16string_view text, std::string& out)
{
    // Three bytes per unit is the room the converter asks for.
    out.resize(text.size() * 3);
    // Cuts the text to the bytes produced: a surrogate pair has room for 6 and uses 4, a lone
    // surrogate fills its 3.
    out.resize(std::size_t(::Utf16ToUtf8_unbound(text.data(), long(text.size()), out.data())));
}

std::string SettingsToJson(const CMemorySettings& store, bool* pBadKey)
{
    if (pBadKey)
        *pBadKey = false;
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent('\t', 1);
    writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    std::string scratch;

    writer.StartObject();
    CKeyWalk walk(store);
    for (std::string_view key; walk.Next(key);) {
        // One bad key gives up the whole text. Even an empty store yields braces and a newline, so
        // an empty result can only mean a bad key.
        if (!IsUtf8(key)) {
            if (pBadKey)
                *pBadKey = true;
            return {};
        }
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        // The order of these branches decides which value survives when a key is in several maps:
        // integer 5 beside string "x" is written as 5.
        if (walk.m_pInt) {
            writer.Int64(*walk.m_pInt);
        } else if (walk.m_pStr) {
            WriteString(writer, *walk.m_pStr, scratch);
        } else if (walk.m_pIa && !walk.m_pIa->empty()) {
            writer.StartArray();
            for (int64_t n : *walk.m_pIa)
                writer.Int64(n);
            writer.EndArray();
        } else {
            // An empty integer array lands here too, so strings under the same key still get
            // written. The written `[]` does not tell which kind of array it was.
            writer.StartArray();
            if (walk.m_pSa)
                for (const std::u16string& text : *walk.m_pSa)
                    WriteString(writer, text, scratch);
            writer.EndArray();
        }
    }
    writer.EndObject();

    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    return text;
}

bool SettingsFromJson(const char* text, std::size_t length, CMemorySettings& store)
{
    CMemorySettings fresh;
    // A partly acceptable text fails here as well, although fresh then holds its good members, and
    // so does a blank one.
    if (ReadSettingsJson(text, length, fresh).result != CSettingsRead::EResult::Whole)
        return false;
    store = std::move(fresh);
    return true;
}

bool LoadSettingsFile(const char16_t* path, CMemorySettings& store)
{
    CMemorySettings fresh;
    if (ReadSettingsFile(path, fresh).result != CSettingsRead::EResult::Whole)
        return false;
    store = std::move(fresh);
    return true;
}

bool SaveSettingsFile(const char16_t* path, const CMemorySettings& store)
{
    bool badKey = false;
    const std::string text = SettingsToJson(store, &badKey);
    // Going on would replace the user's file with empty text.
    if (badKey)
        return false;
    return ReplaceFileBytes(path, text, true);
}

bool ReplaceFileBytes(const char16_t* path, std::string_view bytes, bool makePrivate, bool syncFolder)
{
    return ReplaceFileBytesOutcome(path, bytes, makePrivate, syncFolder).Replaced();
}

CReplaceOutcome ReplaceFileBytesOutcome(const char16_t* path, std::string_view bytes, bool makePrivate,
                                        bool syncFolder)
{
    // The error number is taken right after the failing call, before the clean-up calls.
    const auto failed = [](HRESULT status) { return CReplaceOutcome {Failed(status) ? status : E_FAIL, errno}; };
    CSafeReplace replace;
    // Any status but S_OK stops the replacement; one that is not a failure code is reported as
    // E_FAIL, so the outcome cannot pass for a success.
    if (const HRESULT hr = replace.Begin(path); hr != S_OK)
        return failed(hr);
    replace.SetFolderSync(syncFolder);
    // Only the rename keeps a file whole through a crash; a copy over the target could
    // leave it half written.
    if (replace.Form() != CSafeReplace::EForm::Rename) {
        replace.Abort();
        return {E_ACCESSDENIED, 0};
    }
    // A new file may be made private to its user; an existing one keeps its mode.
    const std::string temp = posix::PathToUtf8(replace.TempPath().c_str());
    if (!WriteTemp(temp, bytes, makePrivate && !replace.TargetExisted())) {
        const CReplaceOutcome outcome = failed(LastErrorFailure());
        replace.Abort();
        return outcome;
    }
    const HRESULT hr = replace.Commit();
    // S_FOLDER_NOT_SYNCED is passed on as it is, so the caller can still sync the folder itself.
    if (hr == S_OK || hr == S_FOLDER_NOT_SYNCED)
        return {hr, 0};
    return failed(hr);
}

}  // namespace ov
