# The uninstaller's layers, each its own static library. A layer sees its own
# headers and those of the layers it is built on, through a folder of links
# made for it in the build folder; the source root is on no layer's include
# path, so an include of a higher layer's header fails to build.
#
#   uninst_add_layer(NAME FOLDERS folder... [USES lower-layer...])

function(uninst_add_layer name)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;USES" ${ARGN})
  add_library(${name} STATIC)
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${LAYER_FOLDERS})
    if(NOT EXISTS ${view}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${view})
  target_link_libraries(${name} PUBLIC ${LAYER_USES})
  target_compile_options(${name} PRIVATE ${UNINST_CORE_FLAGS} -ffunction-sections
                         -fdata-sections)
endfunction()
