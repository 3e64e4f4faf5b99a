#pragma once
// Stand-ins for members that later work owns: each does nothing or answers a neutral value
// until its owner replaces it (one file per owner; the owner deletes its file).

#include <cstdint>
#include <string>

// Application settings (app_settings.cpp).
/// The sort options bit set; 0 here.
uint32_t OVSortOptions();
/// Forgets all remembered file attributes.
void OVClearFileAttrs();
/// Empties the recent-fonts list.
void OVClearRecentFonts();

// Documents (documents.cpp).
void OVClearRecentDocuments();
void OVClearRecentlyClosedDocuments();
/// Re-reads the .editorconfig settings of the open documents.
void OVEditorConfigChanged();

// Find bar (find_bar.cpp).
void OVClearRecentFindStrings();

// View core (view_core.cpp): a copy of a multiple selection ends every part with a newline.
extern bool g_bMultiselCopyNL;
