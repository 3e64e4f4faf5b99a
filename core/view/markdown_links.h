#pragma once
// The Markdown link queries the active-string search asks: the target of an inline link
// after its closing "]", the label of a reference link from its opening "[", and the
// target the document's reference definitions give a label.

#include <string>

struct CMarkdownData;

/// The destination of an inline link whose text closes at p ("]"), up to e; empty when none
/// follows.
std::u16string MD_GetActualLink(const char16_t* p, const char16_t* e);
/// The lower-cased label of a reference link whose text opens at p ("["), up to e; empty for
/// an inline link or when there is none.
std::u16string MD_GetRefLinkLabel(const char16_t* p, const char16_t* e);
/// The target the document's reference definitions give label; empty when none does.
std::u16string MarkdownRefLinkTarget(const CMarkdownData& data, const std::u16string& label);
