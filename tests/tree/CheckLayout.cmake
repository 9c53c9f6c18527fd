# Checks that the C++ sources under ROOT are laid out as .clang-format says:
# clang-format in dry-run mode must find nothing to change.
#
#   cmake -DROOT=<dir> -DCLANG_FORMAT=<clang-format> -P CheckLayout.cmake
#
# Each file takes the .clang-format above it, the repository's. Exits with an error that names the files to reformat.

if(NOT ROOT OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "ROOT and CLANG_FORMAT must be set")
endif()

# The folders that hold C++ code; build trees and anything else are not read.
set(Folders app base net udap discovery finder keypad mousearea remote settings ui tools tests bench)
set(sources "")
foreach(folder IN LISTS Folders)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND sources ${found})
endforeach()
# Files planted for the checks' own tests are bad on purpose.
list(FILTER sources EXCLUDE REGEX "/tests/tree/(planted|misformatted)/")
if(ROOT MATCHES "/tests/tree/misformatted$")
  file(GLOB sources "${ROOT}/*.cpp")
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
