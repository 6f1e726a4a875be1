/*
 * Renders byte ranges and BorrowedBuf values for debug output by handing their contents or sizes
 * to the formatter's list and struct builders.
 */
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/io_slice.hpp>

namespace kelp::io::detail {

// With `len` 0 no byte is read and the list is finished without entries.
fmt::Result debug_byte_list(const std::uint8_t* bytes, std::size_t len, fmt::Formatter& f) {
  fmt::DebugList list = f.debug_list();
  for (std::size_t i = 0; i < len; ++i) list.entry(bytes[i]);
  return list.finish();
}

fmt::Result debug_borrowed_buf(const void* value, fmt::Formatter& f) {
  const auto& buf = *static_cast<const BorrowedBuf*>(value);
  std::size_t init = buf.init_len(), filled = buf.len(), capacity = buf.capacity();
  return f.debug_struct("BorrowedBuf").field("init", init).field("filled", filled).field("capacity", capacity).finish();
}

}  // namespace kelp::io::detail
