#pragma once
// The document scripts see as active (GTK).

#include "app/documents/document.h"

#include <gtk/gtk.h>

#include <memory>

/// The active window's current document, else window's, else the most recently activated
/// document, else the last open one; null when nothing is open.
std::shared_ptr<COVDocument> OVMacroActiveDocument(GtkWindow* window);
