# The reader is built as one library per folder, in layers, lowest first:
#   platform -> issue -> content -> graphics -> input -> screens -> shell
# A library sees only its own folder and the folders below it: its include
# path is a folder of links to exactly those, so an include of a higher
# layer fails to compile. Set WZ_ROOT to the source tree first.
set(WZ_LAYERS platform issue content graphics input screens shell)
function(wz_layer_includes target folder)
  list(FIND WZ_LAYERS "${folder}" _last)
  set(_dir "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${_dir}")
  foreach(_i RANGE ${_last})
    list(GET WZ_LAYERS ${_i} _below)
    if(NOT EXISTS "${_dir}/${_below}")
      file(CREATE_LINK "${WZ_ROOT}/${_below}" "${_dir}/${_below}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC "${_dir}")
endfunction()
