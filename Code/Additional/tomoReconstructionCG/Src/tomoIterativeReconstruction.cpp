#include "tomoIterativeReconstruction.h"

#include <algorithm>
#include <cmath>

#include "tomoAvailableMemory.h"
#include "tomoForwardProjectionUsingGPU.h"
#include "tomoTotalVariation.h"

const char* tomoIterativeMethodName(tomoIterativeMethod method) {
  switch (method) {
    case tomoIterativeMethod::Sirt:
      return "sirt";
    case tomoIterativeMethod::Sart:
      return "sart";
    case tomoIterativeMethod::Cgls:
      return "cgls";
    case tomoIterativeMethod::Tv:
      return "tv";
  }
  return "unknown";
}

namespace {
double Norm(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) {
    s += static_cast<double>(x) * x;
  }
  return std::sqrt(s);
}

// 1 / v where v is clearly positive, else 0: rays and voxels the other side
// never reaches take no part.
void InvertPositive(std::vector<float>& v) {
  float largest = 0.0f;
  for (float x : v) {
    largest = std::max(largest, x);
  }
  const float floor = largest * 1e-6f;
  for (float& x : v) {
    x = x > floor ? 1.0f / x : 0.0f;
  }
}

void ClampNegative(std::vector<float>& v) {
  for (float& x : v) {
    x = std::max(x, 0.0f);
  }
}
}  // namespace

tomoIterativeReconstruction::tomoIterativeReconstruction(const tomoIterativeSettings& settings)
    : Settings(settings) {}

std::string tomoIterativeReconstruction::Check() const {
  if (Settings.Iterations < 1) return "the number of iterations must be at least 1";
  if (Settings.Subsets < 1) return "the number of subsets must be at least 1";
  if (!(Settings.Relaxation > 0.0 && Settings.Relaxation < 2.0))
    return "the relaxation factor must lie between 0 and 2";
  if (!(Settings.TvWeight >= 0.0) || !std::isfinite(Settings.TvWeight))
    return "the TV weight must be zero or positive";
  if (!(Settings.Tolerance >= 0.0)) return "the tolerance must be zero or positive";
  return std::string();
}

bool tomoIterativeSettings::RayDrivenTranspose() const {
  return Transpose == tomoIterativeTranspose::RayDriven ||
         (Transpose == tomoIterativeTranspose::Default && Method == tomoIterativeMethod::Cgls);
}

std::uint64_t tomoIterativeReconstruction::HostBytes(std::uint64_t volumeValues,
                                                     std::uint64_t projectionValues) const {
  // Vectors of volume and projection size each method keeps at once.
  std::uint64_t volumes = 0;
  std::uint64_t projections = 0;
  switch (Settings.Method) {
    case tomoIterativeMethod::Sirt:
    case tomoIterativeMethod::Sart:
      volumes = 2;      // column sums, backprojection
      projections = 3;  // data, row sums, residual
      break;
    case tomoIterativeMethod::Cgls:
      volumes = 2;      // s, p
      projections = 3;  // data, r, q
      break;
    case tomoIterativeMethod::Tv:
      volumes = 4;  // column sums, backprojection, previous volume, gradient
      projections = 3;
      break;
  }
  return 4u * (volumes * volumeValues + projections * projectionValues);
}

std::string tomoIterativeReconstruction::CheckMemory(const tomoForwardProjectionUsingGPU& projector,
                                                     std::uint64_t availableHost) const {
  const std::uint64_t available = availableHost > 0 ? availableHost : tomoAvailableMemoryBytes();
  const std::uint64_t host =
      HostBytes(projector.GetVolumeSize(), projector.GetProjectionSize()) +
      4u * static_cast<std::uint64_t>(projector.GetVolumeSize()) +
      projector.GetTransposeHostBytes(Settings.RayDrivenTranspose() ? tomoTransposeKind::RayDriven
                                                                    : tomoTransposeKind::VoxelDriven);
  if (host > available) {
    return std::string(tomoIterativeMethodName(Settings.Method)) + " needs " + std::to_string(host >> 20) +
           " MiB of host memory for its vectors (GPU textures " +
           std::to_string(projector.GetGpuBytes() >> 20) + " MiB), but only " +
           std::to_string(available >> 20) + " MiB are available";
  }
  return std::string();
}

