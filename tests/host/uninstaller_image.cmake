# Checks the built uninstaller without running it, so that a host that cannot
# run it still checks it: the libraries it imports at link time, for the x86
# program its size against the budget (every byte is copied into every
# installation), and that none of the code linked into it needs a static
# constructor (it starts without the run-time's start-up code, which would run
# them).
#   cmake -DEXE=... -DOBJDUMP=... [-DBUDGET=bytes] [-DLIBRARIES=a;b] -P uninstaller_image.cmake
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

foreach(library ${LIBRARIES})
  execute_process(COMMAND ${OBJDUMP} -h ${library} OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.(ctors|init_array)")
    message(SEND_ERROR "${library} holds static constructors, which the uninstaller never runs")
  endif()
endforeach()
