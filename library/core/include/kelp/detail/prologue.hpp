// Opens every public header: under -std=gnu++20 the compiler predefines the
// macros `unix` and `linux`, which would break names such as `sys::pal::unix`.
// Deliberately without an include guard; paired with epilogue.hpp.
#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux
