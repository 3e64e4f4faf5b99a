// Stand-in bodies of the editor pane's find-all entries: each refuses with 0x80004005 and
// changes nothing; the words of the refusal are OVFindAllPendingRefusal(). Written without
// the toolkit's headers (this folder builds without them): the pane is only passed on.

#include "app/pane/pending/find_all_entries.h"

#include "core/document/basic_doc.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _OvEditorView OvEditorView;
class COVDocument;

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);

int32_t Refuse(int64_t* count, int64_t* lines = nullptr)
{
    if (count)
        *count = 0;
    if (lines)
        *lines = 0;
    return Refused;
}

}  // namespace

std::string OVFindAllPendingRefusal()
{
    return "Counting, selecting, bookmarking and extracting every match in the pane is not available yet.";
}

namespace ov::gtk {

int32_t OVCountString(OvEditorView*, const std::u16string&, uint64_t, int64_t* count)
{
    return Refuse(count);
}

int32_t OVCountString(OvEditorView*, const std::u16string&, uint64_t, int64_t* count, int64_t* lines)
{
    return Refuse(count, lines);
}

int32_t OVSelectAllString(OvEditorView*, const std::u16string&, uint64_t, int64_t* count)
{
    return Refuse(count);
}

int32_t OVBookmarkAllString(OvEditorView*, const std::u16string&, uint64_t, int64_t* count)
{
    return Refuse(count);
}

int32_t OVExtractString(OvEditorView*, const std::u16string&, const std::u16string*, uint64_t, COVDocument*,
                        int64_t* count)
{
    return Refuse(count);
}

int32_t OVExtractString(OvEditorView*, const std::u16string&, const std::u16string*, uint64_t, COVDocument*,
                        int64_t* count, const std::vector<COVDocument*>&)
{
    return Refuse(count);
}

int32_t OVExtractBatch(OvEditorView*, const std::vector<CBasicDoc::CMultiItem>&, bool, uint64_t,
                       const std::u16string&, COVDocument*, int64_t* count)
{
    return Refuse(count);
}

}  // namespace ov::gtk
