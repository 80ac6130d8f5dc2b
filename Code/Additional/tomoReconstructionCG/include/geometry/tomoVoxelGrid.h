#ifndef tomoVoxelGrid_h
#define tomoVoxelGrid_h

#include <cstddef>

// A volume's voxels: Width x Height x Slices over the box Fov = x0, x1, y0,
// y1, z0, z1 (the data's length unit); voxel (i, j, k) is centred at
// x0 + (i + 0.5) dx, y0 + (j + 0.5) dy, z0 + (k + 0.5) dz and stored at
// k * Width * Height + j * Width + i (the lowest y first, as the
// backprojectors read their slices back).
struct tomoVoxelGrid {
  int Width = 0;
  int Height = 0;
  int Slices = 0;
  double Fov[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

  // The grid of width x height x slices voxels over `fov` (six values).
  static tomoVoxelGrid Of(int width, int height, int slices, const double* fov) {
    tomoVoxelGrid grid;
    grid.Width = width;
    grid.Height = height;
    grid.Slices = slices;
    for (int k = 0; k < 6; ++k) grid.Fov[k] = fov[k];
    return grid;
  }

  double Dx() const { return (Fov[1] - Fov[0]) / Width; }
  double Dy() const { return (Fov[3] - Fov[2]) / Height; }
  double Dz() const { return (Fov[5] - Fov[4]) / Slices; }
  std::size_t SliceSize() const { return static_cast<std::size_t>(Width) * Height; }
  std::size_t Size() const { return SliceSize() * static_cast<std::size_t>(Slices); }
};

#endif
