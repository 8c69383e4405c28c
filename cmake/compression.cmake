# The decompressors velmar-gen import reads compressed inputs through: the
# libraries Debian packages for gzip (zlib1g-dev), bzip2 (libbz2-dev), xz
# (liblzma-dev) and zstandard (libzstd-dev). Each one found is built in; a
# missing one is said in one line, and an input that needs it is then
# refused with the name of its package.
set(VELMAR_COMPRESSION_DEPENDENCIES "")

find_package(ZLIB QUIET)
if(ZLIB_FOUND)
  target_link_libraries(velmar_lib PRIVATE ZLIB::ZLIB)
  target_compile_definitions(velmar_lib PRIVATE VELMAR_HAVE_ZLIB)
  string(APPEND VELMAR_COMPRESSION_DEPENDENCIES "find_dependency(ZLIB)\n")
else()
  message(STATUS "velmar-gen import: no zlib (zlib1g-dev): gzip inputs will be refused")
endif()

find_package(BZip2 QUIET)
if(BZIP2_FOUND)
  target_link_libraries(velmar_lib PRIVATE BZip2::BZip2)
  target_compile_definitions(velmar_lib PRIVATE VELMAR_HAVE_BZIP2)
  string(APPEND VELMAR_COMPRESSION_DEPENDENCIES "find_dependency(BZip2)\n")
else()
  message(STATUS "velmar-gen import: no libbz2 (libbz2-dev): bzip2 inputs will be refused")
endif()

find_package(LibLZMA QUIET)
if(LIBLZMA_FOUND)
  target_link_libraries(velmar_lib PRIVATE LibLZMA::LibLZMA)
  target_compile_definitions(velmar_lib PRIVATE VELMAR_HAVE_LZMA)
  string(APPEND VELMAR_COMPRESSION_DEPENDENCIES "find_dependency(LibLZMA)\n")
else()
  message(STATUS "velmar-gen import: no liblzma (liblzma-dev): xz inputs will be refused")
endif()

find_package(zstd CONFIG QUIET)
if(TARGET zstd::libzstd_shared)
  target_link_libraries(velmar_lib PRIVATE zstd::libzstd_shared)
  target_compile_definitions(velmar_lib PRIVATE VELMAR_HAVE_ZSTD)
  string(APPEND VELMAR_COMPRESSION_DEPENDENCIES "find_dependency(zstd CONFIG)\n")
else()
  message(STATUS "velmar-gen import: no libzstd (libzstd-dev): zstandard inputs will be refused")
endif()
