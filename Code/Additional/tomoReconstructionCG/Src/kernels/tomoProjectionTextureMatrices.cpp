#include "tomoProjectionTextureMatrices.h"

std::vector<float> tomoProjectionTextureMatrices(const tomoConeBeamOrbit& orbit, int leadColumns,
                                                 int textureColumns, int textureRows) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(orbit.Projections()) * 16);
  for (int p = 0; p < orbit.Projections(); ++p) {
    std::array<double, 12> m = orbit.Matrix(p);
    // The engines' grid points carry minus the height.
    for (int row = 0; row < 3; ++row) m[4 * row + 2] = -m[4 * row + 2];
    double rows[4][4] = {};
    for (int j = 0; j < 4; ++j) {
      const double w = m[8 + j];
      rows[0][j] = (m[j] + (leadColumns + 0.5) * w) / textureColumns;
      rows[1][j] = (m[4 + j] + 0.5 * w) / textureRows;
      rows[3][j] = w;
    }
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) out.push_back(static_cast<float>(rows[row][column]));
  }
  return out;
}
