#include "RtkGeometryFile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "AtomicOutputFile.h"
#include "Error.h"
#include "GeometryFileText.h"

namespace tomorecon {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A geometry file is a few hundred bytes per projection.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// RTK writes 15 significant digits; its angles differ from an even series by
// about 1e-13 degrees.  1e-6 degrees is 9 nm at a metre from the axis.
constexpr double kAngleTolerance = 1e-6;
// RTK's own reader accepts a Matrix within 0.001 of the one its parameters give.
constexpr double kMatrixTolerance = 1e-3;

const char* const kRoot = "RTKThreeDCircularGeometry";
// The elements that set a value for the projections that follow.
const char* const kValues[] = {"SourceToIsocenterDistance",
                               "SourceToDetectorDistance",
                               "GantryAngle",
                               "InPlaneAngle",
                               "OutOfPlaneAngle",
                               "SourceOffsetX",
                               "SourceOffsetY",
                               "ProjectionOffsetX",
                               "ProjectionOffsetY",
                               "RadiusCylindricalDetector"};
// Collimation limits only restrict where rays were measured.
const char* const kIgnored[] = {"CollimationUInf", "CollimationUSup", "CollimationVInf", "CollimationVSup"};

bool Known(const std::string& name, const char* const* list, std::size_t n) {
  return std::find_if(list, list + n, [&](const char* s) { return name == s; }) != list + n;
}

std::string Where(int projection) {
  return projection < 0 ? std::string("before the first projection")
                        : "at projection " + std::to_string(projection);
}

// Text of a document shown in a message: its first 40 characters, trimmed.
std::string Excerpt(const char* text) {
  std::string t = text ? text : "";
  const auto first = t.find_first_not_of(" \t\r\n"), last = t.find_last_not_of(" \t\r\n");
  t = first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
  return t.size() > 40 ? t.substr(0, 40) + "..." : t;
}

bool Blank(const char* text) { return Excerpt(text).empty(); }

// A value element holds its number as its only content: GetText() alone
// would read "1" of "1<b/>2" and ignore the rest.
void RequireOnlyText(const tinyxml2::XMLElement* e, const std::string& name, const std::string& where) {
  int texts = 0;
  for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
    std::string what;
    if (const tinyxml2::XMLElement* child = n->ToElement())
      what = std::string("an element ") + child->Name();
    else if (n->ToComment())
      what = "a comment";
    else if (n->ToText() && ++texts == 1)
      continue;
    else
      what = "text in more than one piece";
    throw Error(name + ": " + e->Name() + " " + where + " holds " + what +
                "; a value element holds one number and nothing else");
  }
}

// The root and each Projection hold elements; text beside them is no part of any value.
void RequireOnlyElements(const tinyxml2::XMLElement* e, const std::string& name) {
  for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
    const tinyxml2::XMLText* text = n->ToText();
    if (text && !Blank(text->Value()))
      throw Error(name + ": text '" + Excerpt(text->Value()) + "' between the elements of " + e->Name());
  }
}

std::vector<double> Numbers(const tinyxml2::XMLElement* e, const std::string& name, int projection) {
  RequireOnlyText(e, name, Where(projection));
  const char* text = e->GetText();
  std::vector<double> values;
  const char* p = text ? text : "";
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '\0') break;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) {
      throw Error(name + ": " + e->Name() + " " + Where(projection) + " holds '" +
                  std::string(p).substr(0, 40) + "', not a number");
    }
    values.push_back(v);
    p = end;
  }
  return values;
}

double Number(const tinyxml2::XMLElement* e, const std::string& name, int projection) {
  const std::vector<double> v = Numbers(e, name, projection);
  if (v.size() != 1) throw Error(name + ": " + e->Name() + " " + Where(projection) + " must hold one number");
  return v[0];
}