bool tomoIterativeReconstruction::Record(double residual, const Progress& progress) {
  History.push_back(residual);
  return !progress || progress(static_cast<int>(History.size()), residual);
}

bool tomoIterativeReconstruction::Run(tomoForwardProjectionUsingGPU& projector, const float* data,
                                      std::vector<float>& volume, const Progress& progress) {
  History.clear();
  volume.resize(projector.GetVolumeSize(), 0.0f);
  std::vector<float> b(projector.GetProjectionSize());
  projector.ToEngineLayout(data, b.data());
  // The run's transpose, the projector's own restored on every way out.
  struct TransposeScope {
    tomoForwardProjectionUsingGPU& Projector;
    const tomoTransposeKind Saved;
    ~TransposeScope() { Projector.SetTranspose(Saved); }
  } scope{projector, projector.GetTranspose()};
  projector.SetTranspose(Settings.RayDrivenTranspose() ? tomoTransposeKind::RayDriven
                                                       : tomoTransposeKind::VoxelDriven);
  if (Settings.Method == tomoIterativeMethod::Cgls) {
    return RunCgls(projector, b, volume, progress);
  }
  return RunSart(projector, b, volume, progress);
}

bool tomoIterativeReconstruction::RunSart(tomoForwardProjectionUsingGPU& projector,
                                          const std::vector<float>& b, std::vector<float>& x,
                                          const Progress& progress) {
  const int views = static_cast<int>(projector.GetViews().Views.size());
  const std::size_t image =
      static_cast<std::size_t>(projector.GetViews().Columns) * projector.GetViews().Rows;
  const int subsets = Settings.Method == tomoIterativeMethod::Sirt ? 1 : std::min(Settings.Subsets, views);
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(subsets));
  for (int p = 0; p < views; ++p) {
    lists[static_cast<std::size_t>(p % subsets)].push_back(p);
  }
  // Row sums of every ray (A 1) and column sums per subset (A_s^T 1).
  std::vector<float> rows(b.size());
  {
    const std::vector<float> ones(x.size(), 1.0f);
    projector.ProjectViews(ones.data(), rows.data(), {});
  }
  InvertPositive(rows);
  std::vector<std::vector<float>> columns(static_cast<std::size_t>(subsets));
  std::vector<float> residual(b.size());
  std::vector<float> update(x.size());
  for (int s = 0; s < subsets; ++s) {
    const std::vector<int>& list = lists[static_cast<std::size_t>(s)];
    const std::vector<float> ones(list.size() * image, 1.0f);
    columns[static_cast<std::size_t>(s)].resize(x.size());
    projector.BackProjectViews(ones.data(), columns[static_cast<std::size_t>(s)].data(), list);
    InvertPositive(columns[static_cast<std::size_t>(s)]);
  }
  const bool tv = Settings.Method == tomoIterativeMethod::Tv;
  const bool planar = projector.GetViews().RowsAreSlices;
  std::vector<float> previous, gradient, subsetData, subsetResidual;
  const auto fullResidual = [&]() {
    projector.ProjectViews(x.data(), residual.data(), {});
    for (std::size_t i = 0; i < b.size(); ++i) {
      residual[i] = b[i] - residual[i];
    }
    return Norm(residual);
  };
  double before = fullResidual();
  for (int iteration = 0; iteration < Settings.Iterations; ++iteration) {
    if (tv) {
      previous = x;
    }
    for (int s = 0; s < subsets; ++s) {
      const std::vector<int>& list = lists[static_cast<std::size_t>(s)];
      const std::vector<float>& c = columns[static_cast<std::size_t>(s)];
      if (subsets == 1) {
        // The residual of the current volume is at hand already.
        for (std::size_t i = 0; i < b.size(); ++i) {
          residual[i] *= rows[i];
        }
        projector.BackProjectViews(residual.data(), update.data(), {});
      } else {
        subsetResidual.resize(list.size() * image);
        projector.ProjectViews(x.data(), subsetResidual.data(), list);
        for (std::size_t v = 0; v < list.size(); ++v) {
          const std::size_t at = static_cast<std::size_t>(list[v]) * image;
          for (std::size_t i = 0; i < image; ++i) {
            float& r = subsetResidual[v * image + i];
            r = (b[at + i] - r) * rows[at + i];
          }
        }
        projector.BackProjectViews(subsetResidual.data(), update.data(), list);
      }
      const float lambda = static_cast<float>(Settings.Relaxation);
      for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] += lambda * c[i] * update[i];
      }
      if (Settings.NonNegative) {
        ClampNegative(x);
      }
    }
    if (tv && Settings.TvWeight > 0.0) {
      // ASD-POCS: steepest descent on the total variation, each step as long
      // as a fraction of what the data step changed.
      double change = 0.0;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = static_cast<double>(x[i]) - previous[i];
        change += d * d;
      }
      change = std::sqrt(change);
      for (int step = 0; step < Settings.TvSteps; ++step) {
        tomoTotalVariationGradient(x, projector.GetGrid(), planar, 1e-6, gradient);
        const double g = Norm(gradient);
        if (!(g > 0.0)) {
          break;
        }
        const float length = static_cast<float>(Settings.TvWeight * change / g);
        for (std::size_t i = 0; i < x.size(); ++i) {
          x[i] -= length * gradient[i];
        }
      }
      if (Settings.NonNegative) {
        ClampNegative(x);
      }
    }
    const double after = fullResidual();
    if (!Record(after, progress)) {
      return false;
    }
    if (Settings.Tolerance > 0.0 && before - after < Settings.Tolerance * before) {
      break;
    }
    before = after;
  }
  return true;
}

