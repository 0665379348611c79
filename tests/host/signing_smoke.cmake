# Signing a finished uninstaller, as an author does after `build`: a throw-away
# certificate signs it, the signature verifies, `dump` reads the same payload,
# `build` refuses the signed file as a stub, and the signed uninstaller runs
# under Wine and removes what it lists. Run by ctest in the Windows build
# (cmake -P).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/app)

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

run(certificate openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Uninstaller test"
    -keyout ${WORK}/key.pem -out ${WORK}/cert.pem)

# One listed file, named as Wine's drive Z: shows it (backslashes escaped for JSON).
file(WRITE ${WORK}/app/listed.txt "listed")
string(REPLACE "/" "\\\\" folder "Z:${WORK}/app")
file(WRITE ${WORK}/manifest.json
     "{ \"messages\": { \"caption\": \"Signed\" },\n"
     "  \"files\": [ { \"folder\": \"${folder}\", \"name\": \"listed.txt\" } ] }\n")
run(build ${HOST_BUILDER} build ${STUB} ${WORK}/manifest.json -o ${WORK}/unsigned.exe)
run(sign osslsigncode sign -certs ${WORK}/cert.pem -key ${WORK}/key.pem -n "Uninstaller test"
    -in ${WORK}/unsigned.exe -out ${WORK}/app/uninstall.exe)
run(verify osslsigncode verify -CAfile ${WORK}/cert.pem ${WORK}/app/uninstall.exe)

run(dump-unsigned ${HOST_BUILDER} dump ${WORK}/unsigned.exe -o ${WORK}/unsigned.json)
run(dump-signed ${HOST_BUILDER} dump ${WORK}/app/uninstall.exe -o ${WORK}/signed.json)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/unsigned.json ${WORK}/signed.json
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "dump of the signed uninstaller differs from the unsigned one's")
endif()

execute_process(COMMAND ${HOST_BUILDER} build ${WORK}/app/uninstall.exe ${WORK}/manifest.json
                        -o ${WORK}/again.exe
                ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 1 OR NOT err MATCHES "the stub is signed")
  message(FATAL_ERROR "build on a signed stub: exit ${result}\n${err}")
endif()

# /S: no window, no self-removal; the payload must load for the file to go.
run(uninstall ${WINE_RUN} --prefix ${WINE_PREFIX} --arch ${WINE_ARCH} Z:${WORK}/app/uninstall.exe /S)
if(EXISTS ${WORK}/app/listed.txt)
  message(FATAL_ERROR "the signed uninstaller did not remove its listed file")
endif()