bool Close(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

std::string Text(double v) {
  std::ostringstream s;
  s.precision(15);
  s << v;
  return s.str();
}

// The angle from `a` to `b`, in (-180, 180].
double Turn(double a, double b) {
  double d = std::fmod(b - a, 360.0);
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

}  // namespace

std::array<double, 12> RtkGeometryFile::Matrix(double sid, double sdd, double gantryAngle, double offsetX,
                                               double offsetY) {
  const double t = gantryAngle * kPi / 180.0, c = std::cos(t), s = std::sin(t);
  // Detector shift x magnification x rotation about RTK's Y axis.
  return {-sdd * c - offsetX * s,
          0.0,
          sdd * s - offsetX * c,
          offsetX * sid,
          -offsetY * s,
          -sdd,
          -offsetY * c,
          offsetY * sid,
          s,
          0.0,
          c,
          -sid};
}

std::array<double, 12> RtkGeometryFile::Matrix(double sid, double sdd, double gantryAngle, double px,
                                               double py, double outOfPlaneAngle, double inPlaneAngle,
                                               double sx, double sy) {
  const double g = -gantryAngle * kPi / 180.0, o = -outOfPlaneAngle * kPi / 180.0,
               i = -inPlaneAngle * kPi / 180.0;
  // Rz(i) Rx(o) Ry(g), as ITK's Euler transform composes them.
  const double ry[9] = {std::cos(g), 0, std::sin(g), 0, 1, 0, -std::sin(g), 0, std::cos(g)};
  const double rx[9] = {1, 0, 0, 0, std::cos(o), -std::sin(o), 0, std::sin(o), std::cos(o)};
  const double rz[9] = {std::cos(i), -std::sin(i), 0, std::sin(i), std::cos(i), 0, 0, 0, 1};
  auto times = [](const double* a, const double* b, double* m) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
  };
  double xy[9], rot[9];
  times(rx, ry, xy);
  times(rz, xy, rot);
  // Projection shift x magnification (-sdd, -sid) x source shift (-sx, -sy, 0) x rotation.
  std::array<double, 12> m{};
  for (int c = 0; c < 3; ++c) {
    const double r0 = rot[c], r1 = rot[3 + c], r2 = rot[6 + c];
    m[c] = -sdd * r0 + (sx - px) * r2;
    m[4 + c] = -sdd * r1 + (sy - py) * r2;
    m[8 + c] = r2;
  }
  m[3] = sdd * sx + (sx - px) * -sid;
  m[7] = sdd * sy + (sy - py) * -sid;
  m[11] = -sid;
  return m;
}

RtkCircularOrbit RtkGeometryFile::Parse(const std::string& text, const std::string& name) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    throw Error(name + ": not valid XML (" + std::string(doc.ErrorStr() ? doc.ErrorStr() : "parse error") +
                ")");
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), kRoot) != 0) {
    throw Error(name + ": not an RTK geometry file: the root element is " +
                (root ? std::string(root->Name()) : std::string("missing")) + ", not " + kRoot);
  }
  // (Text after the root the parser refuses itself.)
  if (const tinyxml2::XMLElement* second = root->NextSiblingElement())
    throw Error(name + ": a second root element " + second->Name() +
                " after the first; a geometry file holds one");
  // RTK writes version="3" (older files "2", the oldest none).
  const char* version = root->Attribute("version");
  if (version && std::strcmp(version, "3") != 0 && std::strcmp(version, "2") != 0) {
    throw Error(name + ": version=\"" + Excerpt(version) +
                "\" is not a version of RTK's geometry files (\"3\", or \"2\" in older files)");
  }
  RequireOnlyElements(root, name);

  // As in RTK's own reader, a value holds for every later projection until it is set again.
  std::map<std::string, double> value;
  for (const char* v : kValues) value[v] = 0.0;
  RtkCircularOrbit orbit;
  std::map<std::string, double> first;
  std::vector<std::map<std::string, double>> values;
  int projection = -1;
  auto take = [&](const tinyxml2::XMLElement* e, int where) {
    std::string element = e->Name();
    if (element == "Angle") element = "GantryAngle";  // the name of older files
    if (Known(element, kIgnored, std::size(kIgnored))) return;
    if (!Known(element, kValues, std::size(kValues))) {
      throw Error(name + ": unknown element " + element + " " + Where(where) +
                  "; a geometry element not understood could change every ray");
    }
    value[element] = Number(e, name, where);
  };
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), "Projection") != 0) {
      if (std::strcmp(e->Name(), "Matrix") == 0) throw Error(name + ": a Matrix outside a Projection");
      take(e, projection < 0 ? -1 : projection);
      continue;
    }
    ++projection;
    RequireOnlyElements(e, name);
    const tinyxml2::XMLElement* matrix = nullptr;
    for (const tinyxml2::XMLElement* p = e->FirstChildElement(); p; p = p->NextSiblingElement()) {
      if (std::strcmp(p->Name(), "Matrix") == 0)
        matrix = p;
      else
        take(p, projection);
    }
    if (value["RadiusCylindricalDetector"] != 0.0) {
      throw Error(name + ": RadiusCylindricalDetector is " + Text(value["RadiusCylindricalDetector"]) +
                  " at projection " + std::to_string(projection) +
                  ": the detector is cylindrical; the filters need a flat one");
    }
    if (projection == 0) first = value;
    if (matrix) {
      const std::vector<double> m = Numbers(matrix, name, projection);
      if (m.size() != 12)
        throw Error(name + ": the Matrix at projection " + std::to_string(projection) +
                    " must hold 12 numbers");
      const auto expected =
          Matrix(value["SourceToIsocenterDistance"], value["SourceToDetectorDistance"], value["GantryAngle"],
                 value["ProjectionOffsetX"], value["ProjectionOffsetY"], value["OutOfPlaneAngle"],
                 value["InPlaneAngle"], value["SourceOffsetX"], value["SourceOffsetY"]);
      for (std::size_t i = 0; i < 12; ++i) {
        if (std::abs(m[i] - expected[i]) > kMatrixTolerance) {
          throw Error(name + ": the Matrix at projection " + std::to_string(projection) +
                      " does not match its angles, distances and offsets (entry " + std::to_string(i / 4) +
                      "," + std::to_string(i % 4) + " is " + Text(m[i]) + ", they give " + Text(expected[i]) +
                      ")");
        }
      }
    }
    values.push_back(value);
    orbit.gantryAngles.push_back(value["GantryAngle"]);
  }
  if (orbit.gantryAngles.size() < 2)
    throw Error(name + ": the geometry describes fewer than two projections");
  orbit.sourceToIsocenter = first["SourceToIsocenterDistance"];
  orbit.sourceToDetector = first["SourceToDetectorDistance"];
  orbit.projectionOffsetX = first["ProjectionOffsetX"];
  orbit.projectionOffsetY = first["ProjectionOffsetY"];

  // RTK keeps angles within [0, 360): unwrap them step by step, then ask for one even step.
  std::vector<double>& angles = orbit.gantryAngles;
  for (std::size_t k = 1; k < angles.size(); ++k) angles[k] = angles[k - 1] + Turn(angles[k - 1], angles[k]);
  orbit.firstAngle = angles.front();
  orbit.angleStep = (angles.back() - angles.front()) / static_cast<double>(angles.size() - 1);
  if (orbit.angleStep == 0.0) throw Error(name + ": GantryAngle does not change between projections");
  // A circle when every value but the angle stays, the offsets and tilts are
  // zero and the angles are evenly spaced; any other orbit keeps every value.
  bool circle = true;
  for (std::size_t k = 0; k < values.size() && circle; ++k) {
    for (const char* element :
         {"SourceToIsocenterDistance", "SourceToDetectorDistance", "ProjectionOffsetX", "ProjectionOffsetY"})
      circle = circle && Close(values[k][element], first[element]);
    for (const char* element : {"OutOfPlaneAngle", "InPlaneAngle", "SourceOffsetX", "SourceOffsetY"})
      circle = circle && values[k][element] == 0.0;
    const double expected = orbit.firstAngle + orbit.angleStep * static_cast<double>(k);
    circle = circle && std::abs(angles[k] - expected) <= kAngleTolerance;
  }
  if (!circle) {
    ProjectionList& lists = orbit.perProjection;
    for (std::size_t k = 0; k < values.size(); ++k) {
      std::map<std::string, double>& v = values[k];
      lists.angles.push_back(angles[k] + 90.0);
      lists.sourceToCenter.push_back(v["SourceToIsocenterDistance"]);
      lists.sourceToDetector.push_back(v["SourceToDetectorDistance"]);
      lists.sourceOffsetX.push_back(v["SourceOffsetX"]);
      lists.sourceOffsetY.push_back(v["SourceOffsetY"]);
      lists.detectorOffsetX.push_back(v["ProjectionOffsetX"]);
      lists.detectorOffsetY.push_back(v["ProjectionOffsetY"]);
      lists.outOfPlaneAngle.push_back(v["OutOfPlaneAngle"]);
      lists.inPlaneAngle.push_back(v["InPlaneAngle"]);
    }
  }
  return orbit;
}

