# The codec libraries of the stand-in toolkit, from Debian's source packages
# of the release the project builds on, pinned by version. The build fetches
# them with apt-get source into the build tree and cross-builds them as
# static libraries with the project's toolchain file; nothing of them is in
# the repository, and the modules that link them import system DLLs only.
#
#   kv_libdeflate   libdeflate's compressor (1.14-1): PNG's deflate streams
#   kv_libjpeg      libjpeg-turbo's libjpeg with its SIMD code (2.1.5-2):
#                   JPEG
include(ExternalProject)

set(KV_THIRD_PARTY_DIR ${CMAKE_BINARY_DIR}/third-party)
set(kv_third_party_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-i686-w64-mingw32.cmake
  -DCMAKE_BUILD_TYPE=Release)

# kv_debian_library(<target> PACKAGE <name> VERSION <version> LIBRARY <path in the build>
#                   [PROJECT_DIR <our CMake project for it>] [CMAKE_ARGS ...] [BUILD_TARGET <target>])
# An imported static library <target> built from the package's sources. A
# package without a CMake build of its own is built by PROJECT_DIR, which
# gets the unpacked sources as PACKAGE_SOURCE_DIR.
function(kv_debian_library target)
  cmake_parse_arguments(ARG "" "PACKAGE;VERSION;LIBRARY;PROJECT_DIR;BUILD_TARGET" "CMAKE_ARGS" ${ARGN})
  set(base ${KV_THIRD_PARTY_DIR}/${ARG_PACKAGE})
  set(unpacked ${base}/source)
  set(binary ${base}/build)
  # Nothing is installed; the prefix only keeps a package's configuration
  # from taking a Windows path for one.
  set(configure_args ${kv_third_party_args} -DCMAKE_INSTALL_PREFIX=${base}/install ${ARG_CMAKE_ARGS})
  if(ARG_PROJECT_DIR)
    set(source_dir ${ARG_PROJECT_DIR})
    list(APPEND configure_args -DPACKAGE_SOURCE_DIR=${unpacked})
  else()
    set(source_dir ${unpacked})
  endif()
  set(build_command ${CMAKE_COMMAND} --build ${binary})
  if(ARG_BUILD_TARGET)
    list(APPEND build_command --target ${ARG_BUILD_TARGET})
  endif()
  ExternalProject_Add(${target}_build
    PREFIX ${base}
    SOURCE_DIR ${source_dir}
    BINARY_DIR ${binary}
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=${ARG_PACKAGE} -DVERSION=${ARG_VERSION} -DDOWNLOAD_DIR=${base}/debian
      -DSOURCE_DIR=${unpacked} -P ${PROJECT_SOURCE_DIR}/cmake/FetchDebianSource.cmake
    UPDATE_COMMAND ""
    CMAKE_ARGS ${configure_args}
    BUILD_COMMAND ${build_command}
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${binary}/${ARG_LIBRARY}
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON)
  # The headers: the package's own and those its configuration writes.
  file(MAKE_DIRECTORY ${unpacked} ${binary})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${binary}/${ARG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES "${unpacked};${binary}")
  add_dependencies(${target} ${target}_build)
endfunction()

kv_debian_library(kv_libdeflate PACKAGE libdeflate VERSION 1.14-1 LIBRARY libdeflate.a
  PROJECT_DIR ${PROJECT_SOURCE_DIR}/cmake/third-party/libdeflate)

find_program(KV_NASM nasm REQUIRED)
kv_debian_library(kv_libjpeg PACKAGE libjpeg-turbo VERSION 1:2.1.5-2 LIBRARY libjpeg.a BUILD_TARGET jpeg-static
  CMAKE_ARGS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
    -DCMAKE_ASM_NASM_COMPILER=${KV_NASM})
