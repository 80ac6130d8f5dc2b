// The fan-beam backprojector on its own, against a double-precision CPU
// evaluation of what one pass adds.
#include <gtest/gtest.h>