RtkCircularOrbit RtkGeometryFile::Load(const std::string& path) {
  return Parse(GeometryFileText::Read(path, kMaxFileBytes, "a geometry file"), path);
}

ScanGeometry RtkGeometryFile::ToScanGeometry(const RtkCircularOrbit& orbit, int nu, int nv,
                                             const DetectorPlacement& header) {
  ScanGeometry g;
  g.beam = Beam::Cone;
  g.sourceToCenter = orbit.sourceToIsocenter;
  g.sourceToDetector = orbit.sourceToDetector;
  const double du = header.pitch[0], dv = header.pitch[1];
  g.detectorWidth = nu * du;
  g.detectorHeight = nv * dv;
  // RTK's pixel i is column NU - 1 - i here: the central ray lies
  // (origin + (NU - 1)/2 du + shift)/du columns off the centre.
  g.columnOffset = (header.origin[0] + 0.5 * (nu - 1) * du + orbit.projectionOffsetX) / du;
  g.rowOffset = (header.origin[1] + 0.5 * (nv - 1) * dv + orbit.projectionOffsetY) / dv;
  const double projections = static_cast<double>(orbit.gantryAngles.size());
  g.startAngle = orbit.firstAngle + 90.0;
  g.endAngle = g.startAngle + projections * orbit.angleStep;
  if (!orbit.Circle()) {
    // The detector offsets of every projection come with the lists.
    g.perProjection = orbit.perProjection;
    g.columnOffset = (header.origin[0] + 0.5 * (nu - 1) * du) / du;
    g.rowOffset = (header.origin[1] + 0.5 * (nv - 1) * dv) / dv;
  }
  return g;
}

DetectorPlacement RtkGeometryFile::CentredPlacement(const ScanGeometry& g, int nu, int nv) {
  DetectorPlacement p;
  p.given = true;
  p.pitch = {g.detectorWidth / nu, g.detectorHeight / nv};
  p.origin = {-0.5 * (nu - 1) * p.pitch[0], -0.5 * (nv - 1) * p.pitch[1]};
  return p;
}

RtkCircularOrbit RtkGeometryFile::FromScanGeometry(const ScanGeometry& g, int nu, int nv, int projections,
                                                   const DetectorPlacement& header) {
  RtkCircularOrbit orbit;
  orbit.sourceToIsocenter = g.sourceToCenter;
  orbit.sourceToDetector = g.sourceToDetector;
  // The shift of the central ray that the header's origin does not already give (ToScanGeometry backwards).
  const double du = g.detectorWidth / nu, dv = g.detectorHeight / nv;
  orbit.projectionOffsetX = g.columnOffset * du - (header.origin[0] + 0.5 * (nu - 1) * du);
  orbit.projectionOffsetY = g.rowOffset * dv - (header.origin[1] + 0.5 * (nv - 1) * dv);
  orbit.firstAngle = g.startAngle - 90.0;
  orbit.angleStep = (g.endAngle - g.startAngle) / projections;
  const ProjectionList& lists = g.perProjection;
  if (!lists.matrices.empty())
    throw Error("--write-rtk-geometry: a scan given by projection matrices has no RTK parameters to write");
  if (lists.angles.empty()) {
    for (int p = 0; p < projections; ++p)
      orbit.gantryAngles.push_back(orbit.firstAngle + p * orbit.angleStep);
    return orbit;
  }
  // Every projection's values; the header's origin takes up what the
  // geometry's central ray shift gives.
  const std::size_t n = lists.angles.size();
  auto full = [n](const std::vector<double>& list, double otherwise) {
    return list.empty() ? std::vector<double>(n, otherwise) : list;
  };
  ProjectionList& out = orbit.perProjection;
  out.angles = lists.angles;
  out.sourceToCenter = full(lists.sourceToCenter, g.sourceToCenter);
  out.sourceToDetector = full(lists.sourceToDetector, g.sourceToDetector);
  out.sourceOffsetX = full(lists.sourceOffsetX, 0.0);
  out.sourceOffsetY = full(lists.sourceOffsetY, 0.0);
  out.detectorOffsetX = full(lists.detectorOffsetX, 0.0);
  out.detectorOffsetY = full(lists.detectorOffsetY, 0.0);
  for (double& x : out.detectorOffsetX) x += orbit.projectionOffsetX;
  for (double& y : out.detectorOffsetY) y += orbit.projectionOffsetY;
  out.outOfPlaneAngle = full(lists.outOfPlaneAngle, 0.0);
  out.inPlaneAngle = full(lists.inPlaneAngle, 0.0);
  for (double a : lists.angles) orbit.gantryAngles.push_back(a - 90.0);
  orbit.firstAngle = orbit.gantryAngles.front();
  orbit.sourceToIsocenter = out.sourceToCenter.front();
  orbit.sourceToDetector = out.sourceToDetector.front();
  orbit.projectionOffsetX = out.detectorOffsetX.front();
  orbit.projectionOffsetY = out.detectorOffsetY.front();
  return orbit;
}

