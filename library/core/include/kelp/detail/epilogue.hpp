// Closes every public header; see prologue.hpp. No include guard on purpose.
#pragma pop_macro("linux")
#pragma pop_macro("unix")
