#pragma once

#include <optional>
#include <vector>

#include "ReconstructionSetup.h"

namespace tomorecon::python {

// The output grid asked for in Python, over the default grid already in a
// setup: `size` (W, H) for fan beam or (W, H, Z) for cone beam, `fov`
// (x0, x1, y0, y1) or with (z0, z1) as well, which cone beam needs.  What is
// not given keeps the default.  Throws ArgumentError for a wrong count.
class GridArguments {
 public:
  static void Apply(ReconstructionSetup& setup, const std::optional<std::vector<long long>>& size,
                    const std::optional<std::vector<double>>& fov);
};

}  // namespace tomorecon::python
