// The shipped shared object, loaded at run time: it unloads on its last
// dlclose (no unique symbols pin it in memory), and it exports neither the
// system-call seam nor the test hooks.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#ifndef KELP_SHARED_OBJECT
#error "KELP_SHARED_OBJECT names the built libkelpstd.so"
#endif

namespace {

std::string real_path(const char* path) {
  char buf[PATH_MAX];
  if (::realpath(path, buf) == nullptr) return path;
  return buf;
}

bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  }
  return false;
}

TEST(SharedObject, UnmappedAfterDlclose) {
  const std::string path = real_path(KELP_SHARED_OBJECT);
  ASSERT_FALSE(mapped(path)) << path << " is mapped before dlopen";
  void* handle = ::dlopen(KELP_SHARED_OBJECT, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  EXPECT_TRUE(mapped(path));
  EXPECT_NE(::dlsym(handle, "__kelp_alloc"), nullptr);
  ASSERT_EQ(::dlclose(handle), 0) << ::dlerror();
  EXPECT_FALSE(mapped(path)) << path << " stays mapped after its last dlclose";
}

TEST(SharedObject, KeepsInternalsPrivate) {
  void* handle = ::dlopen(KELP_SHARED_OBJECT, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  // kelp::sys::syscalls(), kelp::sys::real_syscalls() and the statx test hook.
  for (const char* name : {"_ZN4kelp3sys8syscallsEv", "_ZN4kelp3sys13real_syscallsEv",
                           "_ZN4kelp3sys2fs4unix6detail36reset_statx_availability_for_testingEv"}) {
    EXPECT_EQ(::dlsym(handle, name), nullptr) << name << " is exported";
  }
  // The public API is.
  EXPECT_NE(::dlsym(handle, "kelp_begin_unwind"), nullptr);
  ::dlclose(handle);
}

}  // namespace
