// The initial find text and the find dialogs' settings over the user defaults.

#include "app/find/find_init.h"

#include "app/find/find_state.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/search/find_flags.h"

namespace {

constexpr const char* BarInitKey = "OVFindBInit";
constexpr const char* BarInitSaveKey = "OVFindBInitSave";
constexpr const char* DialogInitKey = "OVFindInit";
constexpr const char* DialogInitSaveKey = "OVFindInitSave";
constexpr const char* FixedKey = "OVFindInitFixed";
constexpr const char* EditorFontKey = "OVFindEditorFont";
constexpr int64_t DefaultPolicy = 3;
constexpr int64_t FixedPolicy = 4;

// The dialogs' policy for this run; -1 means not yet read from the defaults. The find bar's policy
// has no such copy and is read each time.
int64_t g_nDialogInit = -1;

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

}  // namespace

int64_t OVFindBarInit()
{
    return Defaults().Int(BarInitKey).value_or(DefaultPolicy);
}

bool OVFindBarInitAutoSave()
{
    return Defaults().Bool(BarInitSaveKey).value_or(true);
}

void OVSetFindBarInitAutoSave(bool on)
{
    Defaults().SetBool(BarInitSaveKey, on);
}

// With auto-save off the choice is not kept anywhere, and OVFindBarInit goes on returning the
// stored policy.
void OVChooseFindBarInit(int64_t policy)
{
    if (OVFindBarInitAutoSave())
        Defaults().SetInt(BarInitKey, policy);
}

void OVLoadFindDialogInit()
{
    g_nDialogInit = Defaults().Int(DialogInitKey).value_or(DefaultPolicy);
}

int64_t OVFindDialogInit()
{
    if (g_nDialogInit == -1)
        OVLoadFindDialogInit();
    return g_nDialogInit;
}

bool OVFindDialogInitAutoSave()
{
    return Defaults().Bool(DialogInitSaveKey).value_or(true);
}

void OVSetFindDialogInitAutoSave(bool on)
{
    Defaults().SetBool(DialogInitSaveKey, on);
}

// The choice counts for the rest of the run even with auto-save off, which only keeps it out of
// the defaults.
void OVChooseFindDialogInit(int64_t policy)
{
    g_nDialogInit = policy;
    if (OVFindDialogInitAutoSave())
        Defaults().SetInt(DialogInitKey, policy);
}

void OVSetFindInitFixed(const std::u16string& text)
{
    Defaults().SetString(FixedKey, U16ToUtf8(text));
}

// An unset value counts as off, so the first toggle stores true.
void OVToggleFindEditorFont()
{
    Defaults().SetBool(EditorFontKey, !OVFindEditorFont());
}

bool OVFindEditorFont()
{
    return Defaults().Bool(EditorFontKey).value_or(false);
}

// Every early return leaves the find text and flags as they were.
void OVTakeFindBarInitialText(const OVTextForFindInit& textForFindInit, int64_t policy)
{
    // A bit test, not an equality: policy 5 takes this road too. The callback is then not asked,
    // even when the fixed text is empty or too long.
    if (policy & FixedPolicy) {
        const std::u16string fixed = Utf8ToU16(Defaults().String(FixedKey).value_or(""));
        if (!fixed.empty() && fixed.size() <= OVMaxFindTextUnits)
            OVFindBar::SetFindString(fixed);
        return;
    }
    if (policy == 0 || !textForFindInit)
        return;
    const std::u16string text = textForFindInit(policy);
    // A find text ends at its first U+0000 unit: a text holding one would search for the part
    // before it, so the find box keeps what it had.
    if (text.empty() || text.size() > OVMaxFindTextUnits || text.find(u'\0') != std::u16string::npos)
        return;
    const uint64_t flags = OVFindBar::FindFlags();
    const bool regex = (flags & ovFindReplaceRegExp) != 0;
    // Escaping depends on whether the find text is an expression and can lengthen the text, hence
    // the second check of the limit.
    std::u16string escaped = EscapeString(text.c_str(), false, false, regex, false);
    if (escaped.size() > OVMaxFindTextUnits)
        return;
    // Text changed by escaping needs a mode that reads the escapes back. If none of the three
    // exclusive modes is on, escape sequences are turned on; otherwise the user's mode stays.
    if (!(flags & (ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange)) && escaped != text)
        OVFindBar::SetFindFlags(flags | ovFindReplaceEscSeq);
    OVFindBar::SetFindString(escaped);
}

// The next OVFindDialogInit reads the defaults again.
void OVForgetFindDialogInitForTests()
{
    g_nDialogInit = -1;
}
