#pragma once
// The C++ fixture configuration of the tests (tests/data/colour/config/cpp.json) as the
// loader reads it, for the colour benchmarks; a unit that includes this is given
// OV_TEST_DATA_DIR (ov_test_data_dir in bench/CMakeLists.txt). Aborts when it does not load.

#include "core/runtime/config/config_core.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace ov::bench {

inline std::unique_ptr<CConfigCore> CppFixtureConfig()
{
    ov::CMemorySettings store;
    const std::string path = std::string(OV_TEST_DATA_DIR) + "/colour/config/cpp.json";
    const std::u16string wide(path.begin(), path.end());
    auto config = std::make_unique<CConfigCore>();
    if (!ov::LoadSettingsFile(wide.c_str(), store) || !ov::LoadConfig(store, *config))
        std::abort();
    return config;
}

}  // namespace ov::bench
