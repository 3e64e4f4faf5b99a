// Stand-in for the settings core's hook (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

namespace ov {
bool (*g_pfnReadEditorConfig)(const char16_t* path, std::string& bytes) = nullptr;
}  // namespace ov
