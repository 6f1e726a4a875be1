// UTF-8 validation and chunking against the reference decoder.
//
// Input: any bytes. Each validation path (scalar, SSE2, AVX2 where the CPU
// has it, and the dispatching one) must report the reference's first error,
// and the chunks must be the reference's (valid, invalid) pairs. The same
// bytes are also checked one byte into the buffer, to move the alignment.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <kelp/kelp.hpp>

#include "core/str/utf8_reference.hpp"

namespace {

std::optional<utf8_ref::Error> as_ref(const kelp::Result<void, kelp::str::Utf8Error>& r) {
  if (r.is_ok()) return std::nullopt;
  auto n = r.error().error_len();
  return utf8_ref::Error{r.error().valid_up_to(), n.is_some() ? std::optional<std::uint8_t>(*n) : std::nullopt};
}

void check(const std::uint8_t* p, std::size_t n) {
  namespace d = kelp::str::detail;
  const auto want = utf8_ref::validate(p, n);
  if (as_ref(d::run_utf8_validation_scalar(p, n)) != want) std::abort();
  if (as_ref(d::run_utf8_validation_sse2(p, n)) != want) std::abort();
  if (as_ref(d::run_utf8_validation_avx2(p, n)) != want) std::abort();
  if (as_ref(d::run_utf8_validation(p, n)) != want) std::abort();
  if (kelp::str::from_utf8(std::span<const std::uint8_t>(p, n)).is_ok() != !want) std::abort();

  const auto chunks = utf8_ref::chunks(p, n);
  std::size_t k = 0;
  for (const kelp::str::Utf8Chunk& c : kelp::str::Utf8Chunks(std::span<const std::uint8_t>(p, n))) {
    if (k >= chunks.size()) std::abort();
    if (c.valid().as_string_view() != chunks[k].first) std::abort();
    std::string_view bad(reinterpret_cast<const char*>(c.invalid().data()), c.invalid().size());
    if (bad != chunks[k].second) std::abort();
    ++k;
  }
  if (k != chunks.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Own copies, so that ASan sees reads past the end of the input.
  std::vector<std::uint8_t> exact(data, data + size);
  check(exact.data(), size);
  std::vector<std::uint8_t> shifted(size + 1);
  if (size) std::memcpy(shifted.data() + 1, data, size);
  check(shifted.data() + 1, size);
  return 0;
}
