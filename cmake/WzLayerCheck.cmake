# Run at build time (cmake -P) before the reader's layers compile:
#   -DWZ_ROOT=<source tree> -DWZ_LINKS=<build>/layers -DWZ_STAMP=<file>
# Refuses any include in the reader's folders that climbs out of its folder
# by a relative path ("../screens/x.h"): the compiler finds such a file beside
# the including one, past the layers' include paths. Every layer link must
# still lead to its folder of this source tree.
set(_folders platform issue content graphics input screens shell)
set(_bad "")
foreach(_folder IN LISTS _folders)
  file(GLOB_RECURSE _files "${WZ_ROOT}/${_folder}/*.h" "${WZ_ROOT}/${_folder}/*.cpp")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
    foreach(_line IN LISTS _lines)
      file(RELATIVE_PATH _rel "${WZ_ROOT}" "${_file}")
      string(STRIP "${_line}" _line)
      string(APPEND _bad "  ${_rel}: ${_line}\n")
    endforeach()
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "An include reaches another folder by a relative path; name the file from the "
                      "source tree (\"graphics/pcx.h\"), as the layers allow:\n${_bad}")
endif()

file(GLOB _links LIST_DIRECTORIES true "${WZ_LINKS}/*/*")
foreach(_link IN LISTS _links)
  if(IS_SYMLINK "${_link}")
    get_filename_component(_name "${_link}" NAME)
    file(READ_SYMLINK "${_link}" _to)
    if(NOT _to STREQUAL "${WZ_ROOT}/${_name}" OR NOT IS_DIRECTORY "${_link}")
      message(FATAL_ERROR "The layer link ${_link} leads to ${_to}, not to ${WZ_ROOT}/${_name}: "
                          "configure the build again")
    endif()
  endif()
endforeach()
file(TOUCH "${WZ_STAMP}")
