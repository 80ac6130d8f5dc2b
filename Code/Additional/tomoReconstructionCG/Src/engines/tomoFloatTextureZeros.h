#ifndef tomoFloatTextureZeros_h
#define tomoFloatTextureZeros_h

#include <GL/glew.h>

#include <algorithm>
#include <vector>

// Textures made without data hold undefined values.  A projection texture
// whose uploads replace only a window of its rows must read as zero elsewhere:
// these fill it with zeros a few rows at a time, so that the zeros never need
// a buffer of a whole projection.

// Rows of zeros uploaded per call.
constexpr int tomoZeroRowsPerUpload = 64;

// Every texel of the bound GL_TEXTURE_2D_ARRAY_EXT texture of `layers` layers
// of `rows` rows of `columns` single-channel floats.
inline void tomoZeroArrayTexture(int columns, int rows, int layers) {
  const int chunk = std::min(rows, tomoZeroRowsPerUpload);
  const std::vector<float> zeros(static_cast<std::size_t>(columns) * chunk, 0.0f);
  for (int layer = 0; layer < layers; ++layer)
    for (int row = 0; row < rows; row += chunk)
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, row, layer, columns, std::min(chunk, rows - row), 1,
                      GL_LUMINANCE, GL_FLOAT, zeros.data());
}

// Every texel of the bound 2-D texture of `target` (rows of `columns` floats).
inline void tomoZero2DTexture(GLenum target, int columns, int rows) {
  const int chunk = std::min(rows, tomoZeroRowsPerUpload);
  const std::vector<float> zeros(static_cast<std::size_t>(columns) * chunk, 0.0f);
  for (int row = 0; row < rows; row += chunk)
    glTexSubImage2D(target, 0, 0, row, columns, std::min(chunk, rows - row), GL_LUMINANCE, GL_FLOAT,
                    zeros.data());
}

#endif
