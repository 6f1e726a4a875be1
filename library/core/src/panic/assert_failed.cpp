// The failure of a two-sided assertion (KELP_ASSERT_EQ, KELP_ASSERT_NE).
#include <kelp/fmt/format_args.hpp>
#include <kelp/panicking.hpp>

namespace kelp::panicking {

namespace {
// Renders one operand through its own Debug function.
struct Operand {
  // Pairs an untyped pointer with the function that knows its type, so the two must match. Both
  // operands can then share debug_operand, whatever their types.
  const void* value;
  fmt::RenderFn debug;
};
fmt::Result debug_operand(const void* value, fmt::Formatter& f) {
  const auto& op = *static_cast<const Operand*>(value);
  return op.debug(op.value, f);
}
}  // namespace

void assert_failed(AssertKind kind, const void* left, fmt::RenderFn left_debug, const void* right,
                   fmt::RenderFn right_debug, const Location& loc) {
  using namespace kelp::literals;
  // Any kind other than Eq is shown as an inequality.
  Str op = kind == AssertKind::Eq ? Str("==") : Str("!=");
  Operand l{left, left_debug}, r{right, right_debug};
  // The entries follow the order of the placeholders: operator, left, right. They point to locals
  // of this function, which stay alive while the panic is being raised. Comparing 1 with 2 for
  // equality reports `left == right`, then 1 and 2.
  fmt::ArgEntry e[] = {fmt::ArgEntry::from_value(&op, &fmt::detail::display_str),
                       fmt::ArgEntry::from_value(&l, &debug_operand), fmt::ArgEntry::from_value(&r, &debug_operand)};
  panic_fmt(fmt::StaticFormat<"assertion `left {} right` failed\n  left: {:?}\n right: {:?}">::arguments_over(e), loc);
}

}  // namespace kelp::panicking
