# The builder for the build machine, in its release build: builder/ is
# configured as a project of its own with the host's compiler (its libraries
# are header-only). The Windows build makes it so that `stamp` can run on
# uninstall.exe right after it is linked; the host build makes it for the
# builder benchmark (bench/builder). Defines the target host_builder and
# UNINST_HOST_BUILDER, its program.
set(UNINST_HOST_BUILDER_DIR ${CMAKE_BINARY_DIR}/host-builder)
set(UNINST_HOST_BUILDER ${UNINST_HOST_BUILDER_DIR}/uninstall-builder)
include_guard(GLOBAL)
include(ExternalProject)

ExternalProject_Add(host_builder
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/builder
  BINARY_DIR ${UNINST_HOST_BUILDER_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target uninstall-builder
  BUILD_BYPRODUCTS ${UNINST_HOST_BUILDER}
  INSTALL_COMMAND ""
  # Its own build decides what is out of date.
  BUILD_ALWAYS ON)
