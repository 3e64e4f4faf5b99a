# Helpers that turn the source tree into targets.
#
# Every core group is one static library built from the .cpp files under its
# directories (new files are picked up at the next build). Tests and benchmarks
# mirror the source tree: one GoogleTest binary per group, one benchmark
# program per bench source.

# ov_add_core_library(<name> DIRS <dir>... [EXCLUDE <regex>...] [DEPS <target>...])
function(ov_add_core_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(NOT sources)
        # A group whose code is not written yet still links.
        set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${stub}" "// ${name} has no sources yet\n")
        set(sources "${stub}")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# ov_test_compile_options(): first in every tests folder. In RelWithDebInfo trees (the test
# tree and the sanitizer trees) test code keeps line tables (-g1: files and lines in
# backtraces and sanitizer reports) without descriptions of variables and types, which made
# test units about 30% slower to build. The libraries under test keep full information.
macro(ov_test_compile_options)
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endmacro()

# ov_add_test_binary(<name> DIRS <tests dir>... [EXCLUDE <regex>...] DEPS <target>...)
function(ov_add_test_binary name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp")
        list(APPEND sources ${found})
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(NOT sources)
        return()
    endif()
    # The main gives every run private XDG folders: no test touches the user's settings.
    add_executable(${name} ${sources} "${CMAKE_SOURCE_DIR}/tests/support/main/hermetic_test_main.cpp")
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    # Parameterised cases are named by their suites' name generators, never by the bytes of
    # their values (which change with every build).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${OV_TEST_TIMEOUT} ${OV_TEST_PROPERTIES})
endfunction()

# ov_add_gui_test(<name> <target> [A11Y] [ARGS <arg>...] [ENVIRONMENT <var=value>...]
# [TSAN_OPTIONS <option>...]): one
# CTest entry that runs the whole program of target under one private X server and D-Bus
# session (tests/app/shell/gtk/run_under_xvfb.sh: skipped with "no X server could be started
# (xvfb-run): GUI tests skipped" only when Xvfb cannot start, failing then under CI=true),
# labelled gui, stopped after OV_GUI_TEST_TIMEOUT seconds, with GTK's accessibility bridge
# off (GTK_A11Y=none) unless A11Y is given; sanitizer builds get their suppressions, and a
# ThreadSanitizer build the entry's own TSAN_OPTIONS after them.
function(ov_add_gui_test name target)
    cmake_parse_arguments(ARG "A11Y" "" "ARGS;ENVIRONMENT;TSAN_OPTIONS" ${ARGN})
    add_test(NAME ${name}
             COMMAND sh "${CMAKE_SOURCE_DIR}/tests/app/shell/gtk/run_under_xvfb.sh" "$<TARGET_FILE:${target}>" ${ARG_ARGS})
    set(env ${ARG_ENVIRONMENT})
    if(NOT ARG_A11Y)
        list(APPEND env "GTK_A11Y=none")
    endif()
    ov_gui_sanitizer_environment(sanitizer TSAN_OPTIONS ${ARG_TSAN_OPTIONS})
    list(APPEND env ${sanitizer})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${OV_GUI_TEST_TIMEOUT} LABELS gui
                         ENVIRONMENT "${env}")
endfunction()

# ov_gui_sanitizer_environment(<variable> [TSAN_OPTIONS <option>...]): the environment of a
# program run under the GUI wrapper in a sanitizer build (empty in other builds), for the
# entries ov_add_gui_test makes and for those that run the wrapper themselves: the editor
# programs they start pass it on to, and every one of them loads GTK, GLib and fontconfig.
function(ov_gui_sanitizer_environment variable)
    cmake_parse_arguments(ARG "" "" "TSAN_OPTIONS" ${ARGN})
    set(env)
    if(OV_SANITIZE STREQUAL "address")
        # The full unwinder: a leak allocated below GLib (built without frame pointers) shows
        # the library that made it only then, and suppressions match by library.
        list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/app/shell/gtk/lsan_suppressions.txt:fast_unwind_on_malloc=0")
    elseif(OV_SANITIZE STREQUAL "thread")
        # GLib's slice allocator hands blocks between threads through magazines the sanitizer
        # cannot see (Pango attributes, list nodes): plain malloc lets it see the hand-over.
        set(tsan "suppressions=${CMAKE_SOURCE_DIR}/tests/support/sanitizers/tsan_suppressions.txt")
        foreach(option IN LISTS ARG_TSAN_OPTIONS)
            string(APPEND tsan ":${option}")
        endforeach()
        list(APPEND env "TSAN_OPTIONS=${tsan}"
             "G_SLICE=always-malloc")
    endif()
    set(${variable} ${env} PARENT_SCOPE)
endfunction()

# ov_test_data_dir(<source>...): gives the sources OV_TEST_DATA_DIR, the path of tests/data
# (call it in the folder that makes their test binary). Only the units that read test data
# get it: an absolute path on the command line keeps ccache from sharing a unit's object
# between checkouts in different folders.
function(ov_test_data_dir)
    set_source_files_properties(${ARGN}
        PROPERTIES COMPILE_DEFINITIONS "OV_TEST_DATA_DIR=\"${CMAKE_SOURCE_DIR}/tests/data\"")
endfunction()

# ov_add_bench(<source> DEPS <target>...): one program named after the source file.
function(ov_add_bench source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
