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
namespace tomo_native
{
// Projections whose line coefficients a pass over a line keeps at once.
constexpr int PassProjections = 32;

// A projection's coordinates along one line: s w, t w and w at voxel 0 and
// their steps per voxel, in single precision as the rasteriser interpolates
// them.
struct LineCoefficients
{
  float S0[PassProjections], Ds[PassProjections];
  float T0[PassProjections], Dt[PassProjections];
  float W0[PassProjections], Dw[PassProjections];
};

inline void Coefficients(const tomoNativeProjection* projections, int count, double x0, double dx,
                         double y, double z, LineCoefficients& c)
{
  for (int p = 0; p < count; ++p)
  {
    const tomoNativeProjection& m = projections[p];
    c.S0[p] = static_cast<float>(m.S[0] * x0 + m.S[1] * y + m.S[2] * z + m.S[3]);
    c.T0[p] = static_cast<float>(m.T[0] * x0 + m.T[1] * y + m.T[2] * z + m.T[3]);
    c.W0[p] = static_cast<float>(m.W[0] * x0 + m.W[1] * y + m.W[2] * z + m.W[3]);
    c.Ds[p] = static_cast<float>(m.S[0] * dx);
    c.Dt[p] = static_cast<float>(m.T[0] * dx);
    c.Dw[p] = static_cast<float>(m.W[0] * dx);
  }
}

// The texel coordinate of clamped s along `texels`, and its pair-row index
// and weight, for one voxel (the vector code's arithmetic, lane by lane).
inline void ScalarSample(float s, int texels, bool linear, int& index, float& weight)
{
  s = std::min(std::max(s, 0.0f), 1.0f);
  if (linear)
  {
    const float u = s * static_cast<float>(texels) - 0.5f;
    const float f = std::floor(u);
    index = static_cast<int>(f) + 1;
    weight = u - f;
  }
  else
  {
    index = std::min(static_cast<int>(std::floor(s * static_cast<float>(texels))), texels - 1) + 1;
    weight = 0.0f;
  }
}

// The kernel for instruction sets without fixed vectors of four floats or
// more: the same arithmetic voxel by voxel.
inline void ScalarLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections,
                       int count, double x0, double dx, double y, double z, int voxels, float* sums)
{
  const std::ptrdiff_t stride = 2 * (sampling.Columns + 2);
  const bool twoD = sampling.TwoD;
  LineCoefficients c;
  const int passLength = std::max(1, PassProjections / sampling.GroupSize) * sampling.GroupSize;
  for (int first = 0; first < count; first += passLength)
  {
    const int n = std::min(passLength, count - first);
    Coefficients(projections + first, n, x0, dx, y, z, c);
    for (int i = 0; i < voxels; ++i)
    {
      const float xi = static_cast<float>(i);
      float acc = sums[i];
      float sum = 0.0f;
      for (int p = 0; p < n; ++p)
      {
        const float w = std::fma(xi, c.Dw[p], c.W0[p]);
        const float rw = 1.0f / w;
        int iu = 0, iv = 1;
        float fu = 0.0f, fv = 0.0f;
        ScalarSample(std::fma(xi, c.Ds[p], c.S0[p]) * rw, sampling.Columns, sampling.Linear, iu, fu);
        if (twoD)
          ScalarSample(std::fma(xi, c.Dt[p], c.T0[p]) * rw, sampling.Rows, sampling.Linear, iv, fv);
        const float* q = projections[first + p].Pairs + iv * stride + 2 * iu;
        const float top = std::fma(fu, q[2] - q[0], q[0]);
        const float bottom = std::fma(fu, q[3] - q[1], q[1]);
        const float value = twoD ? std::fma(fv, bottom - top, top) : top;
        sum = std::fma(value, rw * rw, sum);
        if ((p + 1) % sampling.GroupSize == 0 || p == n - 1)
        {
          acc += sum;
          sum = 0.0f;
        }
      }
      sums[i] = acc;
    }
  }
}
}  // namespace tomo_native
#endif

HWY_BEFORE_NAMESPACE();
namespace tomo_native
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
// The 16-byte quads of the voxels `offsets[0]`, `offsets[4]`, ... (every
// fourth voxel), one per 128-bit block of a vector.
template <class D>
HWY_INLINE hn::Vec<D> LoadQuads(D d, const float* base, const int32_t* offsets)
{
  if constexpr (hn::MaxLanes(d) <= 4)
  {
    return hn::LoadU(d, base + offsets[0]);
  }
  else
  {
    const hn::Half<D> half;
    constexpr std::size_t halfBlocks = hn::MaxLanes(d) / 8;
    return hn::Combine(d, LoadQuads(half, base, offsets + 4 * halfBlocks),
                       LoadQuads(half, base, offsets));
  }
}

