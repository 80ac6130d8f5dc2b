#include "tomoNativeBackProjection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Compiled once per instruction set Highway targets on this architecture;
// the widest one the processor has is chosen when the kernel is first called.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tomoNativeBackProjection.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef tomoNativeBackProjection_once
#define tomoNativeBackProjection_once
namespace tomo_native {
// Projections whose line coefficients a pass over a line keeps at once.
constexpr int PassProjections = 32;

// A projection's coordinates along one line: s w times the columns, t w
// times the rows, and w, at voxel 0 and their steps per voxel, in single
// precision as the rasteriser interpolates them.
struct LineCoefficients {
  float S0[PassProjections], Ds[PassProjections];
  float T0[PassProjections], Dt[PassProjections];
  float W0[PassProjections], Dw[PassProjections];
};

inline void Coefficients(const tomoNativeSampling& sampling, const tomoNativeProjection* projections,
                         int count, double x0, double dx, double y, double z, LineCoefficients& c) {
  const double columns = sampling.Columns, rows = sampling.Rows;
  for (int p = 0; p < count; ++p) {
    const tomoNativeProjection& m = projections[p];
    c.S0[p] = static_cast<float>(columns * (m.S[0] * x0 + m.S[1] * y + m.S[2] * z + m.S[3]));
    c.T0[p] = static_cast<float>(rows * (m.T[0] * x0 + m.T[1] * y + m.T[2] * z + m.T[3]));
    c.W0[p] = static_cast<float>(m.W[0] * x0 + m.W[1] * y + m.W[2] * z + m.W[3]);
    c.Ds[p] = static_cast<float>(columns * m.S[0] * dx);
    c.Dt[p] = static_cast<float>(rows * m.T[0] * dx);
    c.Dw[p] = static_cast<float>(m.W[0] * dx);
  }
}

// Where a voxel samples along an axis of `texels` texels, in padded texels
// (texel k is padded texel k + 1): with s clamped to [0, 1], linear sampling
// blends padded texels floor(P) and floor(P) + 1 by the fraction of
// P = s texels + 0.5, in [0.5, texels + 0.5]; nearest sampling takes padded
// texel floor(P) of P = s texels + 1 clamped to [1, texels].
struct Placement {
  float Bias, Low, High;
};

inline Placement PlacementOf(int texels, bool linear) {
  const float n = static_cast<float>(texels);
  return linear ? Placement{0.5f, 0.5f, n + 0.5f} : Placement{1.0f, 1.0f, n};
}

// Whether every voxel 0 .. voxels - 1 of the line lies in front of the
// source for every projection of the pass and samples inside the clamp range
// with a margin: s and t are monotonic along the line where w keeps its
// sign, so the ends decide, and the clamps would change nothing.
inline bool Inside(const tomoNativeSampling& sampling, const LineCoefficients& c, int count, int voxels,
                   const Placement& across, const Placement& along) {
  const double margin = 0.01, last = voxels - 1;
  for (int p = 0; p < count; ++p) {
    for (const double i : {0.0, last}) {
      const double w = c.W0[p] + i * c.Dw[p];
      if (!(w > 0.0)) return false;
      const double u = (c.S0[p] + i * c.Ds[p]) / w + across.Bias;
      if (!(u >= across.Low + margin && u <= across.High - margin)) return false;
      if (sampling.TwoD) {
        const double v = (c.T0[p] + i * c.Dt[p]) / w + along.Bias;
        if (!(v >= along.Low + margin && v <= along.High - margin)) return false;
      }
    }
  }
  return true;
}

// The kernel for instruction sets without fixed vectors of four floats or
// more: the same arithmetic voxel by voxel.
inline void ScalarLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections, int count,
                       double x0, double dx, double y, double z, int voxels, float* sums) {
  const std::ptrdiff_t stride = 2 * (sampling.Columns + 2);
  const Placement across = PlacementOf(sampling.Columns, sampling.Linear);
  const Placement along = PlacementOf(sampling.Rows, sampling.Linear);
  LineCoefficients c;
  const int passLength = std::max(1, PassProjections / sampling.GroupSize) * sampling.GroupSize;
  for (int first = 0; first < count; first += passLength) {
    const int n = std::min(passLength, count - first);
    Coefficients(sampling, projections + first, n, x0, dx, y, z, c);
    for (int i = 0; i < voxels; ++i) {
      const float xi = static_cast<float>(i);
      float acc = sums[i];
      for (int groupStart = 0; groupStart < n; groupStart += sampling.GroupSize) {
        float sum = 0.0f;
        for (int p = groupStart; p < std::min(n, groupStart + sampling.GroupSize); ++p) {
          const float w = std::fma(xi, c.Dw[p], c.W0[p]);
          const float rw = 1.0f / w;
          const float u = std::min(
              std::max(std::fma(std::fma(xi, c.Ds[p], c.S0[p]), rw, across.Bias), across.Low), across.High);
          const float fu0 = std::floor(u);
          float fv0 = 1.0f, fv = 0.0f;
          if (sampling.TwoD) {
            const float v = std::min(
                std::max(std::fma(std::fma(xi, c.Dt[p], c.T0[p]), rw, along.Bias), along.Low), along.High);
            fv0 = std::floor(v);
            fv = sampling.Linear ? v - fv0 : 0.0f;
          }
          const float fu = sampling.Linear ? u - fu0 : 0.0f;
          const float* q = projections[first + p].Pairs + static_cast<std::ptrdiff_t>(fv0) * stride +
                           2 * static_cast<std::ptrdiff_t>(fu0);
          const float top = std::fma(fu, q[2] - q[0], q[0]);
          const float bottom = std::fma(fu, q[3] - q[1], q[1]);
          const float value = sampling.TwoD ? std::fma(fv, bottom - top, top) : top;
          sum = std::fma(value, rw * rw, sum);
        }
        acc += sum;
      }
      sums[i] = acc;
    }
  }
}
}  // namespace tomo_native
#endif

