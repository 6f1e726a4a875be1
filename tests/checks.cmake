# Project checks that run with the unit tests: the layers' undefined symbols,
# the public headers, the snippets that must not compile, and a program built
# against the installed package. They look at the build's own objects and
# compiler, so the sanitised builds (whose objects reference the sanitiser
# runtime and whose installed library would need it) leave them out.
if(NOT KELP_SANITIZE STREQUAL "")
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KELP_CHECKS ${CMAKE_SOURCE_DIR}/tools/checks)

# core and alloc reach nothing of the OS: their undefined symbols, by category.
add_test(NAME check.layer_symbols
  COMMAND Python3::Interpreter ${KELP_CHECKS}/layer_symbols.py --nm ${CMAKE_NM}
    --layer core "$<TARGET_OBJECTS:kelp_core>"
    --layer alloc "$<TARGET_OBJECTS:kelp_alloc>"
    --layer std "$<TARGET_OBJECTS:kelp_std>"
    --check core --check alloc)
# The same classification must reject a bad object and pass a clean one.
add_test(NAME check.layer_symbols_self_test
  COMMAND Python3::Interpreter ${KELP_CHECKS}/layer_symbols.py --nm ${CMAKE_NM}
    --self-test ${CMAKE_CXX_COMPILER})

# The exported symbols of the shared object against the committed list
# (library/kelpstd.abi; `make abi-list` regenerates it). Only the GCC build
# of the default type: Clang and other optimisation levels instantiate and
# inline differently and export other sets.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_test(NAME check.exported_symbols
    COMMAND Python3::Interpreter ${KELP_CHECKS}/exported_symbols.py --nm ${CMAKE_NM}
      --lib $<TARGET_FILE:kelpstd> --list ${CMAKE_SOURCE_DIR}/library/kelpstd.abi)
endif()

# The checks below depend only on the sources and the compiler; an extra
# build of the same compiler (the Debug one) leaves them out.
if(KELP_SOURCE_CHECKS)
add_test(NAME check.public_headers
  COMMAND Python3::Interpreter ${KELP_CHECKS}/public_headers.py
    --cxx ${CMAKE_CXX_COMPILER} --source-dir ${CMAKE_SOURCE_DIR})

# Each snippet in tests/compile_fail in both forms of format string.
file(GLOB kelp_compile_fail CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/compile_fail/*.cpp)
foreach(snippet ${kelp_compile_fail})
  get_filename_component(name ${snippet} NAME_WE)
  foreach(form inline literal)
    add_test(NAME compile_fail.${name}.${form}
      COMMAND Python3::Interpreter ${KELP_CHECKS}/compile_fail.py
        --cxx ${CMAKE_CXX_COMPILER} --compiler-id ${CMAKE_CXX_COMPILER_ID} --form ${form}
        -I ${KELP_CORE_INCLUDE} -I ${KELP_ALLOC_INCLUDE} -I ${KELP_STD_INCLUDE} ${snippet})
  endforeach()
endforeach()

# Clang's lifetime checks catch a view kept from a temporary owner (the
# Pointer and Owner attributes of the text, path and buffer types).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB kelp_compile_fail_clang CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/compile_fail/clang/*.cpp)
  foreach(snippet ${kelp_compile_fail_clang})
    get_filename_component(name ${snippet} NAME_WE)
    add_test(NAME compile_fail.clang.${name}
      COMMAND Python3::Interpreter ${KELP_CHECKS}/compile_fail.py
        --cxx ${CMAKE_CXX_COMPILER} --compiler-id ${CMAKE_CXX_COMPILER_ID}
        -I ${KELP_CORE_INCLUDE} -I ${KELP_ALLOC_INCLUDE} -I ${KELP_STD_INCLUDE} ${snippet})
  endforeach()
endif()

# The README's example is the consumer test's program, word for word.
add_test(NAME check.readme_example
  COMMAND Python3::Interpreter ${KELP_CHECKS}/readme_example.py
    ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/consumer/readme_example.cpp)

# The examples of the user documentation: each page of docs/ becomes one
# program (its ```cpp blocks one after the other), built against the shared
# library with the project's warnings and run; an example followed by a
# ```text block must print exactly that.
file(GLOB kelp_doc_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
foreach(page ${kelp_doc_pages})
  get_filename_component(name ${page} NAME_WE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/docs/${name}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/docs
    COMMAND Python3::Interpreter ${KELP_CHECKS}/doc_examples.py extract ${page} ${generated}
    DEPENDS ${page} ${KELP_CHECKS}/doc_examples.py
    COMMENT "Extracting the examples of docs/${name}.md")
  add_executable(doc_${name} ${generated})
  target_link_libraries(doc_${name} PRIVATE kelpstd)
  target_compile_options(doc_${name} PRIVATE ${KELP_COMMON_FLAGS})
  add_test(NAME docs.${name}
    COMMAND Python3::Interpreter ${KELP_CHECKS}/doc_examples.py run $<TARGET_FILE:doc_${name}> ${page})
endforeach()
# docs/headers.md is what the headers declare, and every header the pages
# name exists.
add_test(NAME check.doc_headers
  COMMAND Python3::Interpreter ${KELP_CHECKS}/headers_index.py ${CMAKE_SOURCE_DIR})

endif()

# Install into a temporary prefix, build tests/consumer and the tour against
# it (CMake package at -O0 and -O2, pkg-config, the tour with the other
# compiler too; -std=gnu++20) and run the programs.
add_test(NAME check.consumer
  COMMAND bash ${KELP_CHECKS}/consumer.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
    ${CMAKE_CXX_COMPILER} ${CMAKE_GENERATOR} ${CMAKE_CXX_COMPILER_ID})
set_tests_properties(check.consumer PROPERTIES TIMEOUT 300)

# The path tests under valgrind's memcheck, where valgrind is installed: the
# component scanner must read no byte outside the path it is given (the
# exactly sized heap paths of page_edge_test.cpp are what it watches). GCC
# builds only: valgrind 3.19 gives up on the DWARF 5 that clang 14 writes.
find_program(KELP_VALGRIND valgrind)
if(KELP_VALGRIND AND TARGET test_std_path AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_test(NAME check.valgrind_std_path
    COMMAND ${KELP_VALGRIND} --error-exitcode=1 --quiet $<TARGET_FILE:test_std_path>)
endif()
