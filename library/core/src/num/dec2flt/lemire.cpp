/*
 * Defines the power-of-five table that compute_product_approx reads.
 */
#include "lemire.hpp"

namespace kelp::num::dec2flt {

// Rows ascend by q: row 342 is 5^0.
const std::uint64_t POWER_OF_FIVE_128[N_POWERS_OF_FIVE][2] = {
#include "power_of_five_table.inc"
};

}  // namespace kelp::num::dec2flt
