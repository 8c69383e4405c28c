# What `cmake --install` puts under the prefix: the programs and their
# manual pages, the library with its interface (the headers of
# include/velmar/; the rooms' own headers are the build's), and a package
# configuration with which another project's build finds it:
#   find_package(velmar CONFIG REQUIRED)
#   target_link_libraries(engine PRIVATE velmar::velmar)
include(CMakePackageConfigHelpers)

install(TARGETS velmar velmar-score velmar-plot velmar-gen velmar-engine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmar_lib EXPORT velmarTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/velmar DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(FILES man/velmar.1 man/velmar-score.1 man/velmar-plot.1 man/velmar-gen.1 man/velmar-engine.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(VELMAR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velmar)
install(EXPORT velmarTargets NAMESPACE velmar:: DESTINATION ${VELMAR_PACKAGE_DIR})
configure_package_config_file(cmake/velmarConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/velmarConfig.cmake
                              INSTALL_DESTINATION ${VELMAR_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/velmarConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velmarConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/velmarConfigVersion.cmake
        DESTINATION ${VELMAR_PACKAGE_DIR})
