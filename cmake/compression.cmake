# The decompressors velmar-gen import reads compressed inputs through: the
# libraries Debian packages for gzip (zlib1g-dev), bzip2 (libbz2-dev), xz
# (liblzma-dev) and zstandard (libzstd-dev). Each one found is built in; a
# missing one is said in one line, and an input that needs it is then
# refused with the name of its package.
find_package(ZLIB QUIET)
if(ZLIB_FOUND)
  target_link_libraries(velmar_programs PRIVATE ZLIB::ZLIB)
  target_compile_definitions(velmar_programs PRIVATE VELMAR_HAVE_ZLIB)
else()
  message(STATUS "velmar-gen import: no zlib (zlib1g-dev): gzip inputs will be refused")
endif()

find_package(BZip2 QUIET)
if(BZIP2_FOUND)
  target_link_libraries(velmar_programs PRIVATE BZip2::BZip2)
  target_compile_definitions(velmar_programs PRIVATE VELMAR_HAVE_BZIP2)
else()
  message(STATUS "velmar-gen import: no libbz2 (libbz2-dev): bzip2 inputs will be refused")
endif()

find_package(LibLZMA QUIET)
if(LIBLZMA_FOUND)
  target_link_libraries(velmar_programs PRIVATE LibLZMA::LibLZMA)
  target_compile_definitions(velmar_programs PRIVATE VELMAR_HAVE_LZMA)
else()
  message(STATUS "velmar-gen import: no liblzma (liblzma-dev): xz inputs will be refused")
endif()

find_package(zstd CONFIG QUIET)
if(TARGET zstd::libzstd_shared)
  target_link_libraries(velmar_programs PRIVATE zstd::libzstd_shared)
  target_compile_definitions(velmar_programs PRIVATE VELMAR_HAVE_ZSTD)
else()
  message(STATUS "velmar-gen import: no libzstd (libzstd-dev): zstandard inputs will be refused")
endif()
