# Checks that the C++ sources under ROOT are laid out as .clang-format says:
# clang-format in dry-run mode must find nothing to change.
#
#   cmake -DROOT=<dir> -DCLANG_FORMAT=<clang-format> -P CheckLayout.cmake
#
# Each file takes the .clang-format above it, the repository's. Exits with an error that names the files to reformat.

cmake_minimum_required(VERSION 3.25) # the policies of the build, if(IN_LIST) among them

if(NOT ROOT OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "ROOT and CLANG_FORMAT must be set")
endif()

# Every folder under ROOT that holds C++ is read, unless the one list of the
# tree's folders (cmake/ProgramFolders.cmake) names it as unread; a folder
# with C++ that is in none of its lists fails the check, so that new code
# cannot sit outside the build's and the include check's view.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProgramFolders.cmake)
set(listed ${BRISVANE_PROGRAM_FOLDERS} ${BRISVANE_OTHER_CODE_FOLDERS})
file(GLOB sources LIST_DIRECTORIES false "${ROOT}/*.h" "${ROOT}/*.cpp")
set(unlisted "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}" OR folder IN_LIST BRISVANE_UNREAD_FOLDERS)
    continue()
  endif()
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  if(found AND NOT folder IN_LIST listed)
    list(APPEND unlisted "${folder}/")
  endif()
  list(APPEND sources ${found})
endforeach()
if(unlisted)
  list(JOIN unlisted "\n  " shown)
  message(FATAL_ERROR "folders with C++ that are in no list of cmake/ProgramFolders.cmake:\n  ${shown}")
endif()
# Files planted for the checks' own tests are bad on purpose.
set(planted "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown "${ROOT}" "${source}")
  if(shown MATCHES "^tests/tree/(planted[^/]*|misformatted)/")
    list(APPEND planted "${source}")
  endif()
endforeach()
if(planted)
  list(REMOVE_ITEM sources ${planted})
endif()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ source found under ${ROOT}: nothing was checked")
endif()
list(SORT sources)

# One run over every file: its complaints name the files ("path:line:col: error: ...").
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${sources}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE complaints)
set(bad "")
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error:" lines "${complaints}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" source "${line}")
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    list(APPEND bad "${shown}")
  endforeach()
  list(REMOVE_DUPLICATES bad)
  if(NOT bad)
    message(FATAL_ERROR "clang-format failed (exit ${rc}):\n${complaints}")
  endif()
endif()

if(bad)
  list(JOIN bad "\n  " shown)
  message(FATAL_ERROR "not laid out as .clang-format says (run clang-format -i on them):\n  ${shown}")
endif()
message(STATUS "${count} files laid out as .clang-format says")
