#pragma once

#include <string>

namespace tomorecon {

// A number as a user would write it, never "4.000000": by default the
// shortest text that reads back as the same double ("4", "4.8027698815551",
// "1e-300", "inf"); with `significant` digits at most that many, for values
// the program computed.  Whole numbers below 1e17 are written out ("50000").
std::string NumberText(double value, int significant = 17);

}  // namespace tomorecon
