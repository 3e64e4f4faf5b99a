// Stand-ins for the view core's conversion of the selection and its link and spelling
// queries, until they land: every conversion, indenting and unindenting lines included, is
// refused in words (the pane beeps and names the command; the text stays, and 1 says
// nothing was converted); no link lies under any position and no misspelt word is found.
#include "core/view/view_core.h"
#include "core/view/view_core_hooks.h"

int CViewCore::Convert1Core(IViewCoreHooks& hooks, uint32_t kind, const CFullHalfCore*, int32_t*, int64_t* count,
                            const char16_t*, uint32_t, const char16_t*)
{
    constexpr uint32_t Unindent = 14, Indent = 15;
    const char16_t* text = kind == Indent     ? u"Indent Lines is not available yet: the lines were not changed."
                           : kind == Unindent ? u"Unindent Lines is not available yet: the lines were not changed."
                                              : u"Convert Selection is not available yet: the text was not changed.";
    hooks.ShowMessage(text, 0);
    if (count)
        *count = 0;
    return 1;
}

std::u16string CViewCore::GetLinkStringCore(CColorArrayInfo&, uint8_t&, CPointU, CPointU&, CPointU&, bool, int32_t)
{
    return {};
}

bool CViewCore::SpellNextCore(IViewCoreHooks&, int32_t)
{
    return false;
}
