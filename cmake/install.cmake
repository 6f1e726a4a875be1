# make install: the shared object, the headers, a CMake package
# (find_package(kelpstd) -> kelpstd::kelpstd) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS kelpstd EXPORT kelpstdTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(layer core alloc std)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/library/${layer}/include/kelp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(EXPORT kelpstdTargets NAMESPACE kelpstd::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelpstd)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kelpstdConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kelpstdConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelpstd)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kelpstdConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kelpstdConfig.cmake ${CMAKE_BINARY_DIR}/kelpstdConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelpstd)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kelpstd.pc.in ${CMAKE_BINARY_DIR}/kelpstd.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kelpstd.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
