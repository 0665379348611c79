# Checks the built uninstaller without running it, so that a host that cannot
# run it still checks it: the libraries it imports at link time and, for the
# x86 program, its size against the budget (every byte is copied into every
# installation).
#   cmake -DEXE=... -DOBJDUMP=... [-DBUDGET=bytes] -P uninstaller_image.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(allowed kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll)
set(imports "")
foreach(line ${lines})
  string(REGEX REPLACE "DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
  if(NOT name IN_LIST allowed)
    message(SEND_ERROR "${EXE} imports ${name} at link time")
  endif()
endforeach()
file(SIZE ${EXE} size)
get_filename_component(file ${EXE} NAME)
string(REPLACE ";" " " imports "${imports}")
message(STATUS "${file}: ${size} bytes, imports ${imports}")
if(BUDGET AND size GREATER BUDGET)
  message(SEND_ERROR "${file} is ${size} bytes, over its budget of ${BUDGET}")
endif()
