/*
 * Merges three name-ordered maps in one pass to decide which items are the same, received or sent,
 * and converts the base map to tab-separated lines and back. MakeSyncPlan takes each name from
 * CNameWalk and reads a missing entry as an empty hash with version 0, so an absent item and a
 * removed one compare alike. The walk keeps iterators and pointers into the caller's maps, which
 * must not change until the plan is returned.
 */
#include "core/settings/sync/sync_plan.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace ov {
namespace {

// A named object with static lifetime, so the hash references in MakeSyncPlan can bind to it
// without a copy or a dangling temporary.
const std::string EmptyText;

// Walks the keys of the three maps together in ascending order, each key once.
class CNameWalk {
public:
    CNameWalk(const CSyncLocalHashes& local, const CSyncRemoteItems& folder, const CSyncBase& base)
        : m_local(local.begin()), m_localEnd(local.end()), m_folder(folder.begin()), m_folderEnd(folder.end()),
          m_base(base.begin()), m_baseEnd(base.end())
    {
    }

    /// The next name with what each map holds for it (null when absent); false at the end.
    bool Next(const std::string*& name, const std::string*& l, const CSyncRemoteItem*& r, const CSyncBaseItem*& b)
    {
        name = nullptr;
        // The strict comparison keeps the pointer from the earlier map when two maps hold the same
        // key.
        auto consider = [&name](auto it, auto end) {
            if (it != end && (!name || it->first < *name))
                name = &it->first;
        };
        consider(m_local, m_localEnd);
        consider(m_folder, m_folderEnd);
        consider(m_base, m_baseEnd);
        if (!name)
            return false;
        // Take the values before advancing: name points into one of the maps, which stay.
        l = Take(m_local, m_localEnd, *name);
        r = Take(m_folder, m_folderEnd, *name);
        b = Take(m_base, m_baseEnd, *name);
        return true;
    }

private:
    // Advances an iterator only when it stands on name. With local at "c:b" and folder at "c:a",
    // the name is "c:a": local yields null and waits for the next round.
    template <typename TIt>
    static const typename TIt::value_type::second_type* Take(TIt& it, TIt end, const std::string& name)
    {
        // The map that gave the name needs no comparison.
        if (it == end || (&it->first != &name && it->first != name))
            return nullptr;
        return &(it++)->second;
    }

    CSyncLocalHashes::const_iterator m_local, m_localEnd;
    CSyncRemoteItems::const_iterator m_folder, m_folderEnd;
    CSyncBase::const_iterator m_base, m_baseEnd;
};

// Names arrive in ascending order, so the hint at the end is always the right place.
void Send(CSyncPlan& plan, const std::string& name, int64_t below)
{
    // A version that cannot be raised would read back as malformed on every machine.
    if (below < std::numeric_limits<int64_t>::max())
        plan.sent.emplace_hint(plan.sent.end(), name, below + 1);
}

bool IsDigits(std::string_view text)
{
    // Also true for empty text, so the caller tests for that separately.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One line of the base text; false when it is not usable.
bool ReadBaseLine(std::string_view line, std::string& name, CSyncBaseItem& item)
{
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    // Without a fourth tab, find gives npos and substr takes the whole rest.
    fields[3] = line.substr(0, line.find('\t'));
    const std::string_view version = fields[1];
    // Eighteen digits stay below the 64-bit limit, so from_chars cannot overflow and its result
    // needs no check. The outputs are written only after this test, so a refused line leaves them
    // untouched.
    if (fields[0].empty() || version.empty() || version.size() > 18 || !IsDigits(version))
        return false;
    std::from_chars(version.data(), version.data() + version.size(), item.version);
    name.assign(fields[0]);
    item.remoteHash.assign(fields[2]);
    item.localHash.assign(fields[3]);
    return true;
}

}  // namespace

CSyncPlan MakeSyncPlan(const CSyncLocalHashes& local, const CSyncRemoteItems& folder, const CSyncBase& base,
                       bool receive, bool send, bool force, bool sendOnly, bool keepFolderWithoutBase)
{
    CSyncPlan plan;
    CNameWalk walk(local, folder, base);
    const std::string* name;
    const std::string* pLocal;
    const CSyncRemoteItem* pFolder;
    const CSyncBaseItem* pBase;
    while (walk.Next(name, pLocal, pFolder, pBase)) {
        const std::string& l = pLocal ? *pLocal : EmptyText;
        const std::string& r = pFolder ? pFolder->hash : EmptyText;
        const int64_t rv = pFolder ? pFolder->version : 0;
        const std::string& bl = pBase ? pBase->localHash : EmptyText;
        const std::string& br = pBase ? pBase->remoteHash : EmptyText;
        const int64_t bv = pBase ? pBase->version : 0;

        // Also catches an item left only in the base: both hashes are empty, and it is listed with
        // version 0.
        if (l == r) {
            plan.same.emplace_hint(plan.same.end(), *name, rv);
        } else if (force) {
            if (receive)
                plan.received.push_back(*name);
            else if (send)
                Send(plan, *name, std::max(bv, rv));
        } else if (keepFolderWithoutBase && !pBase && !r.empty()) {
            // Nothing says which side is newer: the folder's value is taken, never
            // overwritten.
            if (receive)
                plan.received.push_back(*name);
        } else if (l != bl) {
            // A local change wins even if the folder changed too: base version 3 and folder
            // version 5 send 6. Without send the item enters no list.
            if (send)
                Send(plan, *name, std::max(bv, rv));
        } else if (rv > bv || (rv == bv && r != br)) {
            // The local side is unchanged here. Equal versions with different hashes still count
            // as a folder change.
            if (receive)
                plan.received.push_back(*name);
            else if (send && sendOnly)
                Send(plan, *name, rv);
        } else if (send && rv < bv) {
            // The base's version is reused, not raised: base 9 and folder 4 send 9. An item
            // missing from the folder counts as version 0 and is restored this way.
            plan.sent.emplace_hint(plan.sent.end(), *name, bv);
        }
    }
    return plan;
}

// Nothing is escaped, so names and hashes must hold no tab or line feed, or the fields would shift
// when read back.
std::string SyncBaseToText(const CSyncBase& base)
{
    std::string text;
    for (const auto& [name, item] : base) {
        // A 64-bit number needs at most 20 characters with its sign, so to_chars cannot fail.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, item.version).ptr;
        text += name;
        text += '\t';
        text.append(digits, end);
        text += '\t';
        text += item.remoteHash;
        text += '\t';
        text += item.localHash;
        text += '\n';
    }
    return text;
}

CSyncBase SyncBaseFromText(std::string_view text, std::size_t* pDroppedLines)
{
    CSyncBase base;
    std::size_t dropped = 0;
    std::string name;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Removes at least one byte each round, so the loop ends. An empty line is counted as
        // dropped.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        CSyncBaseItem item;
        if (ReadBaseLine(line, name, item))
            base.insert_or_assign(name, std::move(item));
        else
            ++dropped;
    }
    if (pDroppedLines)
        *pDroppedLines = dropped;
    return base;
}

}  // namespace ov
