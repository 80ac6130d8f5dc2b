#include "GridArguments.h"

#include <limits>
#include <string>

#include "PythonErrors.h"

namespace tomorecon::python {

void GridArguments::Apply(ReconstructionSetup& s, const std::optional<std::vector<long long>>& size,
                          const std::optional<std::vector<double>>& fov) {
  const bool cone = s.beam() == Beam::Cone;
  if (size) {
    if (size->size() != (cone ? 3u : 2u))
      throw ArgumentError(cone ? "size of a cone-beam volume takes (W, H, Z)"
                               : "size of fan-beam slices takes (W, H)");
    for (long long v : *size)
      if (v < 1 || v > std::numeric_limits<int>::max())
        throw ArgumentError("size values must be whole numbers from 1 to " +
                            std::to_string(std::numeric_limits<int>::max()));
    s.width = static_cast<int>((*size)[0]);
    s.height = static_cast<int>((*size)[1]);
    if (cone) s.slices = static_cast<int>((*size)[2]);
  }
  if (fov) {
    if (cone && fov->size() != 6)
      throw ArgumentError("fov of a cone-beam volume takes 6 values: (x0, x1, y0, y1, z0, z1)");
    if (fov->size() != 4 && fov->size() != 6)
      throw ArgumentError("fov takes 4 values (x0, x1, y0, y1) or 6 (with z0, z1)");
    for (std::size_t i = 0; i < fov->size(); ++i) s.fov[i] = (*fov)[i];
  }
}

}  // namespace tomorecon::python
