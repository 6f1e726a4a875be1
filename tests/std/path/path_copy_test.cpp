// Owned copies of a path are exact-size.
#include <gtest/gtest.h>

#include <kelp/path/path.hpp>

namespace {

using kelp::path::Path;
using kelp::path::PathBuf;

// Copies paths of several lengths, the empty one included, into owned form by member, constructor
// and factory, and expects no spare capacity; a copy of an owned path must be just as tight.
TEST(PathBufCopy, CapacityIsTheLength) {
  const char* paths[] = {"", "a", "/", "a/b", "/usr/bin", "dir/name.txt/and/more/components"};
  for (const char* text : paths) {
    SCOPED_TRACE(text);
    Path p = text;
    EXPECT_EQ(p.to_path_buf().capacity(), p.len());
    EXPECT_EQ(PathBuf(p).capacity(), p.len());
    EXPECT_EQ(PathBuf::from(p).capacity(), p.len());
    EXPECT_EQ(PathBuf(text).capacity(), p.len());
    PathBuf b = p.to_path_buf();
    EXPECT_EQ(b.to_path_buf().capacity(), p.len());
  }
}

}  // namespace
