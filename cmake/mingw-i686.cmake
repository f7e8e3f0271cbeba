# Cross-compiles the program for 32-bit Windows consoles with MinGW-w64 (doubles in SSE2, as the
# top-level build sets for 32-bit x86).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SIMPSON_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
