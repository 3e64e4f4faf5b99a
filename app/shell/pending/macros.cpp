// Stand-ins for the macro engine's members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVMacroNoteCommand(const char*) {}

void OVMacroCommandDone(bool) {}

bool OVMacroIsRunning()
{
    return false;
}

void OVMacroRecordOverwrite(bool) {}

void OVMacroRecordExtractColumns(const std::vector<std::pair<int32_t, uint32_t>>&) {}

void OVMacroRecordRearrangeColumns(const std::vector<int32_t>&) {}

void OVMacroRecordCombineLines() {}

void OVMacroRecordConvert(uint32_t, const std::u16string&) {}

void OVMacroRecordPivotTable(const CPivotData*) {}

void OVMacroRecordUnpivot(const CUnpivotData*) {}
