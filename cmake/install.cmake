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

# The .pc file finds the prefix from its own place (${pcfiledir}), so it stays
# right when the prefix is chosen at install time (cmake --install --prefix).
# It sets no -std: the headers need C++20, and gnu++20 or c++20 is the
# consumer's choice.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KELP_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KELP_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH kelp_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" kelp_pc_up "${kelp_pc_up}")
  set(KELP_PC_PREFIX "\${pcfiledir}/${kelp_pc_up}")
  set(KELP_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KELP_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(KELP_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/kelpstd.pc.in ${CMAKE_BINARY_DIR}/kelpstd.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kelpstd.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
