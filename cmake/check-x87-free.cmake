# Fails if the object code in FILES holds an x87 arithmetic instruction (add, subtract, multiply,
# divide, square root, the transcendental ones), as OBJDUMP -d shows them. Loads, stores, integer
# conversions and fabs stay allowed: they round nothing, or once to double. So does the add of an
# unsigned 64-bit conversion (a 64-bit integer load, then 2^64 added when it was negative): the
# sum needs at most 64 significant bits, so it rounds at most once, however the x87 is set.
# Usage: cmake -DOBJDUMP=... "-DFILES=a.a;b.a" -P check-x87-free.cmake
cmake_minimum_required(VERSION 3.25)
set(x87_arithmetic
    "^fi?(add|sub|subr|mul|div|divr)[lsp]?$|^f(sqrt|prem|prem1|sin|cos|sincos|patan|ptan|2xm1|yl2x|yl2xp1|scale|rndint)$")
set(found "")
set(instructions 0)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${file} failed")
  endif()
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t[a-z0-9]+" lines "${dump}")
  set(since_integer_load 100)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\t" "" mnemonic "${line}")
    math(EXPR instructions "${instructions} + 1")
    math(EXPR since_integer_load "${since_integer_load} + 1")
    if(mnemonic MATCHES "^fild(ll|q)$")
      set(since_integer_load 0)
    elseif(mnemonic MATCHES "^fadd[lstp]?$" AND since_integer_load LESS_EQUAL 8)
      # The unsigned 64-bit conversion's add.
    elseif(mnemonic MATCHES "${x87_arithmetic}")
      list(APPEND found ${mnemonic})
    endif()
  endforeach()
endforeach()
message(STATUS "${instructions} instructions looked at")
if(instructions EQUAL 0)
  message(FATAL_ERROR "no instruction found in ${FILES}")
endif()
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "x87 arithmetic in our code: ${found}")
endif()
