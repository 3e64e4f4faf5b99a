# Fails when a group below the view core includes a header of the view core's folder: the
# document, the floor, the matchers and the per-line CSV scanners never depend on core/view.
# Usage: cmake -DSOURCE_DIR=<checkout> -P core_include_direction.cmake
set(lower core/document core/runtime core/search core/csv)
set(offending)
foreach(dir IN LISTS lower)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
         "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.inl")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/view/")
        if(includes)
            file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
            list(APPEND offending "${relative}: ${includes}")
        endif()
    endforeach()
endforeach()
if(offending)
    list(JOIN offending "\n  " text)
    message(FATAL_ERROR "headers of core/view included below the view core:\n  ${text}")
endif()
