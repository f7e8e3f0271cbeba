# Cross-compiles the program for 64-bit Windows consoles with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SIMPSON_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
