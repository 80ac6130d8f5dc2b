#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "DemoCommand.h"
#include "Error.h"
#include "InfoCommand.h"
#include "IterativeCommand.h"
#include "LibraryMessages.h"
#include "MpiWorld.h"
#include "PhantomCommand.h"
#include "ProjectCommand.h"
#include "ReconstructCommand.h"
#include "ViewCommand.h"

namespace tomorecon {
namespace {

const char* kAxes = R"(Units and axes:
  Lengths are in the unit of the data (mm, cm, ...): distances, detector size,
  field of view and voxel size all use it.  Angles are in degrees.
  x and y span the slice plane, z is the rotation axis, upwards.  At angle 0 the
  source sits at (x, y) = (-R, 0) and the detector is the line x = D - R.  At
  angle a the whole set-up is turned by -a about z: a point at (x, y) is seen at
  u = x cos a - y sin a, v = x sin a + y cos a, so the source moves clockwise
  seen from +z (at 90 degrees it is at (0, R)).  Projection p lies at
  start + p (end - start) / P.
  Fan beam: channel 0 is at the +v end of the detector, channel j at
  v = (0.5 - (j + 0.5)/N) W.  Cone beam: column 0 at +v, row 0 at the top
  (+z); column n at v = ((NU/2 + column offset) - (n + 0.5)) W/NU and row r at
  z = ((NV/2 + row offset) - (r + 0.5)) H/NV.
  Output volumes: row 0 at y min, slice 0 at z min, x fastest; the MetaImage
  Offset is the centre of voxel 0.  PNG pictures show y upwards.)";

// Arguments left over.  Names of files only are most likely a pattern the
// shell expanded, one argument per file, which would be listed in full.
std::string ExtrasText(const CLI::App& app, const CLI::ExtrasError& e) {
  std::vector<std::string> extras = app.remaining(false);
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::vector<std::string> more = sub->remaining(false);
    extras.insert(extras.end(), more.begin(), more.end());
  }
  const bool files = !extras.empty() && std::all_of(extras.begin(), extras.end(), [](const std::string& a) {
    struct stat st;
    return ::stat(a.c_str(), &st) == 0;
  });
  if (!files) return std::string(e.what()) + " (see --help)";
  constexpr std::size_t kShown = 3;
  std::string text = extras.size() == 1 ? "The following argument was not expected:"
                                        : "The following arguments were not expected:";
  for (std::size_t i = 0; i < extras.size() && i < kShown; ++i) text += " " + extras[i];
  if (extras.size() > kShown) text += " ... (" + std::to_string(extras.size()) + " in all)";
  return text +
         "; an unquoted pattern reaches tomorecon as one argument per file: quote it, as in "
         "'scan/proj_*.tif' (see --help)";
}

}  // namespace

int CommandLine::Main(int argc, char** argv) {
  LibraryMessages::Install();
  CLI::App app(
      "tomorecon: CT reconstruction on the GPU (fan-beam FBP, cone-beam FDK, iterative SIRT, OS-SART, CGLS "
      "and TV), simulated scans and exact phantoms",
      "tomorecon");
  app.footer(kAxes);
  app.set_version_flag("--version", std::string("tomorecon ") + TOMORECON_VERSION);
  app.require_subcommand(1);
  ReconstructCommand fbp(app, Beam::Fan);
  ReconstructCommand fdk(app, Beam::Cone);
  PhantomCommand phantom(app);
  InfoCommand info(app);
  DemoCommand demo(app);
  ViewCommand view(app);
  ProjectCommand project(app);
  IterativeCommand sirt(app, tomoIterativeMethod::Sirt);
  IterativeCommand sart(app, tomoIterativeMethod::Sart);
  IterativeCommand cgls(app, tomoIterativeMethod::Cgls);
  IterativeCommand tv(app, tomoIterativeMethod::Tv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ExtrasError& e) {
    std::fprintf(stderr, "tomorecon: %s\n", ExtrasText(app, e).c_str());
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    // One line, like every other failure.
    std::fprintf(stderr, "tomorecon: %s (see --help)\n", e.what());
    return e.get_exit_code() != 0 ? e.get_exit_code() : 2;
  } catch (const RankFailure& e) {
    // A distributed run's failure, reported by one rank for all.
    if (e.Reported()) std::fprintf(stderr, "tomorecon: %s\n", e.what());
    return 1;
  } catch (const Error& e) {
    std::fprintf(stderr, "tomorecon: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tomorecon: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tomorecon: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace tomorecon
