#pragma once
// The bridge frame shared by the service library and the application: the error and
// result wrappers, the entry guard, the string makers and the interface version.

#include "services/ffi/entry_guard.h"
#include "services/ffi/error.h"
#include "services/ffi/result.h"
#include "services/ffi/strings.h"

#include <cstdint>

/// The version of the bridge interface: 4. Exported under a plain, unmangled symbol.
extern "C" int32_t ov_api_version();
