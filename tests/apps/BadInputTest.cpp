// Every kind of bad input ends the program with one error line, a non-zero
// status, and no output file, not even a temporary one.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>

#include "ToolRun.h"

namespace {

// One row of the table: what spoils the inputs, the command line that then meets it, and the words
// its error must hold. Rows start from the same good scans, so each states only what differs, and
// an empty prepare means that the arguments or the environment alone make the run bad.
struct BadRun {
  // Becomes the last part of the test's name through the generator at the end of the table, so it
  // must be unique and use only letters, digits and underscores, as GoogleTest demands. The value
  // no_display also selects the environment in the test body, so renaming that row means changing
  // the comparison there.
  const char* name;
  std::string prepare;  // shell commands run in the folder first
  // What follows the program's name, subcommand first. It passes through a shell, which is why
  // patterns such as 'none_*.tif' carry their own single quotes; without them the shell would
  // expand the pattern first, which the unquoted_pattern row does on purpose.
  std::string args;
  // A fragment suffices. Two rows may share a command and test different parts of one message, as
  // the two short_scan_too_short rows do with --end-angle 150.
  std::string message;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadRun> {
 protected:
  void SetUp() override {
    const ToolResult r =
        RunTool(dir_, "phantom --beam fan --channels 64 --projections 60 --size 32,32 -o scan.mha -q");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ToolResult c =
        RunTool(dir_, "phantom --beam cone --columns 16 --projections 16 --size 16,16,16 -o cone.mha -q");
    ASSERT_EQ(c.exitCode, 0) << c.err;
  }
  TestFolder dir_;
};

TEST_P(BadInput, OneLineNonZeroExitNoOutput) {
  const BadRun& run = GetParam();
  // Steps joined by && stop at the first that fails, and the assertion then ends the row here.
  // Without it the tool might still fail, on a file that was never made, and hide that the
  // intended damage did not happen.
  if (!run.prepare.empty()) {
    ASSERT_EQ(dir_.Run(run.prepare), 0);
  }
  // Only the last case runs without a display, forced to a GLUT window (by
  // itself the library would take EGL); the others have the test's own.
  const bool noDisplay = std::string(run.name) == "no_display";
  // The no_display row passes plain kFan on undamaged files, so this environment is the only thing
  // wrong with its run. Its expected message quotes ':97', so the display number has to change in
  // both places at once.
  const ToolResult r = RunTool(dir_, run.args, noDisplay ? "DISPLAY=:97 TOMO_GL_CONTEXT=glut" : "");
  ExpectOneLineFailure(r, run.message);
  // Rows that ask for an output call it rec with some extension, so a name containing rec betrays
  // an output or a temporary named after it. Inputs made by SetUp or by a prepare step must
  // therefore avoid both rec and .part, or the row fails on its own files.
  for (const std::string& f : dir_.Files()) {
    EXPECT_EQ(f.find("rec"), std::string::npos) << "left behind: " << f;
    EXPECT_EQ(f.find(".part"), std::string::npos) << "left behind: " << f;
  }
}

const std::string kFan = "fbp scan.mha --geometry scan.json -o rec.mha ";
// One-sinogram TIFFs for folder cases: N channels into FILE.
std::string Sinogram(int channels, const std::string& file) {
  return std::string(TOMORECON_BINARY) + " phantom -q --beam fan --channels " + std::to_string(channels) +
         " --projections 60 --size 32,32 -o " + file;
}
const std::string kFolderRun = "fbp f --geometry scan.json -o rec.mha";
const std::string kRtkSamples = TOMO_RTK_SAMPLES;
const std::string kCone = "fdk cone.mha --geometry cone.json -o rec.mha ";
// Counts of 50000 (fan beam, 64 channels) and a one-row field of 1.0 for them.
const std::string kCounts =
    std::string(TOMORECON_BINARY) +
    " phantom -q --beam fan --channels 64 --projections 60 --size 32,32 --intensity 50000 -o counts.mha";
const std::string kOnes =
    "printf 'NDims = 2\\nDimSize = 64 1\\nElementType = MET_FLOAT\\nElementDataFile = LOCAL\\n' > ones.mha "
    "&& "
    "for i in $(seq 64); do printf '\\000\\000\\200\\077' >> ones.mha; done";
const std::string kFanCounts = "fbp counts.mha --geometry scan.json -o rec.mha ";
// "poke BYTES FILE INDEX" writes four bytes over float sample INDEX of a MetaImage file.
const std::string kPoke =
    "poke() { printf \"$1\" | dd of=\"$2\" bs=1 seek=$(( $(stat -c %s \"$2\") - $(grep -a DimSize \"$2\" | "
    "tr -dc '0-9 ' | "
    "awk '{n = 1; for (i = 1; i <= NF; i++) n *= $i; print n}') * 4 + 4 * $3 )) conv=notrunc status=none; }; "
    "poke ";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadRun{"missing_file", "", "fbp none.mha --geometry scan.json -o rec.mha", "none.mha: cannot open"},
        BadRun{"truncated_file", "head -c 2000 scan.mha > cut.mha",
               "fbp cut.mha --geometry scan.json -o rec.mha", "truncated"},
        BadRun{"header_contradicts_data", "sed 's/DimSize = 64 60/DimSize = 64 50/' scan.mha > short.mha",
               "fbp short.mha --geometry scan.json -o rec.mha", "the header describes"},
        BadRun{"unsupported_type", "sed 's/MET_FLOAT/MET_LONG_LONG/' scan.mha > long.mha",
               "fbp long.mha --geometry scan.json -o rec.mha", "unsupported element type"},
        BadRun{"raw_wrong_size", "head -c 1000 scan.mha > s.raw",
               "fbp s.raw --raw-size 64,60 --geometry scan.json -o rec.mha", "truncated"},
        BadRun{"missing_geometry", "", "fbp scan.mha -o rec.mha",
               "no scan geometry given: use --geometry FILE.json"},
        BadRun{"partial_geometry", "", "fbp scan.mha --detector-width 3 -o rec.mha",
               "the source-to-centre distance is missing or zero (\"source_to_center\" in the geometry file, "
               "or --source-to-center)"},
        BadRun{"negative_distance", "", kFan + "--source-to-detector -8",
               "source-to-detector distance must be a positive finite number, not -8"},
        BadRun{"zero_detector", "", kFan + "--detector-width 0", "detector width is missing or zero"},
        BadRun{"detector_not_beyond_axis", "", kFan + "--source-to-detector 4",
               "the source-to-detector distance (4) must exceed the source-to-centre distance (4)"},
        BadRun{"length_beyond_single_precision", "",
               kFan + "--source-to-center 1e30 --source-to-detector 2e30",
               "(1e+30) must lie between 1e-19 and 1e+19"},
        BadRun{"angular_range_infinite", "", kFan + "--start-angle -1e308 --end-angle 1e308",
               "angular range from -1e+308 to 1e+308"},
        BadRun{"angular_step_underflows", "", kFan + "--end-angle 1e-300", "cannot tell apart projections"},
        BadRun{"angles_beyond_single_precision", "", kFan + "--start-angle 1e10 --end-angle 10000000360",
               "cannot tell apart projections 6 degrees apart"},
        BadRun{"short_scan_too_short", "", kFan + "--end-angle 150",
               "the angular range of 150.00 degrees is shorter than the"},
        BadRun{"short_scan_too_short_says_how_to_overrule", "", kFan + "--end-angle 150",
               "; --allow-short-range reconstructs it anyway"},
        BadRun{"unknown_ramp", "", kFan + "--ramp parzen",
               "unknown ramp window 'parzen' (the windows are ram-lak, shepp-logan, cosine, hamming, hann)"},
        BadRun{"cutoff_zero", "", kFan + "--cutoff 0", "the ramp cut-off must lie in (0, 1]"},
        BadRun{"cutoff_above_one", "", kCone + "--cutoff 1.01", "the ramp cut-off must lie in (0, 1]"},
        BadRun{"unknown_ramp_in_file", "sed 's/\"beam\"/\"ramp\": \"parzen\", \"beam\"/' scan.json > r.json",
               "fbp scan.mha --geometry r.json -o rec.mha", "unknown ramp window 'parzen'"},
        BadRun{"short_scan_value", "", kFan + "--short-scan sometimes", "--short-scan"},
        BadRun{"column_offset_off_detector", "", kCone + "--column-offset 1e30",
               "column offset (1e+30) puts the central ray off the detector"},
        BadRun{"row_offset_off_detector", "", kCone + "--row-offset -8",
               "row offset (-8) puts the central ray off the detector"},
        BadRun{"fdk_of_a_2d_file", "", "fdk scan.mha --geometry cone.json -o rec.mha",
               "not one 2-D image of 64 x 60"},
        BadRun{"source_inside_fov", "", kFan + "--fov -3,3,-3,3", "source lies inside the field of view"},
        BadRun{"zero_output_size", "", kFan + "--size 0,32", "--size values must be"},
        BadRun{"fov_zero_width", "", kFan + "--fov 0.5,0.5,-1,1",
               "no extent in x: x min and x max are both 0.5"},
        BadRun{"fov_reversed", "", kFan + "--fov -1,1,1,-1",
               "reversed in y: y min (1) must be below y max (-1)"},
        BadRun{"fov_reversed_z", "", kCone + "--fov -1,1,-1,1,1,-1", "reversed in z"},
        BadRun{"channel_offset", "", kFan + "--channel-offset 32", "channel offset"},
        BadRun{"empty_angles", "", kFan + "--start-angle 10 --end-angle 10", "angular range is empty"},
        BadRun{"memory_exceeded", "",
               "fbp scan.mha --raw-size 64,100000,100000 --size 32,32 --geometry scan.json -o rec.mha",
               "more than the"},
        BadRun{"size_overflows", "",
               "fbp scan.mha --raw-size 16384,100000,2000000000 --raw-type float64 --size 32,32 --geometry "
               "scan.json -o rec.mha",
               "overflows"},
        BadRun{"no_blocks", "", kCone + "--blocks 0", "--blocks must be at least 1"},
        // Beyond the 2-D texture limit of the layered engine, and the 3-D
        // limit of the fast filter's per-slice engine.
        BadRun{"graphics_limit", "", kCone + "--size 20000,16,16 --engine layered",
               "exceeds the graphics limit"},
        BadRun{"graphics_limit_per_slice", "", kCone + "--size 4096,16,16 --engine per-slice",
               "exceeds the graphics limit"},
        BadRun{"wrong_beam_geometry", "", "fbp scan.mha --geometry cone.json -o rec.mha", "cone-beam scan"},
        BadRun{"bad_json", "echo '{\"source_to_center\": }' > bad.json",
               "fbp scan.mha --geometry bad.json -o rec.mha", "not valid JSON"},
        BadRun{"intensity_without_empty_scan", "", kFan + "--intensity", "needs the empty scan"},
        BadRun{"empty_scan_not_positive",
               "printf 'NDims = 2\\nDimSize = 64 1\\nElementType = MET_UCHAR\\nElementDataFile = LOCAL\\n' > "
               "e.mha && head -c 64 /dev/zero >> e.mha",
               kFan + "--intensity --empty-scan e.mha", "value at sample 0 must be positive, not 0"},
        BadRun{"empty_level_infinite", "", kFan + "--intensity --empty-level inf",
               "empty-scan level must be a finite number, not inf"},
        BadRun{"empty_level_underflows", "", kFan + "--intensity --empty-level 1e-320", "is too small"},
        BadRun{"empty_level_for_line_integrals", "", kFan + "--intensity --empty-level 50000",
               "do not look like counts of the empty scan (level 50000)"},
        // Beyond the float range over the FFT length of 64 channels, 128: 3.4028e38 / 128.
        BadRun{
            "nan_sample", kPoke + "'\\000\\000\\300\\177' scan.mha $((64 * 2 + 7))", kFan,
            "scan.mha: 1 sample is NaN, infinite or beyond +-2.66e+36 (where the filtering overflows single "
            "precision), the first (nan) at slice 0, projection 2, channel 7; --repair-nonfinite"},
        BadRun{"infinite_count", "cp scan.mha c.mha && " + kPoke + "'\\000\\000\\200\\177' c.mha 5",
               "fbp c.mha --geometry scan.json -o rec.mha --intensity --empty-level 1",
               "1 sample is NaN or infinite, the first (inf)"},
        BadRun{"sample_too_large_to_filter",
               kPoke + "'\\000\\000\\000\\177' cone.mha $((256 * 3 + 16 * 5 + 9))", kCone,
               "the first (1.70141e+38) at projection 3, row 5, column 9"},
        BadRun{"phantom_no_projections", "", "phantom --projections 0 -o rec.mha",
               "--projections must be at least 1, not 0"},
        BadRun{"phantom_no_columns", "", "phantom --beam cone --columns 0 -o rec.mha",
               "must be at least 1, not 0"},
        BadRun{"phantom_no_rows", "", "phantom --beam cone --rows 0 -o rec.mha",
               "--rows must be at least 1, not 0"},
        BadRun{"output_extension", "", "fbp scan.mha --geometry scan.json -o rec.png",
               "output files must end"},
        BadRun{"unknown_option", "", kFan + "--frobnicate", "frobnicate"},
        BadRun{"folder_mixed_sizes",
               "mkdir f && " + Sinogram(64, "f/s1.tif") + " && " + Sinogram(48, "f/s2.tif"), kFolderRun,
               "f/s2.tif is 48 x 60 float32 but f/s1.tif is 64 x 60 float32"},
        BadRun{"folder_missing_file",
               "mkdir f && " + Sinogram(64, "f/s1.tif") + " && " + Sinogram(64, "f/s3.tif"), kFolderRun,
               "f/s2.tif is missing"},
        BadRun{"empty_folder", "mkdir f && touch f/readme.txt", kFolderRun,
               "holds no .tif, .tiff, .mha or .mhd file"},
        BadRun{"folder_ends_in_a_broken_link",
               "mkdir f && " + Sinogram(64, "f/s1.tif") + " && " + Sinogram(64, "f/s2.tif") +
                   " && ln -s gone.tif f/s3.tif",
               kFolderRun, "f/s3.tif: a broken link: its target gone.tif does not exist"},
        BadRun{"pattern_matches_nothing", "", "fbp 'none_*.tif' --geometry scan.json -o rec.mha",
               "no file matches the pattern"},
        BadRun{
            "source_inside_the_field_of_view",
            "printf '%s' '{\"beam\": \"cone\", \"source_to_center\": [600, 600, 50, 600], "
            "\"source_to_detector\": 1200, "
            "\"detector_width\": 512, \"detector_height\": 512, \"angles\": [0, 90, 180, 270]}' > orbit.json",
            "phantom --beam cone --geometry orbit.json -o rec.mha",
            "the source of projection 2 lies inside the field of view or behind it"},
        BadRun{"singular_projection_matrix",
               "printf '%s' '{\"beam\": \"cone\", \"matrices\": [[1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 0, 1]]}' > "
               "orbit.json",
               "phantom --beam cone --geometry orbit.json -o rec.mha",
               "the matrix of projection 0 is singular"},
        BadRun{"rtk_cylindrical", "",
               "fdk cone.mha --rtk-geometry " + kRtkSamples + "/cylindrical.xml -o rec.mha",
               "RadiusCylindricalDetector is 1200"},
        BadRun{"rtk_projection_count", "",
               "fdk cone.mha --rtk-geometry " + kRtkSamples + "/circular-full.xml -o rec.mha",
               "describes 8 projections"},
        // The iterative commands take RTK's files as fdk does, and refuse them alike.
        BadRun{"rtk_cylindrical_for_sart", "",
               "sart cone.mha --rtk-geometry " + kRtkSamples + "/cylindrical.xml -o rec.mha",
               "RadiusCylindricalDetector is 1200"},
        BadRun{"rtk_projection_count_for_cgls", "",
               "cgls cone.mha --rtk-geometry " + kRtkSamples + "/circular-full.xml -o rec.mha",
               "describes 8 projections"},
        BadRun{"rtk_fan_beam_for_sirt", "",
               "sirt cone.mha --beam fan --rtk-geometry " + kRtkSamples + "/circular-full.xml -o rec.mha",
               "--rtk-geometry describes cone-beam scans: leave out --beam fan"},
        BadRun{"rtk_and_json_geometry_for_tv", "",
               "tv cone.mha --geometry cone.json --rtk-geometry " + kRtkSamples +
                   "/circular-full.xml -o rec.mha",
               "--rtk-geometry gives the whole geometry"},
        BadRun{
            "rtk_and_size_for_sart", "",
            "sart cone.mha --size 16,16,16 --rtk-geometry " + kRtkSamples + "/circular-full.xml -o rec.mha",
            "placed in RTK's frame by --dimension, --spacing and --origin"},
        BadRun{"rtk_grid_without_rtk_for_sart", "",
               "sart cone.mha --geometry cone.json --spacing 2 -o rec.mha", "need --rtk-geometry"},
        // project reads a volume in RTK's frame and writes RTK's projections.
        BadRun{"rtk_cylindrical_for_project", "",
               "project cone.mha --rtk-geometry " + kRtkSamples + "/cylindrical.xml -o rec.mha",
               "RadiusCylindricalDetector is 1200"},
        BadRun{"rtk_and_fov_for_project", "",
               "project cone.mha --fov -1,1,-1,1,-1,1 --rtk-geometry " + kRtkSamples +
                   "/circular-full.xml -o rec.mha",
               "the volume's MetaImage header places it in RTK's frame: leave out --fov"},
        BadRun{"rtk_and_projections_for_project", "",
               "project cone.mha --projections 8 --rtk-geometry " + kRtkSamples +
                   "/circular-full.xml -o rec.mha",
               "leave out --columns, --rows and --projections"},
        BadRun{"rtk_projection_count_in_dimension", "",
               "project cone.mha --dimension 16,16,9 --rtk-geometry " + kRtkSamples +
                   "/circular-full.xml -o rec.mha",
               "describes 8 projections, not 9"},
        BadRun{"rtk_tiff_projections", "",
               "project cone.mha --rtk-geometry " + kRtkSamples + "/circular-full.xml -o rec.tif",
               "RTK projections are MetaImage files"},
        BadRun{"rtk_detector_without_rtk", "", "project cone.mha --geometry cone.json --spacing 2 -o rec.mha",
               "give RTK's detector: they need --rtk-geometry"},
        BadRun{"rtk_grid_without_rtk", "", kCone + "--dimension 32", "need --rtk-geometry"},
        BadRun{"info_rtk_grid_without_rtk", "", "info cone.mha --spacing 2", "need --rtk-geometry"},
        BadRun{"rtk_geometry_of_raw_samples", "",
               "fdk cone.mha --raw-size 16,16,16 --rtk-geometry " + kRtkSamples +
                   "/circular-full.xml -o rec.mha",
               "cone.mha: RTK projections must be MetaImage files, not raw"},
        BadRun{"info_rtk_geometry_of_raw_samples", "",
               "info cone.mha --raw-size 16,16,16 --rtk-geometry " + kRtkSamples + "/circular-full.xml",
               "cone.mha: RTK projections must be MetaImage files, not raw"},
        BadRun{"info_rtk_geometry_without_a_file", "",
               "info --rtk-geometry " + kRtkSamples + "/circular-full.xml",
               "a file is needed to describe a reconstruction"},
        BadRun{"header_contradicts_geometry", "", kFan + "--detector-width 5",
               "the header's ElementSpacing gives a detector width"},
        BadRun{"compress_tiff", "", "fbp scan.mha --geometry scan.json --compress -o rec.tif",
               "--compress writes MetaImage"},
        BadRun{"dark_without_flat", "", kFan + "--dark scan.mha", "--dark needs --flat"},
        BadRun{"flat_of_other_size", "", kFan + "--flat cone.mha", "the flat field's frames are 16 x 16"},
        BadRun{"line_integrals_with_flat",
               std::string(TOMORECON_BINARY) + " phantom -q --beam fan --channels 64 --projections 60 "
                                               "--size 32,32 --intensity 50000 -o counts.mha",
               kFan + "--flat counts.mha", "do not look like counts of the flat field"},
        // Raw counts of 50000 against a level of 1 and against a normalised flat field or empty scan of ones.
        BadRun{"counts_far_above_the_empty_level", kCounts, kFanCounts + "--intensity --empty-level 1",
               "the empty-scan level 1 is far below the data: 100% of the samples are more than 6 times as "
               "bright as it"},
        BadRun{"counts_far_above_the_flat", kCounts + " && " + kOnes, kFanCounts + "--flat ones.mha",
               "the flat field is far below the data: 100% of the samples are more than 6 times as bright as "
               "it"},
        BadRun{"counts_far_above_the_empty_scan", kCounts + " && " + kOnes,
               kFanCounts + "--intensity --empty-scan ones.mha",
               "the empty scan is far below the data: 100% of the samples are more than 6 times as bright as "
               "it"},
        BadRun{"rtk_geometry_folder", "mkdir g.xml", "info g.xml", "g.xml: is a folder, not a geometry file"},
        BadRun{"rtk_geometry_folder_for_fdk", "mkdir g.xml", "fdk cone.mha --rtk-geometry g.xml -o rec.mha",
               "g.xml: is a folder, not a geometry file"},
        BadRun{"nan_flat",
               "printf 'NDims = 2\\nDimSize = 64 1\\nElementType = MET_FLOAT\\nElementDataFile = LOCAL\\n' > "
               "nan.mha && "
               "for i in $(seq 64); do printf '\\000\\000\\300\\177' >> nan.mha; done",
               kFan + "--flat nan.mha",
               "flat field: row 0 has no usable pixel, nothing to fill it from: 64 pixels are not a number "
               "(NaN)"},
        // Control characters in a name are shown escaped: the message stays one line and no escape code
        // reaches the terminal.
        BadRun{"name_with_control_characters", "",
               "fbp \"$(printf 'no\\nsuch\\033c.mha')\" --geometry scan.json -o rec.mha",
               "no\\nsuch\\x1bc.mha: cannot open"},
        BadRun{"header_contradicts_channel_offset", "", kFan + "--channel-offset 3",
               "the header's Offset gives a channel offset of 0, the geometry says 3"},
        BadRun{"missing_folder", "", "fbp nofolder/ --geometry scan.json -o rec.mha",
               "nofolder/: cannot open: No such file or directory"},
        BadRun{"pattern_in_missing_folder", "", "fbp 'nofolder/*.tif' --geometry scan.json -o rec.mha",
               "nofolder/*.tif: cannot list the folder nofolder: No such file or directory"},
        // The shell expands the pattern: tomorecon sees one argument per file.
        BadRun{"unquoted_pattern", "mkdir f && touch f/s1.tif f/s2.tif f/s3.tif f/s4.tif f/s5.tif",
               "fbp f/s*.tif --geometry scan.json -o rec.mha",
               "not expected: f/s2.tif f/s3.tif f/s4.tif ... (4 in all); an unquoted pattern reaches "
               "tomorecon as one "
               "argument per file: quote it"},
        BadRun{"flat_among_the_scan",
               "mkdir f && " + Sinogram(64, "f/s1.tif") + " && " + Sinogram(64, "f/s2.tif") +
                   " && cp f/s1.tif f/flat.tif",
               "fbp f --flat f/flat.tif --geometry scan.json -o rec.mha",
               "f/flat.tif is both a frame of the scan (f) and of the flat field (f/flat.tif)"},
        BadRun{"dark_among_the_flats",
               "mkdir f && " + Sinogram(64, "f/a.tif") + " && " + Sinogram(64, "f/d.tif"),
               kFan + "--flat f --dark f/d.tif",
               "f/d.tif is both a frame of the flat field (f) and of the dark field (f/d.tif)"},
        BadRun{"rtk_data_set_as_tiff", "",
               "phantom --beam cone --columns 8 --projections 4 --write-rtk-geometry rec.xml -o rec.tif",
               "rec.tif: the projections of an RTK data set are MetaImage files"},
        BadRun{"no_display", "", kFan + "--engine layered",
               "cannot open the X display ':97' for a GLUT window"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
