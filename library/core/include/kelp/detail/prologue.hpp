// Opens every public header: under -std=gnu++20 the compiler predefines the
// macros `unix` and `linux`, which would break names such as `sys::pal::unix`.
// Deliberately without an include guard; paired with epilogue.hpp.
//
// It is also the first thing every public header reads, so it is where a
// compilation below C++20 stops: one #error, then an include that cannot be
// found, which ends the compilation before the headers' C++20 code would bury
// the message under hundreds of others.
#if __cplusplus < 202002L
#error "kelpstd needs C++20: compile with -std=c++20 or -std=gnu++20 (CMake: set(CMAKE_CXX_STANDARD 20))"
#include <kelp: compilation stops here, see the error above>
#endif
#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux
