// flags: -Werror=dangling
// expect: will be destroyed at the end of the full-expression
// expect-errors: 7
// Every view kept from a temporary owner, one error each.
#include <string>

#include <kelp/ffi/c_string.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/path/path.hpp>
#include <kelp/string/string.hpp>
#include <kelp/wtf8/wtf8_buf.hpp>

std::size_t f() {
  kelp::Path from_path_buf = kelp::PathBuf::from("a/b");
  kelp::Path from_string = kelp::String::from("a");
  kelp::Path from_std_string = std::string("a");
  kelp::ffi::OsStr from_os_string = kelp::ffi::OsString::from("a");
  kelp::ffi::OsStr os_from_string = kelp::String::from("a");
  kelp::ffi::CStr from_c_string = kelp::ffi::CString::new_("a").unwrap();
  kelp::wtf8::Wtf8 from_wtf8_buf = kelp::wtf8::Wtf8Buf::from_str("a");
  return from_path_buf.len() + from_string.len() + from_std_string.len() + from_os_string.len() +
         os_from_string.len() + from_c_string.count_bytes() + from_wtf8_buf.len();
}