// Pair-row index and weight of clamped s along `texels` for every lane.
template <bool Linear, class D, class DI>
HWY_INLINE void Sample(D d, DI di, hn::Vec<D> s, hn::Vec<D> texels, hn::Vec<D> lastTexel,
                       hn::Vec<DI>& index, hn::Vec<D>& weight)
{
  s = hn::Min(hn::Max(s, hn::Zero(d)), hn::Set(d, 1.0f));
  if constexpr (Linear)
  {
    const hn::Vec<D> u = hn::MulSub(s, texels, hn::Set(d, 0.5f));
    const hn::Vec<D> f = hn::Floor(u);
    index = hn::ConvertTo(di, f);
    weight = hn::Sub(u, f);
  }
  else
  {
    index = hn::ConvertTo(di, hn::Min(hn::Floor(hn::Mul(s, texels)), lastTexel));
    weight = hn::Zero(d);
  }
}

template <bool TwoD, bool Linear>
void Line(const tomoNativeSampling& sampling, const tomoNativeProjection* projections, int count,
          double x0, double dx, double y, double z, int voxels, float* sums)
{
  using D = hn::ScalableTag<float>;
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::Repartition<uint64_t, D> d64;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int32_t stride = 2 * (sampling.Columns + 2);
  // The zero texels around the image: texel (column c, row r) is padded
  // texel (c + 1, r + 1), the first of pair row r + 1 (a fan-beam row is
  // texel row 0).
  const int32_t padding = stride + 2;
  const hn::Vec<D> columns = hn::Set(d, static_cast<float>(sampling.Columns));
  const hn::Vec<D> lastColumn = hn::Set(d, static_cast<float>(sampling.Columns - 1));
  const hn::Vec<D> rows = hn::Set(d, static_cast<float>(sampling.Rows));
  const hn::Vec<D> lastRow = hn::Set(d, static_cast<float>(sampling.Rows - 1));
  const hn::Vec<decltype(di)> strideV = hn::Set(di, stride);
  const hn::Vec<decltype(di)> two = hn::Set(di, 2);
  const hn::Vec<decltype(di)> paddingV = hn::Set(di, padding);
  HWY_ALIGN int32_t offsets[hn::MaxLanes(di)];

  LineCoefficients c;
  const int passLength = std::max(1, PassProjections / sampling.GroupSize) * sampling.GroupSize;
  for (int first = 0; first < count; first += passLength)
  {
    const int n = std::min(passLength, count - first);
    Coefficients(projections + first, n, x0, dx, y, z, c);
    for (int i = 0; i < voxels; i += lanes)
    {
      const hn::Vec<D> xi = hn::Iota(d, static_cast<float>(i));
      hn::Vec<D> acc = hn::LoadU(d, sums + i);
      hn::Vec<D> sum = hn::Zero(d);
      for (int p = 0; p < n; ++p)
      {
        const hn::Vec<D> w = hn::MulAdd(xi, hn::Set(d, c.Dw[p]), hn::Set(d, c.W0[p]));
        const hn::Vec<D> rw = hn::Div(hn::Set(d, 1.0f), w);
        hn::Vec<decltype(di)> iu, iv = hn::Zero(di);
        hn::Vec<D> fu, fv = hn::Zero(d);
        Sample<Linear>(d, di, hn::Mul(hn::MulAdd(xi, hn::Set(d, c.Ds[p]), hn::Set(d, c.S0[p])), rw),
                       columns, lastColumn, iu, fu);
        if constexpr (TwoD)
          Sample<Linear>(d, di, hn::Mul(hn::MulAdd(xi, hn::Set(d, c.Dt[p]), hn::Set(d, c.T0[p])), rw),
                         rows, lastRow, iv, fv);
        hn::Store(hn::Add(hn::Add(hn::Mul(iv, strideV), hn::Mul(iu, two)), paddingV), di, offsets);
        const float* base = projections[first + p].Pairs;
        // Lane j of quad vector k holds the four texels of voxel 4 b + k of
        // block b; transposed within each block into the voxels' texels
        // (row, column) (0, 0), (1, 0), (0, 1) and (1, 1).
        const hn::Vec<D> q0 = LoadQuads(d, base, offsets + 0);
        const hn::Vec<D> q1 = LoadQuads(d, base, offsets + 1);
        const hn::Vec<D> q2 = LoadQuads(d, base, offsets + 2);
        const hn::Vec<D> q3 = LoadQuads(d, base, offsets + 3);
        const auto lo01 = hn::BitCast(d64, hn::InterleaveLower(q0, q1));
        const auto lo23 = hn::BitCast(d64, hn::InterleaveLower(q2, q3));
        const auto hi01 = hn::BitCast(d64, hn::InterleaveUpper(d, q0, q1));
        const auto hi23 = hn::BitCast(d64, hn::InterleaveUpper(d, q2, q3));
        const hn::Vec<D> t00 = hn::BitCast(d, hn::InterleaveLower(lo01, lo23));
        const hn::Vec<D> t01 = hn::BitCast(d, hn::InterleaveLower(hi01, hi23));
        const hn::Vec<D> top = hn::MulAdd(fu, hn::Sub(t01, t00), t00);
        hn::Vec<D> value = top;
        if constexpr (TwoD)
        {
          const hn::Vec<D> t10 = hn::BitCast(d, hn::InterleaveUpper(d64, lo01, lo23));
          const hn::Vec<D> t11 = hn::BitCast(d, hn::InterleaveUpper(d64, hi01, hi23));
          const hn::Vec<D> bottom = hn::MulAdd(fu, hn::Sub(t11, t10), t10);
          value = hn::MulAdd(fv, hn::Sub(bottom, top), top);
        }
        sum = hn::MulAdd(value, hn::Mul(rw, rw), sum);
        if ((p + 1) % sampling.GroupSize == 0 || p == n - 1)
        {
          acc = hn::Add(acc, sum);
          sum = hn::Zero(d);
        }
      }
      hn::StoreU(acc, d, sums + i);
    }
  }
}
#endif

void BackProjectLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections,
                     int count, double x0, double dx, double y, double z, int voxels, float* sums)
{
#if HWY_TARGET == HWY_SCALAR || HWY_HAVE_SCALABLE
  ScalarLine(sampling, projections, count, x0, dx, y, z, voxels, sums);
#else
  if (sampling.TwoD)
  {
    if (sampling.Linear)
      Line<true, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
    else
      Line<true, false>(sampling, projections, count, x0, dx, y, z, voxels, sums);
  }
  else if (sampling.Linear)
    Line<false, true>(sampling, projections, count, x0, dx, y, z, voxels, sums);
  else
    Line<false, false>(sampling, projections, count, x0, dx, y, z, voxels, sums);
#endif
}

const char* TargetHere()
{
  return hwy::TargetName(HWY_TARGET);
}
}  // namespace HWY_NAMESPACE
}  // namespace tomo_native
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tomo_native
{
HWY_EXPORT(BackProjectLine);
HWY_EXPORT(TargetHere);
}  // namespace tomo_native

std::size_t tomoNativeImageFloats(int columns, int rows)
{
  // Pair rows 0 .. rows of padded rows 0 .. rows + 1, and a quad of slack.
  return static_cast<std::size_t>(rows + 1) * 2 * static_cast<std::size_t>(columns + 2) + 4;
}

void tomoNativeStoreImage(const float* image, int columns, int rows, int firstRow, int imageRows,
                          float* pairs)
{
  const std::size_t stride = 2 * static_cast<std::size_t>(columns + 2);
  for (int r = 0; r < imageRows; ++r)
  {
    // Texel row firstRow + r is padded row firstRow + r + 1: the second of
    // pair row firstRow + r and the first of the pair row after it.
    const int padded = firstRow + r + 1;
    if (padded > rows)
      break;
    const float* in = image + static_cast<std::size_t>(r) * columns;
    float* below = pairs + static_cast<std::size_t>(padded - 1) * stride + 2 + 1;
    float* above = pairs + static_cast<std::size_t>(padded) * stride + 2;
    for (int c = 0; c < columns; ++c)
    {
      below[2 * c] = in[c];
      above[2 * c] = in[c];
    }
  }
}

void tomoNativeBackProjectLine(const tomoNativeSampling& sampling,
                               const tomoNativeProjection* projections, int count, double x0,
                               double dx, double y, double z, int voxels, float* sums)
{
  HWY_DYNAMIC_DISPATCH(tomo_native::BackProjectLine)
  (sampling, projections, count, x0, dx, y, z, voxels, sums);
}

std::string tomoNativeInstructionSet()
{
  return HWY_DYNAMIC_DISPATCH(tomo_native::TargetHere)();
}
#endif
