# The Windows builder under Wine, against the host builder: the same stub and
# manifest give the same uninstaller, and what the Windows builder dumps builds
# that uninstaller again, and both write the same uninstall entry. Run by ctest
# in the Windows build (cmake -P).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Wine's output goes to files, never to a pipe.
function(run_wine name)
  execute_process(COMMAND ${WINE_RUN} --prefix ${WINE_PREFIX} --arch ${WINE_ARCH} ${WIN_BUILDER} ${ARGN}
                  OUTPUT_FILE ${WORK}/${name}.out ERROR_FILE ${WORK}/${name}.err
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(READ ${WORK}/${name}.out out)
    message(FATAL_ERROR "uninstall-builder.exe ${ARGN}: exit ${result}\n${out}")
  endif()
endfunction()

function(run_host)
  execute_process(COMMAND ${HOST_BUILDER} ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "uninstall-builder ${ARGN}: exit ${result}")
  endif()
endfunction()

function(expect_same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

# Wine sees the Linux root as drive Z:.
run_wine(build build Z:${STUB} Z:${MANIFEST} -o Z:${WORK}/windows.exe)
run_host(build ${STUB} ${MANIFEST} -o ${WORK}/host.exe)
expect_same(${WORK}/windows.exe ${WORK}/host.exe)

run_wine(dump dump Z:${WORK}/windows.exe -o Z:${WORK}/windows.json)
run_host(build ${STUB} ${WORK}/windows.json -o ${WORK}/again.exe)
expect_same(${WORK}/again.exe ${WORK}/host.exe)

execute_process(COMMAND ${WINE_RUN} --prefix ${WINE_PREFIX} --arch ${WINE_ARCH} ${WIN_BUILDER} stamp Z:${MANIFEST}
                OUTPUT_FILE ${WORK}/refused.out ERROR_FILE ${WORK}/refused.err
                RESULT_VARIABLE result)
# The runner hands the program's standard error on with its output.
file(READ ${WORK}/refused.out err)
if(NOT result EQUAL 1 OR NOT err MATCHES "not an uninstaller")
  message(FATAL_ERROR "stamp of a file without a marker: exit ${result}\n${err}")
endif()

# The uninstall entry: the Windows builder writes the same .reg file.
set(entry --install-dir "C:\\Program Files\\Example Editor" --key ExampleEditor
          --display-name "Example Editor" --publisher "Example Ltd")
run_wine(register register Z:${MANIFEST} ${entry} -o Z:${WORK}/windows.reg)
run_host(register ${MANIFEST} ${entry} -o ${WORK}/host.reg)
expect_same(${WORK}/windows.reg ${WORK}/host.reg)
