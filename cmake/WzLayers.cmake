# The reader is built as one library per folder, in layers, lowest first:
#   platform -> issue -> content -> graphics -> input -> screens -> shell
# A library sees only its own folder and the folders below it: its include
# path is a folder of links to exactly those, so an include of a higher
# layer fails to compile, and a build-time check refuses an include that
# reaches another folder by a relative path ("../screens/x.h"), which the
# compiler would find beside the including file. Set WZ_ROOT to the source
# tree first. Both the desktop build and the web build declare the reader
# with wz_add_reader; every executable names its issue data itself.
set(WZ_LAYERS platform issue content graphics input screens shell)
set(_wz_layers_dir "${CMAKE_CURRENT_LIST_DIR}")

# Refuses, before any layer compiles, a relative include of another folder.
file(GLOB_RECURSE _wz_layer_sources CONFIGURE_DEPENDS
  "${WZ_ROOT}/platform/*.h" "${WZ_ROOT}/platform/*.cpp" "${WZ_ROOT}/issue/*.h"
  "${WZ_ROOT}/content/*.h" "${WZ_ROOT}/content/*.cpp" "${WZ_ROOT}/graphics/*.h" "${WZ_ROOT}/graphics/*.cpp"
  "${WZ_ROOT}/input/*.h" "${WZ_ROOT}/input/*.cpp" "${WZ_ROOT}/screens/*.h" "${WZ_ROOT}/screens/*.cpp"
  "${WZ_ROOT}/shell/*.h" "${WZ_ROOT}/shell/*.cpp")
set(_wz_layer_stamp "${CMAKE_BINARY_DIR}/layers/includes.stamp")
add_custom_command(
  OUTPUT "${_wz_layer_stamp}"
  COMMAND "${CMAKE_COMMAND}" -DWZ_ROOT=${WZ_ROOT} -DWZ_LINKS=${CMAKE_BINARY_DIR}/layers
          -DWZ_STAMP=${_wz_layer_stamp} -P "${_wz_layers_dir}/WzLayerCheck.cmake"
  DEPENDS ${_wz_layer_sources} "${_wz_layers_dir}/WzLayerCheck.cmake"
  COMMENT "Checking the reader's includes and layer links"
  VERBATIM)
add_custom_target(wz_layer_check DEPENDS "${_wz_layer_stamp}")

function(wz_layer_includes target folder)
  list(FIND WZ_LAYERS "${folder}" _last)
  set(_dir "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${_dir}")
  foreach(_i RANGE ${_last})
    list(GET WZ_LAYERS ${_i} _below)
    # A link left by an earlier configure of another tree is made anew.
    if(IS_SYMLINK "${_dir}/${_below}")
      file(READ_SYMLINK "${_dir}/${_below}" _to)
      if(NOT _to STREQUAL "${WZ_ROOT}/${_below}")
        file(REMOVE "${_dir}/${_below}")
      endif()
    endif()
    if(NOT EXISTS "${_dir}/${_below}")
      file(CREATE_LINK "${WZ_ROOT}/${_below}" "${_dir}/${_below}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC "${_dir}")
  add_dependencies(${target} wz_layer_check)
endfunction()

# The issue's data for the reader: the real issue's tables or a test
# fixture, one generated source file. An object library, so that it is
# linked whole wherever an executable names it, whatever the link order.
function(wz_issue_data_library name source)
  add_library(${name} OBJECT "${source}")
  wz_layer_includes(${name} issue)
  target_link_libraries(${name} PUBLIC wz_platform)
endfunction()

# The reader's folders, lowest first, and wz_reader, the whole reader
# without its issue data.
function(wz_add_reader)
  foreach(_folder platform platform/explode content graphics input screens shell)
    add_subdirectory("${WZ_ROOT}/${_folder}" "${CMAKE_BINARY_DIR}/${_folder}")
  endforeach()
  add_library(wz_reader INTERFACE)
  target_link_libraries(wz_reader INTERFACE wz_shell)
endfunction()

# The issue file: the reader executable with the issue's archive behind it,
# as <dir>/RU#42.EXE. CMake takes no "#" in an OUTPUT: a stamp in the build
# folder stands for it, so that it is made again only when the reader or the archive
# changed (or the stamp is gone). Further arguments are what it depends on.
function(wz_issue_file target reader builder archive dir)
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp"
    COMMAND "${builder}" exe --reader "${reader}" --archive "${archive}" --out "${dir}/RU#42.EXE"
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp"
    DEPENDS "${archive}" ${ARGN}
    COMMENT "Making RU#42.EXE"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
endfunction()
