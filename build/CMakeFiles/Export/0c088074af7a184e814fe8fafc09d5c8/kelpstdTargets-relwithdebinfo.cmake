#----------------------------------------------------------------
# Generated CMake target import file for configuration "RelWithDebInfo".
#----------------------------------------------------------------

# Commands may need to know the format version.
set(CMAKE_IMPORT_FILE_VERSION 1)

# Import target "kelpstd::kelpstd" for configuration "RelWithDebInfo"
set_property(TARGET kelpstd::kelpstd APPEND PROPERTY IMPORTED_CONFIGURATIONS RELWITHDEBINFO)
set_target_properties(kelpstd::kelpstd PROPERTIES
  IMPORTED_LOCATION_RELWITHDEBINFO "${_IMPORT_PREFIX}/lib/libkelpstd.so.0.1.0"
  IMPORTED_SONAME_RELWITHDEBINFO "libkelpstd.so.0"
  )

list(APPEND _cmake_import_check_targets kelpstd::kelpstd )
list(APPEND _cmake_import_check_files_for_kelpstd::kelpstd "${_IMPORT_PREFIX}/lib/libkelpstd.so.0.1.0" )

# Commands beyond this point should not need to know the version.
set(CMAKE_IMPORT_FILE_VERSION)