bool tomoIterativeReconstruction::RunCgls(tomoForwardProjectionUsingGPU& projector,
                                          const std::vector<float>& b, std::vector<float>& x,
                                          const Progress& progress) {
  std::vector<float> r(b.size()), q(b.size());
  std::vector<float> s(x.size()), p(x.size());
  projector.ProjectViews(x.data(), r.data(), {});
  for (std::size_t i = 0; i < b.size(); ++i) {
    r[i] = b[i] - r[i];
  }
  projector.BackProjectViews(r.data(), s.data(), {});
  p = s;
  double gamma = 0.0;
  for (float v : s) {
    gamma += static_cast<double>(v) * v;
  }
  double before = Norm(r);
  bool finished = true;
  for (int iteration = 0; iteration < Settings.Iterations; ++iteration) {
    if (!(gamma > 0.0)) {
      break;
    }
    projector.ProjectViews(p.data(), q.data(), {});
    const double qq = Norm(q);
    if (!(qq > 0.0)) {
      break;
    }
    const double alpha = gamma / (qq * qq);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] += static_cast<float>(alpha) * p[i];
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
      r[i] -= static_cast<float>(alpha) * q[i];
    }
    const double after = Norm(r);
    if (!Record(after, progress)) {
      finished = false;
      break;
    }
    if (Settings.Tolerance > 0.0 && before - after < Settings.Tolerance * before) {
      break;
    }
    before = after;
    projector.BackProjectViews(r.data(), s.data(), {});
    double next = 0.0;
    for (float v : s) {
      next += static_cast<double>(v) * v;
    }
    const double beta = next / gamma;
    gamma = next;
    for (std::size_t i = 0; i < p.size(); ++i) {
      p[i] = s[i] + static_cast<float>(beta) * p[i];
    }
  }
  if (Settings.NonNegative) {
    ClampNegative(x);
  }
  return finished;
}