HWY_BEFORE_NAMESPACE();
namespace tomo_native {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
// The 16-byte quads of the voxels `offsets[0]`, `offsets[4]`, ... (every
// fourth voxel), one per 128-bit block of a vector.
template <class D>
HWY_INLINE hn::Vec<D> LoadQuads(D d, const float* base, const int32_t* offsets) {
  if constexpr (hn::MaxLanes(d) <= 4) {
    return hn::LoadU(d, base + offsets[0]);
  } else {
    const hn::Half<D> half;
    constexpr std::size_t halfBlocks = hn::MaxLanes(d) / 8;
    return hn::Combine(d, LoadQuads(half, base, offsets + 4 * halfBlocks), LoadQuads(half, base, offsets));
  }
}

// Padded texel and blend weight of a voxel along an axis (see Placement):
// `coordinate` is s w texels (or t w texels), `rw` 1 / w.
template <bool Linear, class D>
HWY_INLINE void Place(D d, hn::Vec<D> coordinate, hn::Vec<D> rw, const Placement& placement, bool clamp,
                      hn::Vec<D>& texel, hn::Vec<D>& weight) {
  hn::Vec<D> p = hn::MulAdd(coordinate, rw, hn::Set(d, placement.Bias));
  if (clamp) p = hn::Min(hn::Max(p, hn::Set(d, placement.Low)), hn::Set(d, placement.High));
  texel = hn::Floor(p);
  weight = Linear ? hn::Sub(p, texel) : hn::Zero(d);
}

// One line; `FloatOffsets`: the images are small enough (below 2^23 floats)
// that a texel's offset is exact in single precision and is read from its
// bits, which saves conversions and an integer product per sample.
template <bool TwoD, bool Linear, bool FloatOffsets>
void Line(const tomoNativeSampling& sampling, const tomoNativeProjection* projections, int count, double x0,
          double dx, double y, double z, int voxels, float* sums) {
  using D = hn::ScalableTag<float>;
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::Repartition<uint64_t, D> d64;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int32_t stride = 2 * (sampling.Columns + 2);
  const Placement acrossRows = PlacementOf(sampling.Columns, Linear);
  const Placement alongColumns = PlacementOf(sampling.Rows, Linear);
  const hn::Vec<D> strideF = hn::Set(d, static_cast<float>(stride));
  const hn::Vec<D> two = hn::Set(d, 2.0f);
  const hn::Vec<D> magic = hn::Set(d, 8388608.0f);
  const hn::Vec<decltype(di)> magicBits = hn::BitCast(di, magic);
  const hn::Vec<D> lane = hn::Iota(d, 0.0f);
  // A pass's texel offsets, blend weights and 1 / w^2, sample by sample.
  HWY_ALIGN int32_t offsets[PassProjections][hn::MaxLanes(di)];
  HWY_ALIGN float across[PassProjections][hn::MaxLanes(d)];
  HWY_ALIGN float along[PassProjections][hn::MaxLanes(d)];
  HWY_ALIGN float weights[PassProjections][hn::MaxLanes(d)];

  LineCoefficients c;
  const int passLength = std::max(1, PassProjections / sampling.GroupSize) * sampling.GroupSize;
  for (int first = 0; first < count; first += passLength) {
    const int n = std::min(passLength, count - first);
    Coefficients(sampling, projections + first, n, x0, dx, y, z, c);
    // A pass whose every sample lies inside the detector needs no clamps.
    const bool clamp = !Inside(sampling, c, n, voxels, acrossRows, alongColumns);
    for (int i = 0; i < voxels; i += lanes) {
      const hn::Vec<D> xi = hn::Add(lane, hn::Set(d, static_cast<float>(i)));
      hn::Vec<D> acc = hn::LoadU(d, sums + i);
      // The pass in two sweeps: first every sample's texel offsets and
      // weights (independent of each other), then the loads and blends,
      // group by group as the programs sum them; one sweep doing both chains
      // some 70 cycles of latency per sample, more than the processor keeps
      // in flight.
      for (int p = 0; p < n; ++p) {
        const hn::Vec<D> w = hn::MulAdd(xi, hn::Set(d, c.Dw[p]), hn::Set(d, c.W0[p]));
        // 1 / w to within an ulp or two: the estimate and one Newton step.
        const hn::Vec<D> estimate = hn::ApproximateReciprocal(w);
        const hn::Vec<D> rw = hn::Mul(estimate, hn::NegMulAdd(w, estimate, hn::Set(d, 2.0f)));
        hn::Vec<D> u, fu, v = hn::Set(d, 1.0f), fv = hn::Zero(d);
        Place<Linear>(d, hn::MulAdd(xi, hn::Set(d, c.Ds[p]), hn::Set(d, c.S0[p])), rw, acrossRows, clamp, u,
                      fu);
        if constexpr (TwoD)
          Place<Linear>(d, hn::MulAdd(xi, hn::Set(d, c.Dt[p]), hn::Set(d, c.T0[p])), rw, alongColumns, clamp,
                        v, fv);
        if constexpr (FloatOffsets)
          // A whole float below 2^23 plus 2^23 holds it in its mantissa.
          hn::Store(hn::Sub(hn::BitCast(di, hn::MulAdd(v, strideF, hn::MulAdd(u, two, magic))), magicBits),
                    di, offsets[p]);
        else
          hn::Store(hn::Add(hn::Mul(hn::ConvertTo(di, v), hn::Set(di, stride)),
                            hn::ShiftLeft<1>(hn::ConvertTo(di, u))),
                    di, offsets[p]);
        hn::Store(fu, d, across[p]);
        if constexpr (TwoD) hn::Store(fv, d, along[p]);
        hn::Store(hn::Mul(rw, rw), d, weights[p]);
      }
#if defined(__GNUC__)
      // The offsets are read back from memory, one load each, rather than
      // extracted from the vectors lane by lane (twice the instructions).
      asm volatile("" : : "r"(offsets) : "memory");
#endif
      for (int groupStart = 0; groupStart < n; groupStart += sampling.GroupSize) {
        const int groupEnd = std::min(n, groupStart + sampling.GroupSize);
        hn::Vec<D> sum = hn::Zero(d);
        for (int g = groupStart; g < groupEnd; ++g) {
          const float* base = projections[first + g].Pairs;
          // Lane j of quad vector k holds the four texels of voxel 4 b + k of
          // block b; transposed within each block into the voxels' texels
          // (row, column) (0, 0), (1, 0), (0, 1) and (1, 1).
          const hn::Vec<D> q0 = LoadQuads(d, base, offsets[g] + 0);
          const hn::Vec<D> q1 = LoadQuads(d, base, offsets[g] + 1);
          const hn::Vec<D> q2 = LoadQuads(d, base, offsets[g] + 2);
          const hn::Vec<D> q3 = LoadQuads(d, base, offsets[g] + 3);
          const auto lo01 = hn::BitCast(d64, hn::InterleaveLower(q0, q1));
          const auto lo23 = hn::BitCast(d64, hn::InterleaveLower(q2, q3));
          const auto hi01 = hn::BitCast(d64, hn::InterleaveUpper(d, q0, q1));
          const auto hi23 = hn::BitCast(d64, hn::InterleaveUpper(d, q2, q3));
          const hn::Vec<D> t00 = hn::BitCast(d, hn::InterleaveLower(lo01, lo23));
          const hn::Vec<D> t01 = hn::BitCast(d, hn::InterleaveLower(hi01, hi23));
          const hn::Vec<D> fu = hn::Load(d, across[g]);
          const hn::Vec<D> top = hn::MulAdd(fu, hn::Sub(t01, t00), t00);
          hn::Vec<D> value = top;
          if constexpr (TwoD) {
            const hn::Vec<D> t10 = hn::BitCast(d, hn::InterleaveUpper(d64, lo01, lo23));
            const hn::Vec<D> t11 = hn::BitCast(d, hn::InterleaveUpper(d64, hi01, hi23));
            const hn::Vec<D> bottom = hn::MulAdd(fu, hn::Sub(t11, t10), t10);
            value = hn::MulAdd(hn::Load(d, along[g]), hn::Sub(bottom, top), top);
          }
          sum = hn::MulAdd(value, hn::Load(d, weights[g]), sum);
        }
        acc = hn::Add(acc, sum);
      }
      hn::StoreU(acc, d, sums + i);
    }
  }
}
#endif

void BackProjectLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections, int count,
                     double x0, double dx, double y, double z, int voxels, float* sums) {
#if HWY_TARGET == HWY_SCALAR || HWY_HAVE_SCALABLE
  ScalarLine(sampling, projections, count, x0, dx, y, z, voxels, sums);
#else
  const bool small = tomoNativeImageFloats(sampling.Columns, sampling.Rows) < (std::size_t(1) << 23);
  if (!sampling.TwoD) {
    if (sampling.Linear)
      Line<false, true, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
    else
      Line<false, false, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
  } else if (small) {
    if (sampling.Linear)
      Line<true, true, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
    else
      Line<true, false, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
  } else if (sampling.Linear)
    Line<true, true, false>(sampling, projections, count, x0, dx, y, z, voxels, sums);
  else
    Line<true, false, false>(sampling, projections, count, x0, dx, y, z, voxels, sums);
#endif
}

