# Reads every #include of the program's folders under ROOT and checks each edge
# between parts of the program against the table of allowed edges: a part may
# include itself and the parts listed for it, nothing else. The table holds no
# edge that no include uses.
#
#   cmake -DROOT=<source dir> -P CheckIncludes.cmake
#
# Exits with an error naming every edge that is not allowed and every allowed
# edge that nothing uses.
cmake_minimum_required(VERSION 3.25) # the policies of the build

# The program's folders (the layers) and the tree's others come from the one list.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProgramFolders.cmake)
set(Folders ${BRISVANE_PROGRAM_FOLDERS})

# The parts of the program. Each folder is a part; a folder with a portable core
# and a window layer over it is two: the folder's name stands for its core and
# <folder>.win32 for its Win32 half. Which file is in which half is what the
# folder's CMakeLists.txt says: a source it builds only for Windows (inside its
# if(BRISVANE_WINDOWS) block) and the header of the same name are the Win32
# half; every other file (the core's sources, their headers, the interfaces
# between the halves) is the core. A Win32 half may include its own core.
#
# An include of a header of the Windows SDK (<windows.h> and the headers that
# need it) is an edge to the part "windows".
set(Win32HeaderPattern "^(win.*|ws2.*|commctrl|commdlg|iphlpapi|shellapi|shlobj|shlwapi|shellscalingapi|objbase|ole2|\
mmsystem|dwmapi|uxtheme|psapi|tlhelp32|dbghelp|versionhelpers)\\.h$")

