// kelp::net::display_buffer::DisplayBuffer<N>: a text sink of N bytes on the
// stack. Appends while the text fits; a write that does not fit fails and
// leaves the buffer as it was.
//
//   #include <kelp/net/ip_addr.hpp>
//   using namespace kelp::literals;
//   kelp::net::Ipv4Addr addr = kelp::net::Ipv4Addr::LOCALHOST;
//   kelp::net::display_buffer::DisplayBuffer<39> buf;
//   (void)kelp::format_to(buf, "{}"_f, addr);
//   kelp::Str text = buf.as_str();   // "127.0.0.1"
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstring>

#include <kelp/config.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/str/str.hpp>

namespace kelp::net::display_buffer {

template <std::size_t N>
class DisplayBuffer final : public fmt::Write {
 public:
  DisplayBuffer() noexcept = default;

  fmt::Result write_str(Str s) override {
    if (s.len() > N - len_) return fmt::Error{};
    std::memcpy(buf_ + len_, s.data(), s.len());
    len_ += s.len();
    return fmt::Result::ok();
  }

  Str as_str() const noexcept { return Str::from_utf8_unchecked(buf_, len_); }
  std::size_t len() const noexcept { return len_; }
  static constexpr std::size_t capacity() noexcept { return N; }

 private:
  char buf_[N];
  std::size_t len_ = 0;
};

}  // namespace kelp::net::display_buffer

#include <kelp/detail/epilogue.hpp>