const char* TargetHere() { return hwy::TargetName(HWY_TARGET); }
}  // namespace HWY_NAMESPACE
}  // namespace tomo_native
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tomo_native {
HWY_EXPORT(BackProjectLine);
HWY_EXPORT(TargetHere);
}  // namespace tomo_native

std::size_t tomoNativeImageFloats(int columns, int rows) {
  // Pair rows 0 .. rows of padded rows 0 .. rows + 1, and a quad of slack.
  return static_cast<std::size_t>(rows + 1) * 2 * static_cast<std::size_t>(columns + 2) + 4;
}

void tomoNativeStoreImage(const float* image, int columns, int rows, int firstRow, int imageRows,
                          float* pairs) {
  const std::size_t stride = 2 * static_cast<std::size_t>(columns + 2);
  for (int r = 0; r < imageRows; ++r) {
    // Texel row firstRow + r is padded row firstRow + r + 1: the second of
    // pair row firstRow + r and the first of the pair row after it.
    const int padded = firstRow + r + 1;
    if (padded > rows) break;
    const float* in = image + static_cast<std::size_t>(r) * columns;
    float* below = pairs + static_cast<std::size_t>(padded - 1) * stride + 2 + 1;
    float* above = pairs + static_cast<std::size_t>(padded) * stride + 2;
    for (int c = 0; c < columns; ++c) {
      below[2 * c] = in[c];
      above[2 * c] = in[c];
    }
  }
}

void tomoNativeBackProjectLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections,
                               int count, double x0, double dx, double y, double z, int voxels, float* sums) {
  HWY_DYNAMIC_DISPATCH(tomo_native::BackProjectLine)
  (sampling, projections, count, x0, dx, y, z, voxels, sums);
}

std::string tomoNativeInstructionSet() { return HWY_DYNAMIC_DISPATCH(tomo_native::TargetHere)(); }
#endif
