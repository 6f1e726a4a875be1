// The component parser on any bytes.
//
// Input: the first byte drives the choice of ends for the mixed walk, the
// rest is the path. Checks: the components pushed into an empty PathBuf give
// an equal path (with an equal hash); iterating from the back gives the
// front's components reversed; any interleaving of the two ends yields each
// component exactly once and leaves a remaining path that parses to the
// components not yet taken; the queries and edits do not crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <kelp/path/path.hpp>

namespace {

using kelp::Path;
using kelp::PathBuf;
using kelp::path::Component;
using kelp::path::Components;

void check(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint8_t choices = data[0];
  const Path p = kelp::ffi::OsStr::from_bytes({data + 1, size - 1});

  std::vector<Component> front;
  for (Component c : p.components()) front.push_back(c);
  std::vector<Component> back;
  for (Component c : p.components().rev()) back.push_back(c);
  if (back.size() != front.size()) std::abort();
  for (std::size_t i = 0; i < front.size(); ++i)
    if (!(front[i] == back[back.size() - 1 - i])) std::abort();

  PathBuf rebuilt;
  for (const Component& c : front) rebuilt.push(c);
  if (!(rebuilt == p) || rebuilt.hash() != p.hash()) std::abort();

  // The bits of `choices` pick the ends (repeating).
  Components c = p.components();
  std::size_t taken_front = 0, taken_back = 0;
  for (unsigned step = 0;; ++step) {
    const bool from_front = (choices >> (step % 8)) & 1;
    auto x = from_front ? c.next() : c.next_back();
    if (x.is_none()) break;
    if (taken_front + taken_back >= front.size()) std::abort();
    const Component& want = from_front ? front[taken_front++] : front[front.size() - 1 - taken_back++];
    if (!(*x == want)) std::abort();
    std::size_t rest = 0;
    for (Component r : c.as_path().components()) {
      if (!(r == front[taken_front + rest])) std::abort();
      ++rest;
    }
    if (rest + taken_front + taken_back != front.size()) std::abort();
  }
  if (taken_front + taken_back != front.size()) std::abort();

  // Queries and edits: no crash, and a few invariants.
  (void)p.extension();
  (void)p.file_prefix();
  (void)p.normalize_lexically();
  auto name = p.file_name();
  if (name.is_some() && !(p.parent().unwrap().join(*name) == p)) std::abort();
  PathBuf e(p);
  (void)e.set_extension("x");
  (void)e.add_extension("y");
  e.pop_trailing_sep();
  while (e.pop()) {
  }
  PathBuf f(p);
  f.set_file_name("n");
  if (f.file_name().is_none()) std::abort();
  if (!p.strip_prefix(p).is_ok() || !p.starts_with(p) || !p.ends_with(p)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that ASan sees reads past the end of the path.
  std::vector<std::uint8_t> exact(data, data + size);
  check(exact.data(), size);
  return 0;
}
