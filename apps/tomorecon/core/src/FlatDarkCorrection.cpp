#include "FlatDarkCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "BrightSampleCheck.h"
#include "Error.h"
#include "ProjectionFolder.h"

namespace tomorecon {
namespace {

template <typename T>
void RowToDouble(const unsigned char* bytes, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, bytes + static_cast<std::size_t>(i) * sizeof(T), sizeof v);
    out[i] = static_cast<double>(v);
  }
}

// One row of samples of any element type as doubles.
void ToDouble(const unsigned char* bytes, ElementType type, int count, double* out) {
  switch (type) {
    case ElementType::Int8:
      return RowToDouble<std::int8_t>(bytes, count, out);
    case ElementType::UInt8:
      return RowToDouble<std::uint8_t>(bytes, count, out);
    case ElementType::Int16:
      return RowToDouble<std::int16_t>(bytes, count, out);
    case ElementType::UInt16:
      return RowToDouble<std::uint16_t>(bytes, count, out);
    case ElementType::Int32:
      return RowToDouble<std::int32_t>(bytes, count, out);
    case ElementType::UInt32:
      return RowToDouble<std::uint32_t>(bytes, count, out);
    case ElementType::Float32:
      return RowToDouble<float>(bytes, count, out);
    case ElementType::Float64:
      return RowToDouble<double>(bytes, count, out);
  }
}

// Adds one frame of `samples` values to `sum`.
void AddFrame(const unsigned char* frame, ElementType type, std::size_t samples, std::vector<double>& values,
              std::vector<double>& sum) {
  ToDouble(frame, type, static_cast<int>(samples), values.data());
  for (std::size_t i = 0; i < samples; ++i) sum[i] += values[i];
}

void RequireFieldSize(const std::string& name, const char* what, int fieldWidth, int fieldHeight, int width,
                      int height) {
  if (fieldWidth != width || (fieldHeight != height && fieldHeight != 1)) {
    throw Error(name + ": the " + std::string(what) + " field's frames are " + std::to_string(fieldWidth) +
                " x " + std::to_string(fieldHeight) + "; they must be " + std::to_string(width) + " x " +
                std::to_string(height) + " like the data's, or one row of " + std::to_string(width));
  }
}

// The mean frame of a flat or dark field, width x (height or 1).
std::vector<double> MeanField(const std::string& input, const char* what, int width, int height, int& rows) {
  const ProjectionFolder field = ProjectionFolder::Open(input, false);
  RequireFieldSize(input, what, field.Width(), field.Height(), width, height);
  rows = field.Height();
  const std::size_t samples = static_cast<std::size_t>(width) * rows;
  const std::size_t esize = Info(field.Type()).size;
  std::vector<unsigned char> frame(samples * esize);
  std::vector<double> values(samples), sum(samples, 0.0);
  field.Read(RowRange::All(rows), {[&](int) { return frame.data(); },
                                   [&](int) { AddFrame(frame.data(), field.Type(), samples, values, sum); }});
  for (double& v : sum) v /= field.Frames();
  return sum;
}

// The same of a field in memory: Nz frames of Nx x Ny.
std::vector<double> MeanField(const SampleView& field, const char* what, int width, int height, int& rows) {
  RequireFieldSize(std::string("the ") + what + " field", what, field.Nx(), field.Ny(), width, height);
  rows = field.Ny();
  const std::size_t samples = field.SliceCount();
  const std::size_t frameBytes = samples * Info(field.Type()).size;
  std::vector<double> values(samples), sum(samples, 0.0);
  for (int k = 0; k < field.Nz(); ++k)
    AddFrame(field.Bytes() + frameBytes * k, field.Type(), samples, values, sum);
  for (double& v : sum) v /= field.Nz();
  return sum;
}

// One field of one row, the other of whole frames: the row is used for every row.
void MatchRows(std::vector<double>& flat, int& flatRows, std::vector<double>& dark, int darkRows, int width) {
  if (dark.empty() || darkRows == flatRows) return;
  const int rows = std::max(flatRows, darkRows);
  auto widen = [&](std::vector<double>& field) {
    std::vector<double> wide(static_cast<std::size_t>(width) * rows);
    for (int r = 0; r < rows; ++r)
      std::memcpy(&wide[static_cast<std::size_t>(r) * width], field.data(), width * sizeof(double));
    field.swap(wide);
  };
  widen(flatRows == 1 ? flat : dark);
  flatRows = rows;
}

// "1 pixel", "3 pixels".
std::string Pixels(std::size_t n) { return std::to_string(n) + (n == 1 ? " pixel" : " pixels"); }

}  // namespace

FlatDarkCorrection FlatDarkCorrection::Load(const std::string& flat, const std::string& dark, int width,
                                            int height, bool strict) {
  int flatRows = 0, darkRows = 0;
  std::vector<double> flatMean = MeanField(flat, "flat", width, height, flatRows);
  std::vector<double> darkMean;
  if (!dark.empty()) darkMean = MeanField(dark, "dark", width, height, darkRows);
  MatchRows(flatMean, flatRows, darkMean, darkRows, width);
  return FlatDarkCorrection(std::move(flatMean), std::move(darkMean), width, flatRows, strict);
}

