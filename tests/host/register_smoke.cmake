# The uninstall entry that `register` writes, in Wine's registry: `reg import`
# takes the .reg file, Wine's list of programs (`uninstaller --list`) shows the
# application, and the uninstaller, whose manifest `register --add-to-manifest`
# gave the key, removes the entry with its files. Run by ctest in the Windows
# build (cmake -P).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/app)

set(key UninstRegisterSmoke)
set(name "Register Smoke \"Editor\" 1.0")
set(full "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${key}")

# Every program's output goes to files, never to a pipe (Wine's services would
# keep it open).
function(run name)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${WORK}/${name}.out ERROR_FILE ${WORK}/${name}.err
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(READ ${WORK}/${name}.out out)
    file(READ ${WORK}/${name}.err err)
    message(FATAL_ERROR "${name}: ${ARGN}: exit ${result}\n${out}${err}")
  endif()
endfunction()
set(wine ${WINE_RUN} --prefix ${WINE_PREFIX} --arch ${WINE_ARCH})

# What the programs list shows, one "key|||DisplayName" line each. Wine's own
# tool is asked again when it fails: it once ended with 1 and no output on a
# fresh prefix, a fault of the tool, not of the entry it lists.
function(listed_programs into)
  execute_process(COMMAND ${wine} uninstaller --list OUTPUT_FILE ${WORK}/list.out
                  ERROR_FILE ${WORK}/list.err RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(STATUS "uninstaller --list: exit ${result}, asked again")
    run(list ${wine} uninstaller --list)
  endif()
  file(READ ${WORK}/list.out text)
  string(REPLACE "\r" "" text "${text}")
  set(${into} "${text}" PARENT_SCOPE)
endfunction()

# A key left by an earlier run that stopped half-way.
execute_process(COMMAND ${wine} reg delete ${full} /f
                OUTPUT_FILE ${WORK}/clear.out ERROR_FILE ${WORK}/clear.err)

# The staged installation is the installed one here: one listed file of 5000 bytes.
string(REPEAT "x" 5000 content)
file(WRITE ${WORK}/app/editor.dat "${content}")
file(WRITE ${WORK}/manifest.json
     "{ \"application\": \"Register Smoke \\\"Editor\\\" 1.0\",\n"
     "  \"files\": [ { \"folder\": \".\", \"name\": \"editor.dat\" } ] }\n")
string(REPLACE "/" "\\" dir "Z:${WORK}/app")
run(register ${HOST_BUILDER} register ${WORK}/manifest.json --install-dir ${dir} --key ${key}
    --staged ${WORK}/app --publisher "Uninstaller tests" --add-to-manifest -o ${WORK}/entry.reg)
run(build ${HOST_BUILDER} build ${STUB} ${WORK}/manifest.json -o ${WORK}/app/uninstall.exe)

string(REPLACE "/" "\\" reg "Z:${WORK}/entry.reg")
run(import ${wine} reg import ${reg})
listed_programs(before)
string(FIND "${before}" "${key}|||${name}\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the imported entry is not in the list of programs:\n${before}")
endif()
run(query ${wine} reg query ${full})
file(READ ${WORK}/query.out values)
foreach(expected "UninstallString    REG_SZ    \"${dir}\\uninstall.exe\""
                 "QuietUninstallString    REG_SZ    \"${dir}\\uninstall.exe\" /U"
                 "DisplayIcon    REG_SZ    ${dir}\\uninstall.exe,0"
                 "Publisher    REG_SZ    Uninstaller tests"
                 "NoModify    REG_DWORD    0x1" "NoRepair    REG_DWORD    0x1"
                 "EstimatedSize    REG_DWORD    0x5")
  string(FIND "${values}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the entry has no value \"${expected}\":\n${values}")
  endif()
endforeach()

# /S: silent, and the uninstaller stays where it is.
run(uninstall ${wine} ${dir}\\uninstall.exe /S)
listed_programs(after)
string(FIND "${after}" "${key}|||" at)
if(NOT at LESS 0 OR EXISTS ${WORK}/app/editor.dat)
  message(FATAL_ERROR "the uninstall left its entry or its file:\n${after}")
endif()
execute_process(COMMAND ${wine} reg query ${full} OUTPUT_FILE ${WORK}/gone.out
                ERROR_FILE ${WORK}/gone.err RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "${full} is still in the registry")
endif()
