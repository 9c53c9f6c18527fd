# The program's folders and the tree's other folders, in one place. Read by the
# root CMakeLists.txt (what it builds), tests/tree/CheckIncludes.cmake (the
# layering: each program folder has its row of allowed includes there, two for
# a folder that builds a portable core and a Win32 half over it) and
# tests/tree/CheckLayout.cmake (every folder that holds C++ is listed here,
# and each one listed to be read is laid out as .clang-format says). A new
# folder goes into one of these lists, or the tree checks fail.

# The program's portable core and its adapters, built in every build, in the
# order the build adds them.
set(BRISVANE_CORE_FOLDERS base settings net udap discovery keypad mousearea finder remote)
# Built only for Windows: the form layer over Win32 and the program's start.
set(BRISVANE_WINDOWS_FOLDERS ui app)
# Every folder of the program itself: the include graph's layers.
set(BRISVANE_PROGRAM_FOLDERS ${BRISVANE_CORE_FOLDERS} ${BRISVANE_WINDOWS_FOLDERS})

# Built only natively, beside the core: the television simulator.
set(BRISVANE_NATIVE_FOLDERS tools/tvsim)

# C++ that is not the program (the program never includes it): the tools, the
# tests, the benchmarks. Each has its own CMakeLists.txt entry point.
set(BRISVANE_OTHER_CODE_FOLDERS tools tests bench)

# Folders whose C++ the tree checks do not read, each with its reason.
set(BRISVANE_UNREAD_FOLDERS
    build # build trees: generated code and fetched sources, not ours
    dist # the release packages scripts/package makes
    .git # the repository's own data
)
