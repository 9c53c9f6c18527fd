# Reads every #include "..." of the program's folders under ROOT and checks each
# folder-to-folder edge against the table of allowed edges: a folder may include
# itself and the folders listed for it, nothing above it.
#
#   cmake -DROOT=<source dir> -P CheckIncludes.cmake
#
# Exits with an error naming every edge that is not allowed.

# The program's folders (the layers) and the tree's others come from the one list.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProgramFolders.cmake)
set(Folders ${BRISVANE_PROGRAM_FOLDERS})

# Allowed edges, folder -> the folders it may include. Every program folder has
# its row, an empty one too: a folder new to the list fails until it has one.
set(Allowed_base "")
set(Allowed_net base)
set(Allowed_udap base net)
set(Allowed_discovery base net)
set(Allowed_keypad base)
set(Allowed_mousearea base net udap ui)
set(Allowed_settings base ui)
set(Allowed_ui base)
set(Allowed_finder base udap discovery settings ui)
set(Allowed_remote base net udap discovery keypad mousearea settings finder)
set(Allowed_app base net udap discovery keypad mousearea settings finder remote ui)
# Folders of the repository that the program never includes.
set(Forbidden ${BRISVANE_OTHER_CODE_FOLDERS} scripts)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
foreach(folder IN LISTS Folders)
  if(NOT DEFINED Allowed_${folder})
    message(FATAL_ERROR "${folder} is a program folder (cmake/ProgramFolders.cmake) without a row of "
                        "allowed includes in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

set(bad "")
set(edges 0)
foreach(folder IN LISTS Folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      string(FIND "${included}" "/" slash)
      if(slash EQUAL -1)
        continue() # a file beside this one
      endif()
      string(SUBSTRING "${included}" 0 ${slash} target)
      math(EXPR edges "${edges} + 1")
      if(target STREQUAL folder)
        continue()
      endif()
      list(FIND Allowed_${folder} "${target}" allowedAt)
      list(FIND Folders "${target}" programAt)
      list(FIND Forbidden "${target}" forbiddenAt)
      if(allowedAt EQUAL -1 AND (NOT programAt EQUAL -1 OR NOT forbiddenAt EQUAL -1))
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        list(APPEND bad "${shown}: ${folder} -> ${target} (\"${included}\")")
      endif()
    endforeach()
  endforeach()
endforeach()

if(edges EQUAL 0)
  message(FATAL_ERROR "no include found under ${ROOT}: nothing was checked")
endif()
if(bad)
  list(JOIN bad "\n  " shown)
  message(FATAL_ERROR "includes against the layering:\n  ${shown}")
endif()
message(STATUS "${edges} includes checked, every edge allowed")
