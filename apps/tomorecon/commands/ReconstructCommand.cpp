#include "ReconstructCommand.h"

#include <string>

#include "DistributedRun.h"
#include "EngineOption.h"
#include "MpiWorld.h"

namespace tomorecon {

ReconstructCommand::ReconstructCommand(CLI::App& parent, Beam beam) : job_(beam) {
  ReconstructionRequest& r = job_.Request();
  const bool cone = beam == Beam::Cone;
  command_ = parent.add_subcommand(
      cone ? "fdk" : "fbp", cone ? "cone-beam FDK reconstruction; data: columns x rows x projections"
                                 : "fan-beam filtered backprojection; data: channels x projections x slices");
  CLI::App& c = *command_;
  c.add_option(
       "input", r.input,
       cone ? "projections: .mha, .mhd, .tif/.tiff stack, a folder or a pattern (scan/proj_*.tif) of one "
              "projection per file, or raw with --raw-size"
            : "sinograms: .mha, .mhd, .tif/.tiff stack, a folder or a pattern (scan/sino_*.tif) of one "
              "sinogram per file, or raw with --raw-size")
      ->required();
  c.add_option("-o,--output", r.output, "output volume: .mha, .mhd or .tif")->required();
  c.add_flag("--compress", r.compress, "write the volume as compressed MetaImage (zlib)");
  c.add_option("--filter", r.filter,
               cone ? "fast: tomoFDKSpeedUsingGpu, ct: tomoCBFDKReconCFGPU"
                    : "fast: tomoFbFbpSpeedUsingGpu, ct: tomoFBFBPReconCFGPU")
      ->check(CLI::IsMember({"fast", "ct"}))
      ->capture_default_str();
  c.add_option("--interpolation", r.interpolation, "sampling of the projections: linear or nearest")
      ->check(CLI::IsMember({"linear", "nearest"}))
      ->capture_default_str();
  EngineOption::Add(c, r.engine);
  if (cone) {
    c.add_option("--blocks", r.blocks,
                 "reconstruct the volume in this many blocks of ceil(Z / blocks) slices (less graphics "
                 "memory; the filtered projections are kept for the later blocks within --memory)")
        ->capture_default_str();
    c.add_option(
         "--renderers", r.renderers,
         "renderers drawing the slices at once, each with its own OpenGL context and rasteriser threads "
         "(EGL, a display of its own), each a share of every block's slices: a number, or auto (two "
         "where a slice's 64 x 64 tiles are at most half the rasteriser threads, else one); the same volume "
         "bit for bit; one with GLUT windows forced or "
         "--engine per-slice")
        ->capture_default_str();
    c.add_option(
         "--memory", r.memory,
         "memory the filtered projections may take so that a run in blocks filters each projection once "
         "instead of once per block: bytes, or with K, M, G (binary) after the number; 0 filters once per "
         "block; auto: half the memory available")
        ->capture_default_str();
  }
  c.add_flag("--intensity", r.intensity,
             "the data are intensities, converted with ln(I0/I) against the empty scan");
  r.emptyLevelOption =
      c.add_option("--empty-level", r.emptyLevel, "I0 as one level for every detector element");
  c.add_option("--empty-scan", r.emptyScan, "I0 from a file: one frame, or one value per sample");
  c.add_option("--flat", r.flat,
               "the data are counts: flat field (no object) FILE, FOLDER or PATTERN, averaged over "
               "its frames; p = -ln((I - D)/(F - D)) per detector pixel");
  c.add_option("--dark", r.dark,
               "dark field (no beam) D for --flat: FILE, FOLDER or PATTERN, averaged (default 0)");
  c.add_flag("--strict", r.strict,
             "refuse dead pixels (flat not above dark) instead of filling them from their row");
  if (cone) r.AddRtkOptions(c);
  c.add_flag(
      "--repair-nonfinite", r.repair,
      "replace samples that are NaN, infinite or too large to filter by linear interpolation between the "
      "nearest usable samples of their detector row (default: refuse such data)");
  c.add_flag("-q,--quiet", r.quiet, "no progress bar and no summary");
  c.add_flag("--progress", r.progress, "show the progress bar even when standard error is not a terminal");
  r.geometry.Add(c, cone);
  r.scanOptions.Add(c);
  r.grid.Add(c, cone);
  r.raw.Add(c);
  r.pictures.Add(c);
  c.callback([this] {
    if (MpiWorld::Launched())
      DistributedRun(job_).Run();
    else
      job_.Run();
  });
}

}  // namespace tomorecon
