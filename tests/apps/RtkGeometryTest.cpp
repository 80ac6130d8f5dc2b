// RTK's geometry files: the samples RTK wrote are read, what the filters
// cannot reconstruct is refused naming the element, and the conversion into
// this program's frame is checked against RTK's own projection matrices.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "DetectorHeader.h"
#include "Error.h"
#include "RtkGeometryFile.h"
#include "RtkVolumeGrid.h"
#include "TestFolder.h"
#include "ToolRun.h"

using namespace tomorecon;

namespace {

// The build must define TOMO_RTK_SAMPLES as a string literal; paths are formed by appending "/"
// and a file name to it.
const std::string kSamples = TOMO_RTK_SAMPLES;

// Collects the numbers of all Matrix elements in document order into one flat list, so that
// projection p of a file with 3 x 4 matrices starts at 12 * p. The pattern takes any text up to
// the next tag, line breaks included; text without such an element gives an empty list.
std::vector<double> MatricesOf(const std::string& xml) {
  std::vector<double> values;
  const std::regex block("<Matrix>([^<]*)</Matrix>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), block); it != std::sregex_iterator(); ++it) {
    std::istringstream in((*it)[1].str());
    double v;
    while (in >> v) values.push_back(v);
  }
  return values;
}

TEST(RtkGeometryFile, ReadsTheSamplesRtkWrote) {
  const RtkCircularOrbit full = RtkGeometryFile::Load(kSamples + "/circular-full.xml");
  EXPECT_EQ(full.sourceToIsocenter, 1000);
  EXPECT_EQ(full.sourceToDetector, 1536);
  EXPECT_EQ(full.gantryAngles.size(), 8u);
  EXPECT_NEAR(full.angleStep, 45.0, 1e-12);

  const RtkCircularOrbit shortScan = RtkGeometryFile::Load(kSamples + "/short-scan-offset.xml");
  EXPECT_EQ(shortScan.gantryAngles.size(), 120u);
  EXPECT_NEAR(shortScan.firstAngle, 30.0, 1e-12);
  // The step times the number of projections is the whole arc: 220 degrees over 120 projections is
  // a step of about 1.83, and the last projection lies one step before the arc's end.
  EXPECT_NEAR(shortScan.angleStep * 120, 220.0, 1e-9);
  EXPECT_EQ(shortScan.projectionOffsetX, 12.5);
  EXPECT_EQ(shortScan.projectionOffsetY, -4);
}

// Every RTK matrix of a sample maps points to RTK pixels; this program's
// geometry, converted from the same file, must put them on the same pixel
// turned by 180 degrees.  Our side is projected here from the geometry
// conventions alone: at angle a, u = x cos a - y sin a, v = x sin a + y cos a,
// source at u = -R, column n at v = ((NU/2 + c) - (n + 0.5)) du, row r at
// z = ((NV/2 + r0) - (r + 0.5)) dv.
TEST(RtkGeometryFile, ConversionPutsEveryPointOnRtksPixel) {
  for (const char* sample : {"circular-full.xml", "circular-short-offset.xml"}) {
    const std::string path = kSamples + "/" + sample;
    const RtkCircularOrbit orbit = RtkGeometryFile::Load(path);
    const std::vector<double> m = MatricesOf(ReadText(path));
    ASSERT_EQ(m.size(), 12 * orbit.gantryAngles.size());
    // An uncentred detector header: 40 x 30 pixels of 3 x 5, pixel (0, 0) at (-50, -60).
    const int nu = 40, nv = 30;
    DetectorPlacement header;
    header.given = true;
    header.pitch = {3.0, 5.0};
    header.origin = {-50.0, -60.0};
    const ScanGeometry g = RtkGeometryFile::ToScanGeometry(orbit, nu, nv, header);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(-60.0, 60.0);
    for (std::size_t p = 0; p < orbit.gantryAngles.size(); ++p) {
      const double* mp = &m[12 * p];
      for (int trial = 0; trial < 5; ++trial) {
        const double X = within(random), Y = within(random), Z = within(random);
        const double w = mp[8] * X + mp[9] * Y + mp[10] * Z + mp[11];
        const double i =
            ((mp[0] * X + mp[1] * Y + mp[2] * Z + mp[3]) / w - header.origin[0]) / header.pitch[0];
        const double j =
            ((mp[4] * X + mp[5] * Y + mp[6] * Z + mp[7]) / w - header.origin[1]) / header.pitch[1];

        const double x = X, y = Z, z = Y;
        const double a =
            (g.startAngle + p * (g.endAngle - g.startAngle) / orbit.gantryAngles.size()) * M_PI / 180.0;
        const double u = x * std::cos(a) - y * std::sin(a), v = x * std::sin(a) + y * std::cos(a);
        const double scale = g.sourceToDetector / (u + g.sourceToCenter);
        const double du = g.detectorWidth / nu, dv = g.detectorHeight / nv;
        const double column = nu / 2.0 + g.columnOffset - 0.5 - v * scale / du;
        const double row = nv / 2.0 + g.rowOffset - 0.5 - z * scale / dv;
        EXPECT_NEAR(column, nu - 1 - i, 1e-6) << sample << " projection " << p;
        EXPECT_NEAR(row, nv - 1 - j, 1e-6) << sample << " projection " << p;
      }
    }
  }
}

TEST(RtkGeometryFile, WrittenGeometryReadsBackToTheSameScan) {
  ScanGeometry g;
  g.beam = Beam::Cone;
  g.sourceToCenter = 612.5;
  g.sourceToDetector = 1187.25;
  g.detectorWidth = 96 * 0.8;
  g.detectorHeight = 64 * 0.6;
  g.columnOffset = 3.25;
  g.rowOffset = -1.5;
  g.startAngle = 17.0;
  g.endAngle = 17.0 - 377.0;  // clockwise in RTK's angles, and more than a turn
  const DetectorPlacement centred = RtkGeometryFile::CentredPlacement(g, 96, 64);
  const RtkCircularOrbit orbit = RtkGeometryFile::FromScanGeometry(g, 96, 64, 150, centred);
  // The matrices written are checked by the reader against the parameters it reads.
  const ScanGeometry back = RtkGeometryFile::ToScanGeometry(
      RtkGeometryFile::Parse(RtkGeometryFile::ToXml(orbit), "g.xml"), 96, 64, centred);
  EXPECT_EQ(back.sourceToCenter, g.sourceToCenter);
  EXPECT_EQ(back.sourceToDetector, g.sourceToDetector);
  EXPECT_NEAR(back.detectorWidth, g.detectorWidth, 1e-12);
  EXPECT_NEAR(back.columnOffset, g.columnOffset, 1e-12);
  EXPECT_NEAR(back.rowOffset, g.rowOffset, 1e-12);
  EXPECT_NEAR(back.startAngle, g.startAngle, 1e-9);
  EXPECT_NEAR(back.endAngle, g.endAngle, 1e-9);
}

struct Refusal {
  const char* name;
  std::string body;  // between the root's tags
  const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class RefusedGeometry : public ::testing::TestWithParam<Refusal> {};

std::string Projections(int n, double step, const std::string& extra = "", int extraAt = -1) {
  std::string body;
  for (int k = 0; k < n; ++k) {
    std::ostringstream angle;
    angle.precision(17);
    angle << k * step;
    body += "<Projection><GantryAngle>" + angle.str() + "</GantryAngle>" + (k == extraAt ? extra : "") +
            "</Projection>\n";
  }
  return body;
}

TEST_P(RefusedGeometry, NamesTheElementAndTheProjection) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<RTKThreeDCircularGeometry version=\"3\">\n"
      "<SourceToIsocenterDistance>1000</SourceToIsocenterDistance>\n"
      "<SourceToDetectorDistance>1500</SourceToDetectorDistance>\n" +
      GetParam().body + "</RTKThreeDCircularGeometry>\n";
  try {
    RtkGeometryFile::Parse(xml, "g.xml");
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGeometry,
    ::testing::Values(
        Refusal{"cylindrical",
                Projections(4, 90, "<RadiusCylindricalDetector>900</RadiusCylindricalDetector>", 2),
                "RadiusCylindricalDetector is 900 at projection 2: the detector is cylindrical"},
        Refusal{"unknown_element", Projections(4, 90, "<DetectorTilt>3</DetectorTilt>", 0),
                "unknown element DetectorTilt"},
        Refusal{"not_a_number", Projections(4, 90, "<ProjectionOffsetX>left</ProjectionOffsetX>", 0),
                "not a number"},
        Refusal{"wrong_matrix", Projections(2, 90, "<Matrix>1 0 0 0 0 1 0 0 0 0 1 0</Matrix>", 1),
                "the Matrix at projection 1 does not match"},
        Refusal{"one_projection", Projections(1, 90), "fewer than two projections"},
        // Only the first piece of text was read: 1, not 12 or an error.
        Refusal{"mixed_content", Projections(4, 90, "<ProjectionOffsetX>1<b/>2</ProjectionOffsetX>", 2),
                "ProjectionOffsetX at projection 2 holds an element b; a value element holds one number and "
                "nothing else"},
        Refusal{"child_element", "<SourceOffsetY><Value>3</Value></SourceOffsetY>" + Projections(4, 90),
                "SourceOffsetY before the first projection holds an element Value"},
        Refusal{"comment_inside_a_number",
                Projections(4, 90, "<ProjectionOffsetY>1<!-- -->2</ProjectionOffsetY>", 1),
                "ProjectionOffsetY at projection 1 holds a comment"},
        Refusal{"text_beside_the_projections", Projections(2, 90) + "stray" + Projections(2, 90),
                "text 'stray' between the elements"},
        Refusal{"text_inside_a_projection",
                "<Projection>5<GantryAngle>0</GantryAngle></Projection>" + Projections(2, 90),
                "text '5' between the elements"},
        Refusal{"not_xml", "<Projection>", "not valid XML"}),
    [](const auto& info) { return std::string(info.param.name); });

// The document around the geometry: one root element, of a version RTK writes
// ("3"; "2" in older files; none in the oldest, read as 3).
TEST(RtkGeometryFile, RefusesASecondRootAndAVersionRtkDoesNotWrite) {
  const std::string body =
      "<SourceToIsocenterDistance>1000</SourceToIsocenterDistance>"
      "<SourceToDetectorDistance>1500</SourceToDetectorDistance>" +
      Projections(4, 90);
  auto document = [&](const std::string& attributes, const std::string& after = "") {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE RTKGEOMETRY>\n<RTKThreeDCircularGeometry" + attributes + ">" +
           body + "</RTKThreeDCircularGeometry>\n" + after;
  };
  for (const std::string& attributes :
       {std::string(" version=\"3\""), std::string(" version=\"2\""), std::string()})
    EXPECT_NO_THROW(RtkGeometryFile::Parse(document(attributes), "g.xml")) << attributes;
  const std::pair<std::string, std::string> refused[] = {
      {document(" version=\"abc\""),
       "g.xml: version=\"abc\" is not a version of RTK's geometry files (\"3\", or \"2\" in older files)"},
      {document(" version=\"3abc\""), "version=\"3abc\" is not a version"},
      {document(" version=\"4\""), "version=\"4\" is not a version"},
      {document(" version=\"3.0\""), "version=\"3.0\" is not a version"},
      {document(" version=\"\""), "version=\"\" is not a version"},
      {document(" version=\"3\"", "<RTKThreeDCircularGeometry version=\"3\"></RTKThreeDCircularGeometry>\n"),
       "g.xml: a second root element RTKThreeDCircularGeometry after the first; a geometry file holds one"},
      {document(" version=\"3\"", "<Other/>"), "a second root element Other"},
  };
  for (const auto& [xml, message] : refused) {
    try {
      RtkGeometryFile::Parse(xml, "g.xml");
      ADD_FAILURE() << "accepted: " << message;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// What is not a circle is kept projection by projection: each case sets one
// value at one projection, which then holds for the later ones (RTK's rule).
struct Irregular {
  const char* name;
  std::string body;
  std::vector<double> ProjectionList::*list;
  int at;
  double value;
};

class IrregularGeometry : public ::testing::TestWithParam<Irregular> {};

TEST_P(IrregularGeometry, KeepsEveryProjectionsValues) {
  const Irregular& c = GetParam();
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<RTKThreeDCircularGeometry version=\"3\">\n"
      "<SourceToIsocenterDistance>1000</SourceToIsocenterDistance>\n"
      "<SourceToDetectorDistance>1500</SourceToDetectorDistance>\n" +
      c.body + "</RTKThreeDCircularGeometry>\n";
  const RtkCircularOrbit orbit = RtkGeometryFile::Parse(xml, "g.xml");
  ASSERT_FALSE(orbit.Circle());
  const std::vector<double>& list = orbit.perProjection.*c.list;
  ASSERT_EQ(list.size(), orbit.gantryAngles.size());
  for (int k = 0; k < static_cast<int>(list.size()); ++k) {
    if (c.list == &ProjectionList::angles) continue;
    const double before = c.list == &ProjectionList::sourceToDetector ? 1500.0 : 0.0;
    EXPECT_EQ(list[k], k < c.at ? before : c.value) << "projection " << k;
  }
  // Angles here are RTK's + 90; the distances where nothing changes them stay.
  EXPECT_DOUBLE_EQ(orbit.perProjection.angles[1] - 90.0, orbit.gantryAngles[1]);
  EXPECT_EQ(orbit.perProjection.sourceToCenter.back(), 1000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IrregularGeometry,
    ::testing::Values(
        Irregular{"source_offset", Projections(4, 90, "<SourceOffsetX>2</SourceOffsetX>", 2),
                  &ProjectionList::sourceOffsetX, 2, 2.0},
        Irregular{"in_plane", Projections(4, 90, "<InPlaneAngle>1</InPlaneAngle>", 1),
                  &ProjectionList::inPlaneAngle, 1, 1.0},
        Irregular{"varying_distance",
                  Projections(4, 90, "<SourceToDetectorDistance>1501</SourceToDetectorDistance>", 3),
                  &ProjectionList::sourceToDetector, 3, 1501.0},
        Irregular{"varying_offset", Projections(4, 90, "<ProjectionOffsetY>1</ProjectionOffsetY>", 1),
                  &ProjectionList::detectorOffsetY, 1, 1.0},
        Irregular{"uneven_angles",
                  Projections(3, 10) + "<Projection><GantryAngle>31</GantryAngle></Projection>",
                  &ProjectionList::angles, 0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// RTK's own tilted sample: its matrices agree with the tilt (RTK's full
// AddProjection matrix), and the tilt is kept; a cylindrical detector is
// still refused.
TEST(RtkGeometryFile, ReadsTheTiltedSampleAndRefusesTheCylindricalOne) {
  const RtkCircularOrbit tilted = RtkGeometryFile::Load(kSamples + "/tilted.xml");
  ASSERT_FALSE(tilted.Circle());
  for (double a : tilted.perProjection.outOfPlaneAngle) EXPECT_EQ(a, 5.0);
  try {
    RtkGeometryFile::Load(kSamples + "/cylindrical.xml");
    FAIL() << "cylindrical.xml accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("RadiusCylindricalDetector"), std::string::npos) << e.what();
  }
}

// An irregular orbit written and read again keeps every value, and its
// matrices are RTK's.
TEST(RtkGeometryFile, WritesAnIrregularOrbitBack) {
  ScanGeometry g;
  g.beam = Beam::Cone;
  g.sourceToCenter = 600;
  g.sourceToDetector = 1200;
  g.detectorWidth = g.detectorHeight = 256;
  g.columnOffset = 1.5;
  g.perProjection.angles = {90.0, 93.0, 95.5, 181.0};
  g.perProjection.sourceOffsetX = {20, 20, 21, 19};
  g.perProjection.outOfPlaneAngle = {5, 5, 4, 5};
  g.perProjection.inPlaneAngle = {0, 1, 0, 0};
  const DetectorPlacement header = RtkGeometryFile::CentredPlacement(g, 64, 64);
  const RtkCircularOrbit written = RtkGeometryFile::FromScanGeometry(g, 64, 64, 4, header);
  const RtkCircularOrbit read = RtkGeometryFile::Parse(RtkGeometryFile::ToXml(written), "back.xml");
  ASSERT_FALSE(read.Circle());
  EXPECT_EQ(read.perProjection.sourceOffsetX, g.perProjection.sourceOffsetX);
  EXPECT_EQ(read.perProjection.outOfPlaneAngle, g.perProjection.outOfPlaneAngle);
  EXPECT_EQ(read.perProjection.inPlaneAngle, g.perProjection.inPlaneAngle);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(read.perProjection.angles[k], g.perProjection.angles[k], 1e-12);
    // The central ray's shift of 1.5 columns of 4 is RTK's ProjectionOffsetX.
    EXPECT_NEAR(read.perProjection.detectorOffsetX[k], 1.5 * 4.0, 1e-12);
  }
  const ScanGeometry back = RtkGeometryFile::ToScanGeometry(read, 64, 64, header);
  EXPECT_NEAR(back.columnOffset, 0.0, 1e-12);
  EXPECT_EQ(back.perProjection.sourceOffsetX, g.perProjection.sourceOffsetX);
}

TEST(RtkVolumeGrid, TakesRtkfdksDefaultsAndFillsFromTheFirstValue) {
  const RtkVolumeGrid defaults = RtkVolumeGrid::FromOptions("", "", "");
  EXPECT_EQ(defaults.size, (std::array<int, 3>{256, 256, 256}));
  EXPECT_EQ(defaults.origin, (std::array<double, 3>{-127.5, -127.5, -127.5}));
  // Sizes and spacings left out repeat the first value: 4,3 becomes 4,3,4. The centred origin is
  // -(n - 1) / 2 * spacing, so y starts at -(3 - 1) / 2 * 2 = -2 and z at -3, while x takes the
  // given 10.
  const RtkVolumeGrid g = RtkVolumeGrid::FromOptions("4,3", "2", "10");
  EXPECT_EQ(g.size, (std::array<int, 3>{4, 3, 4}));
  EXPECT_EQ(g.spacing, (std::array<double, 3>{2, 2, 2}));
  // Only the origin's given values replace the centred ones.
  EXPECT_EQ(g.origin, (std::array<double, 3>{10, -2, -3}));
}

TEST(RtkVolumeGrid, PlacesTheVolumeInRtksFrame) {
  const RtkVolumeGrid g = RtkVolumeGrid::FromOptions("3,2,4", "1,2,3", "5,6,7");
  ReconstructionSetup s;
  g.Apply(s);
  // x is RTK's X, y its Z and z its Y.
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 4);
  EXPECT_EQ(s.slices, 2);
  EXPECT_EQ(s.fov, (std::array<double, 6>{4.5, 7.5, 5.5, 17.5, 5.0, 9.0}));
  // Voxel (i, row k, slice j) here is RTK's voxel (i, j, k).
  SampleStack ours(ElementType::Float32, 3, 4, 2);
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 3; ++i) ours.SetValue((j * 4 + k) * 3 + i, 100 * i + 10 * j + k);
  const SampleStack rtk = g.ToRtkVolume(ours);
  ASSERT_EQ(rtk.Nx(), 3);
  ASSERT_EQ(rtk.Ny(), 2);
  ASSERT_EQ(rtk.Nz(), 4);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rtk.Value((k * 2 + j) * 3 + i), 100 * i + 10 * j + k);
  EXPECT_EQ(rtk.origin, (std::array<double, 3>{5, 6, 7}));
  // Back into this program's order (a start volume given in RTK's frame), voxel for voxel.
  const SampleStack back = g.FromRtkVolume(rtk);
  ASSERT_EQ(back.Nx(), 3);
  ASSERT_EQ(back.Ny(), 4);
  ASSERT_EQ(back.Nz(), 2);
  EXPECT_EQ(back.ToFloat(), ours.ToFloat());
  EXPECT_EQ(back.origin, (std::array<double, 3>{5, 7, 6}));
  EXPECT_THROW(g.FromRtkVolume(ours), Error);
}

TEST(DetectorHeader, PlacedHeadersGiveBackTheGeometryAndContradictionsAreRefused) {
  ReconstructionSetup s;
  s.geometry.beam = Beam::Cone;
  s.geometry.detectorWidth = 4.8;
  s.geometry.detectorHeight = 3.3;
  s.geometry.columnOffset = 2.75;
  s.geometry.rowOffset = -1.25;
  s.SetDataSize({64, 48, 10});
  SampleStack projections(ElementType::Float32, 64, 48, 1);
  DetectorHeader::Place(s, projections);
  DetectorPlacement header;
  header.given = true;
  header.pitch = {projections.spacing[0], projections.spacing[1]};
  header.origin = {projections.origin[0], projections.origin[1]};
  // A fresh setup with only beam and data size: the geometry checked below has to come from the
  // header. The pixel counts are needed to get from pitch to width, 64 * 0.075 = 4.8.
  ReconstructionSetup fromHeader;
  fromHeader.geometry.beam = Beam::Cone;
  fromHeader.SetDataSize({64, 48, 10});
  DetectorHeader::Apply(header, {}, fromHeader, "p.mha");
  EXPECT_NEAR(fromHeader.geometry.detectorWidth, 4.8, 1e-12);
  EXPECT_NEAR(fromHeader.geometry.detectorHeight, 3.3, 1e-12);
  EXPECT_NEAR(fromHeader.geometry.columnOffset, 2.75, 1e-12);
  EXPECT_NEAR(fromHeader.geometry.rowOffset, -1.25, 1e-12);

  // An offset marked as given is not overwritten by the header: 2.5 against the header's 2.75 is
  // refused, and the message must quote the header's value.
  DetectorGiven given;
  given.columnOffset = true;
  fromHeader.geometry.columnOffset = 2.5;
  try {
    DetectorHeader::Apply(header, given, fromHeader, "p.mha");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("column offset of 2.75"), std::string::npos) << e.what();
  }
}

}  // namespace
