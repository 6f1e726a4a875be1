// An unbuffered writer to descriptor 2 for the last-resort output of the
// runtime (panics, allocation failure); write errors are reported to the
// formatter but callers ignore them.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/write.hpp>

namespace kelp::sys {

class KELP_API RawStderr final : public fmt::Write {
 public:
  fmt::Result write_str(Str text) override;
};

}  // namespace kelp::sys

#include <kelp/detail/epilogue.hpp>
