# Shared by the Linux cross toolchain files, which set SIMPSON_LINUX_TRIPLE, SIMPSON_QEMU_CPU and
# CMAKE_SYSTEM_PROCESSOR first: Debian's cross compiler for that triple, its C and C++ runtime
# libraries as the root of what is found, and qemu's user-mode emulation to run the programs
# built on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(SIMPSON_CROSS_ROOT /usr/${SIMPSON_LINUX_TRIPLE})

set(CMAKE_CXX_COMPILER ${SIMPSON_LINUX_TRIPLE}-g++)
set(CMAKE_AR ${SIMPSON_LINUX_TRIPLE}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SIMPSON_LINUX_TRIPLE}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${SIMPSON_LINUX_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${SIMPSON_QEMU_CPU} -L ${SIMPSON_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH ${SIMPSON_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's cross packages carry no libedit for the target: these builds read their lines as the
# terminal delivers them.
set(SIMPSON_LINE_EDITOR OFF CACHE BOOL "Edit lines typed at a terminal with libedit")
