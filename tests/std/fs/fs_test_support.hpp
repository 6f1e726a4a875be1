// Shared by the file tests: a fresh directory under /tmp per test, the
// system-call table restored and the statx answer forgotten after each one,
// and short ways to render values as std::string.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <kelp/fs/fs.hpp>
#include <kelp/fs/inner.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/fs/unix/file_attr.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>
#include <kelp/fmt/format.hpp>

namespace fs_test {

inline std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }
template <class T>
std::string dbg(const T& v) {
  return S(kelp::format("{:?}", v));
}
template <class T>
std::string disp(const T& v) {
  return S(kelp::format("{}", v));
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelp-fs-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    saved_ = kelp::sys::testing::syscalls_mut();
    kelp::sys::fs::unix::detail::reset_statx_availability_for_testing();
  }
  void TearDown() override {
    kelp::sys::testing::syscalls_mut() = saved_;
    kelp::sys::fs::unix::detail::reset_statx_availability_for_testing();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Creates `name` holding `contents` with the C library.
  std::string make_file(const std::string& name, const std::string& contents) const {
    const std::string p = path(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
    return p;
  }

  std::string dir_;
  kelp::sys::SyscallTable saved_{};
};

// The number of descriptors open in this process.
inline int open_fd_count() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace fs_test
