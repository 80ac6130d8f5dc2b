#include "CommandOptions.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Error.h"

namespace tomorecon {

std::vector<double> ParseNumberList(const std::string& text, const std::string& option, std::size_t minCount,
                                    std::size_t maxCount) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::size_t used = 0;
    double v = 0;
    try {
      v = std::stod(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (item.empty() || used != item.size())
      throw Error(option + ": '" + text + "' is not a comma-separated list of numbers");
    values.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() < minCount || values.size() > maxCount) {
    throw Error(option + " takes " +
                (minCount == maxCount ? std::to_string(minCount)
                                      : std::to_string(minCount) + " to " + std::to_string(maxCount)) +
                " values, not " + std::to_string(values.size()));
  }
  return values;
}

void GeometryOptions::Add(CLI::App& c, bool cone, bool both) {
  fileOption_ =
      c.add_option("--geometry", file_, "JSON geometry file (see README); single flags override it");
  r_ = c.add_option("--source-to-center", sourceToCenter_,
                    "R: source to rotation axis, in the data's length unit");
  d_ = c.add_option("--source-to-detector", sourceToDetector_, "D: source to detector along the central ray");
  w_ = c.add_option("--detector-width", detectorWidth_,
                    cone ? "width of all detector columns" : "width of all channels");
  start_ = c.add_option("--start-angle", startAngle_, "angle of projection 0, degrees (default 0)");
  end_ = c.add_option("--end-angle", endAngle_,
                      "end of the angular range, degrees (default 360; never reached)");
  if (cone || both) {
    h_ = c.add_option("--detector-height", detectorHeight_, "height of all detector rows");
    col_ = c.add_option("--column-offset", columnOffset_,
                        "central ray at NU/2 + this many columns from column 0's edge");
    row_ = c.add_option("--row-offset", rowOffset_, "central ray at NV/2 + this many rows from row 0's edge");
  }
  if (!cone || both) {
    chan_ = c.add_option("--channel-offset", channelOffset_,
                         "whole channels: data channel j + offset is used as channel j");
  }
}

bool GeometryOptions::Given() const {
  for (CLI::Option* o : {fileOption_, r_, d_, w_, h_, start_, end_, col_, row_, chan_})
    if (o && o->count() > 0) return true;
  return false;
}

DetectorGiven GeometryOptions::Detector() const {
  DetectorGiven given;
  auto flag = [](CLI::Option* o) { return o && o->count() > 0; };
  nlohmann::json keys = nlohmann::json::object();
  if (flag(fileOption_)) {
    // Resolve() has read and checked the same text.
    keys = nlohmann::json::parse(FileText(), nullptr, false);
    if (!keys.is_object()) keys = nlohmann::json::object();
  }
  given.width = flag(w_) || keys.contains("detector_width");
  given.height = flag(h_) || keys.contains("detector_height");
  given.columnOffset = flag(col_) || keys.contains("column_offset");
  given.rowOffset = flag(row_) || keys.contains("row_offset");
  given.channelOffset = flag(chan_) || keys.contains("channel_offset");
  return given;
}

ScanGeometry GeometryOptions::Require(Beam beam) const {
  if (!Given()) {
    throw Error(
        std::string("no scan geometry given: use --geometry FILE.json (as phantom writes it) or the flags "
                    "--source-to-center, --source-to-detector, --detector-width") +
        (beam == Beam::Cone ? ", --detector-height" : "") + " (see --help)");
  }
  return Resolve(beam);
}

std::optional<Beam> GeometryOptions::FileBeam() const {
  if (!fileOption_ || fileOption_->count() == 0) return std::nullopt;
  return ScanGeometry::FromJson(FileText(), file_).beam;
}

const std::string& GeometryOptions::FileText() const {
  if (!fileText_) fileText_ = ScanGeometry::LoadText(file_);
  return *fileText_;
}

ScanGeometry GeometryOptions::Resolve(Beam beam) const {
  ScanGeometry g;
  if (fileOption_ && fileOption_->count() > 0) {
    g = ScanGeometry::FromJson(FileText(), file_);
    if (g.beam != beam)
      throw Error(file_ + ": the geometry is for a " + BeamName(g.beam) + "-beam scan, not " +
                  BeamName(beam) + " beam");
  }
  g.beam = beam;
  auto take = [](CLI::Option* o, double value, double& field) {
    if (o && o->count() > 0) field = value;
  };
  take(r_, sourceToCenter_, g.sourceToCenter);
  take(d_, sourceToDetector_, g.sourceToDetector);
  take(w_, detectorWidth_, g.detectorWidth);
  take(h_, detectorHeight_, g.detectorHeight);
  take(start_, startAngle_, g.startAngle);
  take(end_, endAngle_, g.endAngle);
  take(col_, columnOffset_, g.columnOffset);
  take(row_, rowOffset_, g.rowOffset);
  if (chan_ && chan_->count() > 0) g.channelOffset = channelOffset_;
  return g;
}

void GridOptions::Add(CLI::App& c, bool cone, bool both) {
  c.add_option("--size", size_,
               both   ? "output W,H (fan, default N,N) or W,H,Z (cone, default NU,NU,NV) in voxels"
               : cone ? "output W,H,Z in voxels (default NU,NU,NV)"
                      : "output W,H in pixels (default N,N)");
  const std::string square =
      "the square around the circle the detector sees whole from every angle, or with offset-detector "
      "weights "
      "the circle its farther edge reaches";
  const std::string zRange = "the detector's height scaled to the axis";
  const std::string slicesInZ = "z0,z1 place the fan-beam slices (default: all at z = 0)";
  c.add_option(
      "--fov", fov_,
      both ? "field of view x0,x1,y0,y1[,z0,z1] (default: " + square + "; in z " + zRange + "); " + slicesInZ
      : cone ? "field of view x0,x1,y0,y1,z0,z1 (default: " + square + "; in z " + zRange + ")"
             : "field of view x0,x1,y0,y1[,z0,z1] (default: " + square + "); " + slicesInZ);
}

void GridOptions::Resolve(ReconstructionSetup& s) const {
  const bool cone = s.beam() == Beam::Cone;
  s.SetDefaultGrid();
  if (!size_.empty()) {
    const std::vector<double> size = ParseNumberList(size_, "--size", 2, 3);
    if (size.size() != (cone ? 3u : 2u))
      throw Error(cone ? "--size of a cone-beam volume takes W,H,Z" : "--size of fan-beam slices takes W,H");
    for (double v : size)
      if (!(v >= 1 && v <= 1000000) || v != std::floor(v))
        throw Error("--size values must be whole numbers between 1 and 1000000");
    s.width = static_cast<int>(size[0]);
    s.height = static_cast<int>(size[1]);
    if (cone) s.slices = static_cast<int>(size[2]);
  }
  if (!fov_.empty()) {
    const std::vector<double> fov = ParseNumberList(fov_, "--fov", 4, 6);
    if (fov.size() != 4 && fov.size() != 6)
      throw Error("--fov takes 4 values (x0,x1,y0,y1) or 6 (with z0,z1)");
    if (cone && fov.size() != 6) throw Error("--fov of a cone-beam volume takes 6 values: x0,x1,y0,y1,z0,z1");
    for (std::size_t i = 0; i < fov.size(); ++i) s.fov[i] = fov[i];
  }
}

void ResolveScan(ReconstructionSetup& s, Beam beam, const GeometryOptions& geometry,
                 const ScanOptionFlags& scanOptions, const GridOptions& grid,
                 const std::array<long long, 3>& size, const ProjectionFolder* files,
                 const std::string& input) {
  s.geometry = geometry.Require(beam);
  scanOptions.Apply(s.geometry.options);
  try {
    s.SetDataSize(size);
  } catch (const Error& e) {
    throw Error(input + ": " + e.what());
  }
  if (files) {
    const ReconstructionSetup given = s;
    try {
      DetectorHeader::Apply(files->Placement(), geometry.Detector(), s, files->FilePath(0));
    } catch (const Error&) {
      // A geometry that is wrong in itself is reported as such, not as a contradiction of the header.
      ReconstructionSetup own = given;
      grid.Resolve(own);
      own.Validate();
      throw;
    }
  }
  grid.Resolve(s);
}

void RawOptions::Add(CLI::App& c) {
  sizeOption_ = c.add_option("--raw-size", size_, "read the input as headerless raw samples of NX,NY[,NZ]");
  c.add_option("--raw-type", type_, "raw element type: " + ElementTypeNames() + " (or MET_ names)");
  c.add_option("--raw-byte-order", byteOrder_, "raw byte order: little or big")
      ->check(CLI::IsMember({"little", "big"}));
  c.add_option("--raw-header-bytes", headerBytes_, "bytes to skip at the start of a raw file");
}

std::optional<RawLayout> RawOptions::Resolve() const {
  if (!sizeOption_ || sizeOption_->count() == 0) return std::nullopt;
  RawLayout layout;
  const std::vector<double> size = ParseNumberList(size_, "--raw-size", 2, 3);
  for (double v : size)
    if (!(v >= 1 && v <= 2147483647.0) || v != std::floor(v))
      throw Error("--raw-size values must be whole numbers from 1 to 2147483647");
  layout.nx = static_cast<long long>(size[0]);
  layout.ny = static_cast<long long>(size[1]);
  layout.nz = size.size() == 3 ? static_cast<long long>(size[2]) : 1;
  const auto type = ParseElementType(type_);
  if (!type) throw Error("unsupported element type " + type_ + " (" + ElementTypeNames() + ")");
  layout.type = *type;
  layout.bigEndian = byteOrder_ == "big";
  if (headerBytes_ < 0) throw Error("--raw-header-bytes must not be negative");
  layout.headerBytes = static_cast<std::uint64_t>(headerBytes_);
  return layout;
}

}  // namespace tomorecon
