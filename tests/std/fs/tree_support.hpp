// Shared by the directory, removal and copy tests: the file-test fixture
// with the kernel-copy memory forgotten too, a tree builder, and a recorder
// of the calls the library makes through the system-call table.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <kelp/fs/fs.hpp>
#include <kelp/sys/io/kernel_copy.hpp>

#include "fs_test_support.hpp"

namespace fs_test {

class TreeTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    kelp::sys::io::kernel_copy::reset_availability_for_testing();
  }
  void TearDown() override {
    TempDir::TearDown();
    kelp::sys::io::kernel_copy::reset_availability_for_testing();
  }
  void mkdir(const std::string& name, mode_t mode = 0755) const { ASSERT_EQ(::mkdir(path(name).c_str(), mode), 0) << name; }
  void symlink(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0) << name;
  }
  bool present(const std::string& p) const {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
  }
  // The names in directory `p`, sorted, by readdir(3).
  static std::set<std::string> names(const std::string& p) {
    std::set<std::string> out;
    DIR* d = ::opendir(p.c_str());
    if (d == nullptr) return out;
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
    return out;
  }
};

// Permission checks do not apply to root.
inline bool running_as_root() { return ::geteuid() == 0; }

}  // namespace fs_test

// The C library's readdir64, for seam entries that wrap it.
inline struct dirent64* fs_test_real_readdir(struct __dirstream* d) { return ::readdir64(d); }
