#pragma once
// The separated-values tools' commands as performers of the registry's actions: the CSV
// Converter toggle, Convert to Fixed Width, Add Separators Automatically, the column dialogs
// and Sort > Advanced Sort….

namespace ov::gtk {

/// Installs the performers and the converter bars of the document pages.
void OVInstallCsvCommands();

}  // namespace ov::gtk
