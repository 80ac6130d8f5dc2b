#include "tomoRendererThreads.h"

long long tomoRendererTiles(int width, int height) {
  const long long tileSide = 64;
  return ((width > 0 ? width : 1) + tileSide - 1) / tileSide *
         (((height > 0 ? height : 1) + tileSide - 1) / tileSide);
}

int tomoRendererThreads(int width, int height, int cores) {
  if (cores < 1) {
    cores = 1;
  }
  const long long tiles = tomoRendererTiles(width, height);
  int best = cores;
  double bestTime = 0.0;
  for (int threads = cores; threads <= 2 * cores; ++threads) {
    const long long rounds = (tiles + threads - 1) / threads;
    const double time = static_cast<double>(rounds) * threads / cores;
    if (threads == cores || time < bestTime) {
      best = threads;
      bestTime = time;
    }
  }
  return best;
}