FlatDarkCorrection FlatDarkCorrection::FromFields(const SampleView& flat,
                                                  const std::optional<SampleView>& dark, int width,
                                                  int height, bool strict) {
  int flatRows = 0, darkRows = 0;
  std::vector<double> flatMean = MeanField(flat, "flat", width, height, flatRows);
  std::vector<double> darkMean;
  if (dark) darkMean = MeanField(*dark, "dark", width, height, darkRows);
  MatchRows(flatMean, flatRows, darkMean, darkRows, width);
  return FlatDarkCorrection(std::move(flatMean), std::move(darkMean), width, flatRows, strict);
}

FlatDarkCorrection::FlatDarkCorrection(std::vector<double> flat, std::vector<double> dark, int width,
                                       int fieldRows, bool strict)
    : width_(width), fieldRows_(fieldRows), dark_(std::move(dark)) {
  const std::size_t samples = static_cast<std::size_t>(width) * fieldRows;
  if (flat.size() != samples || (!dark_.empty() && dark_.size() != samples))
    throw Error("internal: flat or dark field of the wrong size");
  if (dark_.empty()) dark_.assign(samples, 0.0);
  gain_.resize(samples);
  fills_.resize(static_cast<std::size_t>(fieldRows));
  for (int r = 0; r < fieldRows; ++r) {
    std::vector<int> dead;
    std::size_t notANumber = 0;
    for (int c = 0; c < width; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * width + c;
      gain_[i] = flat[i] - dark_[i];
      if (!(std::isfinite(gain_[i]) && gain_[i] > 0.0)) {
        dead.push_back(c);
        if (std::isnan(gain_[i])) ++notANumber;
        if (deadCount_++ == 0) {
          firstDeadColumn_ = c;
          firstDeadRow_ = r;
        }
      }
    }
    notANumberCount_ += notANumber;
    if (dead.empty()) continue;
    if (strict) continue;
    if (static_cast<int>(dead.size()) == width) {
      std::string why;
      if (notANumber > 0)
        why = Pixels(notANumber) + (notANumber == 1 ? " is" : " are") +
              " not a number (NaN) in the flat or dark field";
      if (dead.size() > notANumber)
        why += std::string(why.empty() ? "" : ", ") + Pixels(dead.size() - notANumber) +
               " not above the dark field";
      throw Error("flat field: row " + std::to_string(r) +
                  " has no usable pixel, nothing to fill it from: " + why);
    }
    std::vector<bool> isDead(static_cast<std::size_t>(width), false);
    for (int c : dead) isDead[static_cast<std::size_t>(c)] = true;
    for (int c : dead) {
      Fill f;
      f.column = c;
      for (int l = c - 1; l >= 0; --l)
        if (!isDead[static_cast<std::size_t>(l)]) {
          f.left = l;
          break;
        }
      for (int rr = c + 1; rr < width; ++rr)
        if (!isDead[static_cast<std::size_t>(rr)]) {
          f.right = rr;
          break;
        }
      if (f.left < 0) {
        f.left = f.right;
        f.leftWeight = 1.0f;
      } else if (f.right < 0) {
        f.right = f.left;
        f.leftWeight = 1.0f;
      } else {
        f.leftWeight = static_cast<float>(f.right - c) / static_cast<float>(f.right - f.left);
      }
      fills_[static_cast<std::size_t>(r)].push_back(f);
    }
  }
  if (strict && deadCount_ > 0) throw Error(DeadPixelReport() + " (--strict)");
  std::vector<double> live;
  live.reserve(samples);
  for (double g : gain_)
    if (std::isfinite(g) && g > 0.0) live.push_back(g);
  medianGain_ = BrightSampleCheck::Median(live.data(), live.size());
}

std::string FlatDarkCorrection::DeadPixelReport() const {
  if (deadCount_ == 0) return "no dead pixels";
  std::string why;
  if (notANumberCount_ > 0)
    why = std::to_string(notANumberCount_) + " not a number (NaN) in the flat or dark field";
  if (deadCount_ > notANumberCount_) {
    why += notANumberCount_ > 0
               ? ", " + std::to_string(deadCount_ - notANumberCount_) + " flat field not above the dark field"
               : std::string("flat field not above the dark field");
  }
  return std::to_string(deadCount_) + (deadCount_ == 1 ? " dead pixel" : " dead pixels") + " (" + why +
         "), first at column " + std::to_string(firstDeadColumn_) + ", row " + std::to_string(firstDeadRow_);
}

void FlatDarkCorrection::ToLineIntegrals(const unsigned char* counts, ElementType type, RowRange rows,
                                         float* out) const {
  const std::size_t esize = Info(type).size;
  std::vector<double> row(static_cast<std::size_t>(width_));
  for (int r = rows.begin; r < rows.end; ++r) {
    const int fieldRow = fieldRows_ == 1 ? 0 : r;
    const std::size_t local = static_cast<std::size_t>(r - rows.begin) * width_;
    ToDouble(counts + local * esize, type, width_, row.data());
    const double* dark = &dark_[static_cast<std::size_t>(fieldRow) * width_];
    const double* gain = &gain_[static_cast<std::size_t>(fieldRow) * width_];
    float* p = out + local;
    for (int c = 0; c < width_; ++c) {
      const double floor = 1e-6 * gain[c];
      const double signal = row[c] - dark[c];
      const double s = std::isnan(signal) || signal < floor ? floor : signal;
      p[c] = static_cast<float>(std::log(gain[c] / s));
    }
    for (const Fill& f : fills_[static_cast<std::size_t>(fieldRow)]) {
      p[f.column] = f.leftWeight * p[f.left] + (1.0f - f.leftWeight) * p[f.right];
    }
  }
}

}  // namespace tomorecon
