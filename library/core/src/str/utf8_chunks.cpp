#include <kelp/str/converts.hpp>
#include <kelp/str/utf8_chunks.hpp>

namespace kelp::str {

// The validator stops at the first invalid sequence and says how long it is;
// a sequence cut by the end of the input takes the remaining bytes (it reads
// the missing bytes as ones that can never continue a sequence).
Option<Utf8Chunk> Utf8Chunks::next() noexcept {
  if (source_.empty()) return None;
  auto r = detail::run_utf8_validation(source_.data(), source_.size());
  if (r.is_ok()) {
    Utf8Chunk last(Str::from_utf8_unchecked(source_), {});
    source_ = {};
    return last;
  }
  std::size_t valid = r.error().valid_up_to();
  std::size_t bad = r.error().error_len().is_some() ? *r.error().error_len() : source_.size() - valid;
  Utf8Chunk chunk(Str::from_utf8_unchecked(source_.first(valid)), source_.subspan(valid, bad));
  source_ = source_.subspan(valid + bad);
  return chunk;
}

}  // namespace kelp::str
