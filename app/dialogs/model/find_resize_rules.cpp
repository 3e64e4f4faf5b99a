/*
 * Builds the list of resize rules for a find or replace layout, each rule tying a control's
 * identifier to flags and to the categories it holds for. OVFindResizeRules picks one of two
 * builders by inFiles; the builder turns batch into a few flag values, then appends rules through
 * a local CRules and returns them. Rules for the same identifier are not merged, so one control
 * can have several, in the order they were added. Nothing is kept between calls.
 */
#include "app/dialogs/model/find_resize_rules.h"

#include <initializer_list>
#include <string_view>

namespace {

// 65535 has the low sixteen bits set, which include the categories 1 and 2 used by Pair.
constexpr uint64_t AllCategories = 65535;
constexpr uint32_t KeepTop = 1048576;  // keeps the top it had when the layout began

// Collects rules in call order. Each adding method returns the object itself, so calls can be
// chained.
class CRules {
public:
    /// One rule for every category.
    CRules& Add(std::string_view id, uint32_t flags)
    {
        m_rules.push_back({std::string(id), flags, AllCategories});
        return *this;
    }
    CRules& Add(std::initializer_list<std::string_view> ids, uint32_t flags)
    {
        for (std::string_view id : ids)
            Add(id, flags);
        return *this;
    }
    /// A pair: flags x in category 1, flags y in category 2.
    CRules& Pair(std::string_view id, uint32_t x, uint32_t y)
    {
        // These are two separate entries with the same identifier, told apart only by their
        // category.
        m_rules.push_back({std::string(id), x, 1});
        m_rules.push_back({std::string(id), y, 2});
        return *this;
    }
    CRules& Pair(std::initializer_list<std::string_view> ids, uint32_t x, uint32_t y)
    {
        for (std::string_view id : ids)
            Pair(id, x, y);
        return *this;
    }
    // Moves the list out instead of copying it, so this has to be the last call on a builder.
    std::vector<COVResizeRule> Take() { return std::move(m_rules); }

private:
    std::vector<COVResizeRule> m_rules;
};

// The batch list and the buttons around it, the same in both panels (m moves with the right
// edge or the centre, w stretches the list).
void BatchList(CRules& r, bool replace, uint32_t m, uint32_t w)
{
    // Gives rules to the button for the same kind of panel without batch; the caller adds the one
    // for the other kind. The flags 18 are 16 + 2 in a single rule, while the lines below add such
    // flags as separate rules.
    r.Add(replace ? "IDC_REPLACE_DLG" : "IDC_FIND_DLG", 18);
    r.Add("IDC_CONTEXT_MENU", 3);
    r.Add("IDC_IMPORT", m).Add("IDC_IMPORT", 2).Add("IDC_EXPORT", m).Add("IDC_EXPORT", 2);
    r.Add("IDC_LIST", w).Add("IDC_LIST", 8).Add("IDC_ENABLE_ALL", w).Add("IDC_ENABLE_ALL", 2);
    r.Add("IDC_SAVE_TO_BATCH", m).Add("IDC_SAVE_TO_BATCH", 2);
}

std::vector<COVResizeRule> FindPanelRules(bool replace, bool batch)
{
    // Batch layouts use different flag bits for the same roles, so the rules below name m, s and w
    // instead of numbers. w matters only with batch, where BatchList receives it.
    const uint32_t m = batch ? 16 : 1, s = batch ? 32 : 4, w = batch ? 64 : 4;
    CRules r;
    r.Add({"IDC_FIND_DOWN", "IDC_ADVANCED", "IDC_BROWSE_REG_EXP", "IDCANCEL"}, m);
    r.Add("IDC_FIND", s).Add("IDC_FIND_MULTI", s).Add("IDC_EXTRACT_ALL", m);
    r.Pair({"IDC_INCREMENTAL", "IDC_OPEN_DOC", "IDC_CASE", "IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE",
            "IDC_NUMBER_RANGE", "IDC_ONLY_WORD", "IDC_SEL_ONLY", "IDC_AROUND", "IDC_CLOSE_FINISHED",
            "IDC_STATIC_LINE", "IDC_FUZZY", "IDC_FUZZY_OPTIONS"},
           KeepTop, 2);
    r.Add("IDC_ADD_BATCH", m).Add("IDC_ADD_BATCH", 2);
    if (!replace)
        r.Pair("IDC_COUNT", KeepTop, 2);
    if (batch) {
        BatchList(r, replace, m, w);
        r.Add({"IDC_MULTI_FIND_DOWN", "IDC_BATCH_EXTRACT", "IDC_FILTER_ALL", "IDC_ABORT_FILTER"}, 1);
        if (replace)
            r.Add({"IDC_MULTI_REPLACE_ALL", "IDC_BATCH_REPLACE_ALL"}, 1);
        else
            r.Add({"IDC_MULTI_FIND_UP", "IDC_BATCH_BOOKMARK"}, 1);
    } else {
        const char* other = replace ? "IDC_BATCH_REPLACE_DLG" : "IDC_BATCH_FIND_DLG";
        // Without batch there is no BatchList call, and this button leads to the batch panel of
        // the same kind. A layout thus has rules for two sibling panels: one differing in batch,
        // one in replace.
        r.Add(other, 1).Add(other, 2);
    }
    if (replace) {
        // This adds to the s rule that IDC_FIND_MULTI already has from above; the find branch adds
        // 8 instead of 256.
        r.Add("IDC_FIND_MULTI", 256).Add("IDC_HISTORY", m + 128);
        r.Pair("IDC_STATIC_R", KeepTop, 128);
        // The added values share no bits, so + works like a bitwise or: with batch, m + KeepTop is
        // 16 + 1048576 = 1048592. A flag that is already in the sum must not be added again, or it
        // would carry into another bit.
        r.Pair("IDC_BROWSE_REG_EXP_R", m + KeepTop, m + 128).Pair("IDC_REPLACE", s + KeepTop, s + 128);
        r.Add("IDC_FIND_MULTI_R", s).Add("IDC_FIND_MULTI_R", 512);
        r.Add("IDC_REPLACE_NEXT", m).Add("IDC_REPLACE_ALL", m).Add("IDC_HISTORY_R", m + 2);
        r.Add(batch ? "IDC_BATCH_FIND_DLG" : "IDC_FIND_DLG", m);
    } else {
        r.Add("IDC_BOOKMARK_ALL", m).Add("IDC_FIND_ALL", m);
        r.Add(batch ? "IDC_BATCH_REPLACE_DLG" : "IDC_REPLACE_DLG", m);
        r.Add("IDC_FIND_MULTI", 8).Add("IDC_HISTORY", m + 2);
        r.Add("IDC_FIND_UP", m);
    }
    return r.Take();
}

std::vector<COVResizeRule> FindInFilesRules(bool replace, bool batch)
{
    const uint32_t q = batch ? 16 : 1, s = batch ? 32 : 4, w = batch ? 64 : 4;
    // These are q combined with a second flag: u is q + KeepTop, v is q + 2 and h is q + 128. With
    // batch that gives 1048592, 18 and 144. They are written out as numbers, so a change to q has
    // to be repeated here.
    const uint32_t u = batch ? 1048592 : 1048577, v = batch ? 18 : 3, h = batch ? 144 : 129;
    CRules r;
    r.Add({"IDOK", "IDC_ADVANCED", "IDC_BROWSE_REG_EXP", "IDCANCEL"}, q);
    r.Add("IDC_FIND", s).Add("IDC_FIND_MULTI", s);
    r.Pair({"IDC_STATIC_FILE", "IDC_STATIC_FOLDER", "IDC_CASE", "IDC_RECURSIVE", "IDC_NONE", "IDC_REG_EXP",
            "IDC_ESCAPE", "IDC_NUMBER_RANGE", "IDC_FUZZY", "IDC_FUZZY_OPTIONS", "IDC_ONLY_WORD",
            "IDC_CLOSE_FINISHED", "IDC_STATIC_CODE", "IDC_DETECT_ALL", "IDC_DETECT_CHARSET", "IDC_DETECT_UTF8",
            "IDC_SAVE_SETTINGS", "IDC_ENABLE_MAX_MATCHES", "IDC_MAX_MATCHES", "IDC_SPIN_MAX_MATCHES"},
           KeepTop, 2);
    r.Pair({"IDC_FILE_POPUP", "IDC_BROWSE"}, u, v);
    r.Pair({"IDC_FILE", "IDC_PATH", "IDC_COMBO_CODE"}, s + KeepTop, s + 2);
    r.Add("IDC_ADD_BATCH", q).Add("IDC_ADD_BATCH", 2);
    if (batch) {
        BatchList(r, replace, q, w);
        r.Add("IDC_BATCH_FIND", 1).Add("IDC_BULK_FIND", 1);
        if (replace)
            r.Add("IDC_MULTI_REPLACE_ALL", 1).Add("IDC_BATCH_REPLACE_ALL", 1);
    } else {
        r.Add("IDC_ADD_BATCH", 3);
        // The numbers equal u and v as they stand without batch, the only case that gets here.
        r.Pair(replace ? "IDC_BATCH_REPLACE_DLG" : "IDC_BATCH_FIND_DLG", 1048577, 3);
    }
    // The find layout is finished inside this block and returns from it, so everything after it
    // applies to replace only. A rule meant for both has to go above.
    if (!replace) {
        r.Add("IDC_EXTRACT_ALL", q).Add("IDC_FIND_MULTI", 8).Add("IDC_HISTORY", v);
        r.Pair({"IDC_STATIC_OUTPUT_HOW", "IDC_STATIC_OUTPUT_DISPLAY"}, KeepTop, 2);
        r.Add(batch ? "IDC_BATCH_REPLACE_DLG" : "IDC_REPLACE_DLG", q);
        r.Pair({"IDC_OUTPUT_HOW", "IDC_OUTPUT_DISPLAY"}, s + KeepTop, s + 2);
        return r.Take();
    }
    // The find field takes 256 and the replace field 512, each on top of its own s rule.
    r.Add("IDC_FIND_MULTI", 256).Add("IDC_HISTORY", h);
    r.Pair("IDC_STATIC_REPLACE_WITH", KeepTop, 128).Pair("IDC_BROWSE_REG_EXP_R", u, h);
    r.Add("IDC_FIND_MULTI_R", s).Add("IDC_FIND_MULTI_R", 512);
    r.Pair({"IDC_KEEP_OPEN", "IDC_BACKUP", "IDC_STATIC_BACKUP"}, KeepTop, 2);
    r.Pair({"IDC_BROWSE_BACKUP", "IDC_HISTORY_R"}, u, v);
    r.Add("IDC_REPLACE_ALL", q);
    // Both fields share the category 1 flags and differ in category 2, with 128 for one and 2 for
    // the other.
    r.Pair("IDC_REPLACE", s + KeepTop, s + 128).Pair("IDC_BACKUP_PATH", s + KeepTop, s + 2);
    r.Add(batch ? "IDC_BATCH_FIND_DLG" : "IDC_FIND_DLG", q);
    return r.Take();
}

}  // namespace

std::vector<COVResizeRule> OVFindResizeRules(bool inFiles, bool replace, bool batch)
{
    // The two builders share only BatchList, so a control found in both kinds of panel needs its
    // rule changed in each.
    return inFiles ? FindInFilesRules(replace, batch) : FindPanelRules(replace, batch);
}
