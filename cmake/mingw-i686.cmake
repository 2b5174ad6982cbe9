# Cross-compiles the 32-bit Windows program with MinGW-w64 (i686), statically
# linked, and runs its programs under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
