# Cross-compiles the program for 32-bit x86 Linux (doubles in SSE2, as the top-level build sets
# for 32-bit x86); its programs run here under qemu-i386. A cross compiler rather than g++ -m32:
# Debian's multilib packages conflict with every cross compiler, the ARM64 one too.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SIMPSON_LINUX_TRIPLE i686-linux-gnu)
set(SIMPSON_QEMU_CPU i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
