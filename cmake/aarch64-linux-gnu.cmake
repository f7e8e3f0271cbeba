# Cross-compiles the program for 64-bit ARM (aarch64) Linux; its programs run here under
# qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SIMPSON_LINUX_TRIPLE aarch64-linux-gnu)
set(SIMPSON_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