# Allowed edges, part -> the parts it may include. Every program folder has its
# row, an empty one too: a folder new to the list fails until it has one. A
# folder with a .win32 row is split in two as above. The core of a folder built
# natively never lists ui or a Win32 half; a split folder's core lists no
# windows either.
set(Allowed_base "")
set(Allowed_net base windows)
set(Allowed_udap base net)
set(Allowed_discovery base net udap windows)
set(Allowed_keypad base)
set(Allowed_mousearea udap)
set(Allowed_mousearea.win32 ui)
set(Allowed_settings "")
set(Allowed_settings.win32 base ui windows)
set(Allowed_ui base windows)
set(Allowed_finder discovery settings)
set(Allowed_finder.win32 discovery ui)
set(Allowed_remote base net udap keypad mousearea settings finder)
set(Allowed_app base net discovery keypad mousearea.win32 settings.win32 finder.win32 remote ui windows)
# Folders of the repository that the program never includes.
set(Forbidden ${BRISVANE_OTHER_CODE_FOLDERS} scripts)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# The table against itself: a row for every folder, rows that name only parts,
# and a portable core that may reach nothing of Win32.
set(Parts ${Folders})
set(SplitFolders "")
foreach(folder IN LISTS Folders)
  if(NOT DEFINED Allowed_${folder})
    message(FATAL_ERROR "${folder} is a program folder (cmake/ProgramFolders.cmake) without a row of "
                        "allowed includes in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(DEFINED Allowed_${folder}.win32)
    list(APPEND SplitFolders ${folder})
    list(APPEND Parts ${folder}.win32)
  endif()
endforeach()
set(tableFaults "")
foreach(part IN LISTS Parts)
  foreach(target IN LISTS Allowed_${part})
    list(FIND Parts "${target}" partAt)
    if(partAt EQUAL -1 AND NOT target STREQUAL "windows")
      list(APPEND tableFaults "the row of ${part} names ${target}, which is no part of the program")
    endif()
  endforeach()
endforeach()
foreach(folder IN LISTS BRISVANE_CORE_FOLDERS)
  set(win32Targets ui)
  list(FIND SplitFolders ${folder} splitAt)
  if(NOT splitAt EQUAL -1)
    list(APPEND win32Targets windows)
  endif()
  foreach(target IN LISTS Allowed_${folder})
    list(FIND win32Targets "${target}" win32At)
    if(NOT win32At EQUAL -1 OR target MATCHES "\\.win32$")
      list(APPEND tableFaults "the portable core of ${folder} may not include ${target}: what needs it belongs in "
                              "the folder's Win32 half (the row ${folder}.win32)")
    endif()
  endforeach()
endforeach()
if(tableFaults)
  list(JOIN tableFaults "\n  " shown)
  message(FATAL_ERROR "the table of allowed includes in ${CMAKE_CURRENT_LIST_FILE}:\n  ${shown}")
endif()

# The Win32 half of each split folder under ROOT, as the stems of the sources its
# CMakeLists.txt builds only for Windows.
foreach(folder IN LISTS SplitFolders)
  set(Win32Stems_${folder} "")
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  set(build "${ROOT}/${folder}/CMakeLists.txt")
  if(NOT EXISTS "${build}")
    message(FATAL_ERROR "${folder} has a Win32 half in the table but no ${build} that says which files it holds")
  endif()
  file(READ "${build}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  set(sources "")
  while(TRUE)
    string(FIND "${text}" "if(BRISVANE_WINDOWS)" start)
    if(start EQUAL -1)
      break()
    endif()
    math(EXPR start "${start} + 20")
    string(SUBSTRING "${text}" ${start} -1 text)
    set(block "${text}")
    foreach(blockEnd "else(" "endif(") # the block's end: its else() or its endif(), whichever comes first
      string(FIND "${block}" "${blockEnd}" at)
      if(NOT at EQUAL -1)
        string(SUBSTRING "${block}" 0 ${at} block)
      endif()
    endforeach()
    string(REGEX MATCHALL "[A-Za-z0-9_]+\\.cpp" blockSources "${block}")
    list(APPEND sources ${blockSources})
  endwhile()
  if(NOT sources)
    message(FATAL_ERROR "${folder} has a Win32 half in the table but ${build} builds no source only for Windows")
  endif()
  foreach(source IN LISTS sources)
    get_filename_component(stem "${source}" NAME_WE)
    list(APPEND Win32Stems_${folder} ${stem})
  endforeach()
endforeach()

# The part a file of a program folder belongs to (path relative to the folder).
function(part_of folder path out)
  set(part ${folder})
  list(FIND SplitFolders ${folder} splitAt)
  if(NOT splitAt EQUAL -1)
    get_filename_component(stem "${path}" NAME_WE)
    list(FIND Win32Stems_${folder} "${stem}" win32At)
    if(NOT win32At EQUAL -1)
      set(part ${folder}.win32)
    endif()
  endif()
  set(${out} ${part} PARENT_SCOPE)
endfunction()

set(bad "")
set(edges 0)
set(SeenParts "")
foreach(folder IN LISTS Folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${ROOT}/${folder}" "${ROOT}/${folder}/*.h"
       "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    part_of(${folder} "${source}" part)
    list(APPEND SeenParts ${part})
    file(STRINGS "${ROOT}/${folder}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
      if(line MATCHES "include[ \t]*<")
        string(TOLOWER "${included}" lowered)
        if(NOT lowered MATCHES "${Win32HeaderPattern}")
          continue() # the C++ library or the POSIX system's
        endif()
        set(target windows)
        set(written "<${included}>")
      else()
        set(written "\"${included}\"")
        string(FIND "${included}" "/" slash)
        if(slash EQUAL -1)
          continue() # a file beside this one
        endif()
        string(SUBSTRING "${included}" 0 ${slash} targetFolder)
        math(EXPR afterSlash "${slash} + 1")
        string(SUBSTRING "${included}" ${afterSlash} -1 targetPath)
        list(FIND Folders "${targetFolder}" programAt)
        list(FIND Forbidden "${targetFolder}" forbiddenAt)
        if(programAt EQUAL -1 AND forbiddenAt EQUAL -1)
          continue() # not a folder of this repository
        endif()
        set(target ${targetFolder})
        if(NOT programAt EQUAL -1)
          part_of(${targetFolder} "${targetPath}" target)
        endif()
      endif()
      math(EXPR edges "${edges} + 1")
      if(target STREQUAL part OR target STREQUAL folder)
        continue() # within the part, or a Win32 half on its own core
      endif()
      list(FIND Allowed_${part} "${target}" allowedAt)
      if(allowedAt EQUAL -1)
        list(APPEND bad "${folder}/${source}: ${part} -> ${target} (${written})")
      else()
        list(APPEND Used_${part} ${target})
      endif()
    endforeach()
  endforeach()
endforeach()

# Every allowed edge of a part found under ROOT is used by some include.
set(unused "")
foreach(part IN LISTS Parts)
  list(FIND SeenParts ${part} seenAt)
  if(seenAt EQUAL -1)
    continue()
  endif()
  foreach(target IN LISTS Allowed_${part})
    list(FIND Used_${part} "${target}" usedAt)
    if(usedAt EQUAL -1)
      list(APPEND unused "${part} -> ${target}: allowed, but no include uses it")
    endif()
  endforeach()
endforeach()

if(edges EQUAL 0)
  message(FATAL_ERROR "no include found under ${ROOT}: nothing was checked")
endif()
set(faults "")
if(bad)
  list(JOIN bad "\n  " shown)
  string(APPEND faults "includes against the layering:\n  ${shown}\n")
endif()
if(unused)
  list(JOIN unused "\n  " shown)
  string(APPEND faults "edges of the table that nothing uses (take them out of the table):\n  ${shown}\n")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${edges} includes checked, every edge allowed and every allowed edge used")
