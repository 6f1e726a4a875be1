// A formatting sink for tests that counts the calls a rendering makes and
// keeps what it writes: output in runs shows as few calls.
#pragma once

#include <string>

#include <kelp/fmt/write.hpp>
#include <kelp/str/str.hpp>

class CountingSink final : public kelp::fmt::Write {
 public:
  kelp::fmt::Result write_str(kelp::Str s) override {
    ++calls;
    out.append(s.as_string_view());
    return kelp::fmt::Result::ok();
  }
  kelp::fmt::Result write_char(char32_t c) override {
    ++calls;
    char buf[4];
    out.append(buf, kelp::fmt::encode_utf8(c, buf));
    return kelp::fmt::Result::ok();
  }
  int calls = 0;
  std::string out;
};
