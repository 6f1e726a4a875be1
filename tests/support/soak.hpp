// Iteration counts of the differential tests: a modest count in `make test`,
// a large one under `make soak` (which sets KELP_SOAK=1 in the environment).
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kelp_test {

inline bool soaking() {
  const char* v = std::getenv("KELP_SOAK");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// `normal` in the ordinary test run, `soak` under make soak.
inline std::uint64_t iterations(std::uint64_t normal, std::uint64_t soak) {
  return soaking() ? soak : normal;
}

}  // namespace kelp_test
