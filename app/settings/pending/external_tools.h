#pragma once
// A neutral stand-in for the external tools' list, which the macro engine's owner keeps: the
// import of the Windows edition's active strings asks it which tools exist.

#include <string>
#include <vector>

/// The names of the external tools: none here (an active string that runs a tool then keeps
/// this program's item at its place).
std::vector<std::u16string> OVExternalToolNames();