std::string RtkGeometryFile::ToXml(const RtkCircularOrbit& orbit) {
  std::ostringstream x;
  x.precision(17);
  x << "<?xml version=\"1.0\"?>\n<!DOCTYPE RTKGEOMETRY>\n<" << kRoot << " version=\"3\">\n";
  x << "  <SourceToIsocenterDistance>" << orbit.sourceToIsocenter << "</SourceToIsocenterDistance>\n";
  x << "  <SourceToDetectorDistance>" << orbit.sourceToDetector << "</SourceToDetectorDistance>\n";
  if (orbit.projectionOffsetX != 0.0)
    x << "  <ProjectionOffsetX>" << orbit.projectionOffsetX << "</ProjectionOffsetX>\n";
  if (orbit.projectionOffsetY != 0.0)
    x << "  <ProjectionOffsetY>" << orbit.projectionOffsetY << "</ProjectionOffsetY>\n";
  if (!orbit.Circle()) {
    // Every projection with all its values.
    const ProjectionList& l = orbit.perProjection;
    for (std::size_t k = 0; k < l.angles.size(); ++k) {
      const double gantry = l.angles[k] - 90.0;
      const auto m = Matrix(l.sourceToCenter[k], l.sourceToDetector[k], gantry, l.detectorOffsetX[k],
                            l.detectorOffsetY[k], l.outOfPlaneAngle[k], l.inPlaneAngle[k], l.sourceOffsetX[k],
                            l.sourceOffsetY[k]);
      x << "  <Projection>\n    <SourceToIsocenterDistance>" << l.sourceToCenter[k]
        << "</SourceToIsocenterDistance>\n    <SourceToDetectorDistance>" << l.sourceToDetector[k]
        << "</SourceToDetectorDistance>\n    <GantryAngle>" << gantry
        << "</GantryAngle>\n    <OutOfPlaneAngle>" << l.outOfPlaneAngle[k]
        << "</OutOfPlaneAngle>\n    <InPlaneAngle>" << l.inPlaneAngle[k]
        << "</InPlaneAngle>\n    <SourceOffsetX>" << l.sourceOffsetX[k]
        << "</SourceOffsetX>\n    <SourceOffsetY>" << l.sourceOffsetY[k]
        << "</SourceOffsetY>\n    <ProjectionOffsetX>" << l.detectorOffsetX[k]
        << "</ProjectionOffsetX>\n    <ProjectionOffsetY>" << l.detectorOffsetY[k]
        << "</ProjectionOffsetY>\n    <Matrix>\n";
      for (int r = 0; r < 3; ++r) {
        x << "     ";
        for (int c = 0; c < 4; ++c) x << " " << m[r * 4 + c];
        x << "\n";
      }
      x << "    </Matrix>\n  </Projection>\n";
    }
    x << "</" << kRoot << ">\n";
    return x.str();
  }
  for (double angle : orbit.gantryAngles) {
    const auto m = Matrix(orbit.sourceToIsocenter, orbit.sourceToDetector, angle, orbit.projectionOffsetX,
                          orbit.projectionOffsetY);
    x << "  <Projection>\n    <GantryAngle>" << angle << "</GantryAngle>\n    <Matrix>\n";
    for (int r = 0; r < 3; ++r) {
      x << "     ";
      for (int c = 0; c < 4; ++c) x << " " << m[r * 4 + c];
      x << "\n";
    }
    x << "    </Matrix>\n  </Projection>\n";
  }
  x << "</" << kRoot << ">\n";
  return x.str();
}

