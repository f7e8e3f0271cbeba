# Checks of the built machine code, run by ctest in the build folder: on Windows, that the program
# imports only the system's own DLLs; on 32-bit x86, that our code does its double arithmetic in
# SSE2 and never on the x87 unit, whose wider registers would round differently.
set(simpson_x86_32 FALSE)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
  set(simpson_x86_32 TRUE)
endif()

if(CMAKE_OBJDUMP AND (WIN32 OR simpson_x86_32))
  enable_testing()
endif()
if(CMAKE_OBJDUMP AND WIN32)
  add_test(NAME windows_imports
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:simpson>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake)
endif()
if(CMAKE_OBJDUMP AND simpson_x86_32)
  add_test(NAME x87_free
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   "-DFILES=$<TARGET_FILE:simpson_crmath>;$<TARGET_FILE:simpson_integration>;$<TARGET_FILE:simpson_text>;$<TARGET_FILE:simpson_console>"
                   -P ${PROJECT_SOURCE_DIR}/cmake/check-x87-free.cmake)
endif()