std::string RtkGeometryFile::Describe(const RtkCircularOrbit& orbit) {
  std::ostringstream out;
  const std::size_t n = orbit.gantryAngles.size();
  const double range = orbit.angleStep * static_cast<double>(n);
  out << "format: RTK geometry (" << kRoot << ")\nprojections: " << n
      << "\nsource to isocentre: " << orbit.sourceToIsocenter
      << "\nsource to detector: " << orbit.sourceToDetector
      << "\ndetector offset: " << orbit.projectionOffsetX << ", " << orbit.projectionOffsetY
      << " (ProjectionOffsetX, ProjectionOffsetY)\ngantry angles: from " << orbit.firstAngle
      << " in steps of " << orbit.angleStep << " degrees, " << std::abs(range) << " degrees in all\n"
      << "here: start angle " << orbit.firstAngle + 90.0 << ", end angle " << orbit.firstAngle + 90.0 + range
      << " (RTK's + 90); x, y, z = RTK's X, Z, Y (Y is the rotation axis); projections turned by 180 "
         "degrees\n";
  if (!orbit.Circle()) {
    const ProjectionList& l = orbit.perProjection;
    out << "not a circle: every projection its own geometry\n";
    std::vector<double> sorted = l.angles;
    std::sort(sorted.begin(), sorted.end());
    double smallest = INFINITY, largest = 0.0;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
      smallest = std::min(smallest, sorted[k] - sorted[k - 1]);
      largest = std::max(largest, sorted[k] - sorted[k - 1]);
    }
    out << "angle steps: " << smallest << " to " << largest << " degrees\n";
    const std::pair<const char*, const std::vector<double>*> ranges[] = {
        {"SourceToIsocenterDistance", &l.sourceToCenter},
        {"SourceToDetectorDistance", &l.sourceToDetector},
        {"SourceOffsetX", &l.sourceOffsetX},
        {"SourceOffsetY", &l.sourceOffsetY},
        {"ProjectionOffsetX", &l.detectorOffsetX},
        {"ProjectionOffsetY", &l.detectorOffsetY},
        {"OutOfPlaneAngle", &l.outOfPlaneAngle},
        {"InPlaneAngle", &l.inPlaneAngle}};
    for (const auto& [element, list] : ranges) {
      if (list->empty()) continue;
      const auto [lo, hi] = std::minmax_element(list->begin(), list->end());
      out << element << ": " << *lo << " to " << *hi << "\n";
    }
  }
  return out.str();
}

void RtkGeometryFile::Save(const RtkCircularOrbit& orbit, AtomicOutputFile& file) {
  const std::string text = ToXml(orbit);
  file.Write(text.data(), text.size());
}

namespace {

template <std::size_t Size>
void TurnFrame(unsigned char* frame, std::size_t samples) {
  unsigned char tmp[Size];
  for (std::size_t i = 0, j = samples - 1; i < j; ++i, --j) {
    std::memcpy(tmp, frame + i * Size, Size);
    std::memcpy(frame + i * Size, frame + j * Size, Size);
    std::memcpy(frame + j * Size, tmp, Size);
  }
}

}  // namespace

void RtkGeometryFile::TurnFrames(SampleStack& stack) {
  const std::size_t samples = stack.SliceCount();
  const std::size_t esize = Info(stack.Type()).size;
  // Both axes reversed is the frame's samples in reverse order.
  for (int k = 0; k < stack.Nz(); ++k) {
    unsigned char* frame = stack.Bytes() + static_cast<std::size_t>(k) * samples * esize;
    switch (esize) {
      case 1:
        TurnFrame<1>(frame, samples);
        break;
      case 2:
        TurnFrame<2>(frame, samples);
        break;
      case 4:
        TurnFrame<4>(frame, samples);
        break;
      default:
        TurnFrame<8>(frame, samples);
        break;
    }
  }
}

void RtkGeometryFile::ToRtkProjections(SampleStack& projections, const DetectorPlacement& placement) {
  TurnFrames(projections);
  projections.spacing = {placement.pitch[0], placement.pitch[1], 1.0};
  projections.origin = {placement.origin[0], placement.origin[1], 0.0};
}

}  // namespace tomorecon
