#include "ReconstructionBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ArraySamples.h"
#include "DisplayCheck.h"
#include "EngineOption.h"
#include "FlatDarkCorrection.h"
#include "GeometryBinding.h"
#include "GridArguments.h"
#include "IterativeArguments.h"
#include "PreparedSamples.h"
#include "MessageCollector.h"
#include "PhantomJob.h"
#include "PythonErrors.h"
#include "RendererThreads.h"
#include "ScanWeightingSummary.h"
#include "PythonProgress.h"
#include "Reconstructor.h"
#include "StackArray.h"
#include "ScanOptionFlags.h"
#include "SystemMemory.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

struct Request {
  Beam beam = Beam::Fan;
  std::optional<std::vector<long long>> size;
  std::optional<std::vector<double>> fov;
  std::string filter = "fast";
  std::string interpolation = "linear";
  std::string engine = "auto";
  int blocks = 1;
  bool intensity = false;
  std::optional<double> emptyLevel;
  bool strict = false;
  bool repairNonfinite = false;
  // The call's keywords for the scan options; None keeps the geometry's value.
  py::object shortScan, offsetDetector, allowShortRange, ramp, cutoff;
  // sirt(), sart(), cgls(), tv(): the method run instead of the filter.
  std::optional<IterativeArguments> iterative;
};

std::string Repr(py::handle value) { return py::repr(value).cast<std::string>(); }

// "auto" or "off", as the geometry spells these options.
void ApplyAutoOrOff(py::handle value, const std::string& who, const char* keyword, bool& field) {
  if (value.is_none()) return;
  const std::string text = py::isinstance<py::str>(value) ? value.cast<std::string>() : std::string();
  if (text != "auto" && text != "off")
    throw ArgumentError(who + ": " + keyword + " must be \"auto\" or \"off\", not " + Repr(value));
  field = text == "auto";
}

// The keywords over the geometry's own scan options, each checked as the
// reconstruction would check it, but named as the call spells it.
void ApplyScanOptions(const Request& r, const std::string& who, ScanOptionChoice& options) {
  ApplyAutoOrOff(r.shortScan, who, "short_scan", options.shortScan);
  ApplyAutoOrOff(r.offsetDetector, who, "offset_detector", options.offsetDetector);
  if (!r.allowShortRange.is_none()) {
    if (!py::isinstance<py::bool_>(r.allowShortRange))
      throw ArgumentError(who + ": allow_short_range must be True or False, not " + Repr(r.allowShortRange));
    options.allowShortRange = r.allowShortRange.cast<bool>();
  }
  if (!r.ramp.is_none()) {
    tomoRampWindow window;
    const std::string name = py::isinstance<py::str>(r.ramp) ? r.ramp.cast<std::string>() : std::string();
    if (!py::isinstance<py::str>(r.ramp) || !tomoRampWindowFromName(name, window))
      throw ArgumentError(who + ": ramp must be one of " + tomoRampWindowNames() + ", not " + Repr(r.ramp));
    options.ramp = name;
  }
  if (!r.cutoff.is_none()) {
    const bool number = !py::isinstance<py::bool_>(r.cutoff) && !py::isinstance<py::str>(r.cutoff) &&
                        (PyFloat_Check(r.cutoff.ptr()) || PyIndex_Check(r.cutoff.ptr()) ||
                         py::hasattr(r.cutoff, "__float__"));
    if (!number) throw ArgumentError(who + ": cutoff must be a number, not " + Repr(r.cutoff));
    const double cutoff = py::float_(r.cutoff).cast<double>();
    const std::string problem = tomoCheckRampCutoff(cutoff);
    if (!problem.empty()) throw ArgumentError(who + ": cutoff: " + problem);
    options.cutoff = cutoff;
  }
}

ReconstructionSetup Setup(const Request& r, const ArraySamples& samples, py::handle geometry,
                          bool hasEmptyScan, bool hasFlat, bool hasDark) {
  const std::string who = r.iterative ? r.iterative->Who() : r.beam == Beam::Fan ? "fbp" : "fdk";
  ReconstructionSetup s;
  s.geometry = GeometryBinding::ScanOf(geometry, r.beam, who);
  ApplyScanOptions(r, who, s.geometry.options);
  if (r.filter != "fast" && r.filter != "ct")
    throw ArgumentError(who + ": filter must be \"fast\" or \"ct\", not \"" + r.filter + "\"");
  s.filter = r.filter == "ct" ? FilterKind::CT : FilterKind::Fast;
  if (r.interpolation != "linear" && r.interpolation != "nearest")
    throw ArgumentError(who + ": interpolation must be \"linear\" or \"nearest\", not \"" + r.interpolation +
                        "\"");
  s.linearInterpolation = r.interpolation == "linear";
  if (r.engine != "auto" && r.engine != "native" && r.engine != "layered" && r.engine != "per-slice" &&
      r.engine != "tiled")
    throw ArgumentError(
        who + ": engine must be \"auto\", \"native\", \"layered\", \"per-slice\" or \"tiled\", not \"" +
        r.engine + "\"");
  s.engine = EngineOption::Resolve(r.engine).Kind;
  if (r.blocks < 1) throw ArgumentError(who + ": blocks must be at least 1, not " + std::to_string(r.blocks));
  s.blocks = r.blocks;
  if (hasFlat && (r.emptyLevel || hasEmptyScan))
    throw ArgumentError(who + ": flat gives the empty scan; leave out empty_level and empty_scan");
  if (hasDark && !hasFlat) throw ArgumentError(who + ": dark needs flat");
  if (r.strict && !hasFlat) throw ArgumentError(who + ": strict is about the dead pixels of flat");
  if (!hasFlat && r.intensity && !r.emptyLevel && !hasEmptyScan)
    throw ArgumentError(
        who + ": intensity=True needs the empty scan: empty_level=I0, empty_scan=array or flat=array");
  if (!r.intensity && (r.emptyLevel || hasEmptyScan))
    throw ArgumentError(who + ": an empty scan is only used with intensity=True");
  AsArgumentError([&] {
    s.SetDataSize(samples.Size());
    s.SetDefaultGrid();
    GridArguments::Apply(s, r.size, r.fov);
    // Data no filter weights (an iterative run from zeros or a volume) may be a limited-angle scan.
    if (r.iterative && !r.iterative->FilteredStart())
      PhantomJob::Validate(s);
    else
      s.Validate();
    // The samples are in memory already; only the run's own buffers are new.
    SystemMemory::Require(s.HostBytes(0, r.intensity || hasFlat), "this reconstruction");
  });
  if (r.iterative) r.iterative->Check(s);
  return s;
}

// The fields as frames of the data's width: one row, whole frames or a stack of them.
std::optional<ArraySamples> Field(std::optional<py::array> field, const char* what) {
  if (!field) return std::nullopt;
  return ArraySamples(std::move(*field), what, 1, 3);
}

py::tuple Reconstruct(const Request& r, py::array samples, py::object geometry,
                      std::optional<py::array> emptyScan, std::optional<py::array> flatField,
                      std::optional<py::array> darkField, py::object progress) {
  MessageCollector messages;
  const bool fan = r.beam == Beam::Fan;
  const ArraySamples data(std::move(samples), fan ? "the sinograms" : "the projections", fan ? 2 : 3, 3);
  std::optional<ArraySamples> empty;
  if (emptyScan) empty.emplace(std::move(*emptyScan), "the empty scan", 1, 3);
  const std::optional<ArraySamples> flat = Field(std::move(flatField), "the flat field");
  const std::optional<ArraySamples> dark = Field(std::move(darkField), "the dark field");
  const ReconstructionSetup s =
      Setup(r, data, geometry, empty.has_value(), flat.has_value(), dark.has_value());
  std::optional<FlatDarkCorrection> correction;
  if (flat) {
    correction = AsArgumentError([&] {
      const int frameHeight = fan ? s.projections : s.detectorRows;
      return FlatDarkCorrection::FromFields(flat->View(),
                                            dark ? std::optional<SampleView>(dark->View()) : std::nullopt,
                                            s.detectorColumns, frameHeight, r.strict);
    });
  }
  // The rasteriser threads from the processors this process may use, as the
  // program chooses them (the driver reads the count once, at its first
  // context: the first reconstruction's slice size sets it).
  RendererThreads::Choose(s.width, s.height);
  if (s.engine != tomoGpuEngineKind::Native) DisplayCheck::Require();

  PreparedSamples::Options preparation;
  preparation.intensity = r.intensity;
  preparation.emptyLevel = r.emptyLevel.value_or(0.0);
  if (empty) preparation.emptyScan = empty->View();
  preparation.repairUnusable = r.repairNonfinite;
  if (correction) preparation.flat = &*correction;
  preparation.name = fan ? "the sinograms" : "the projections";
  preparation.repairOption = "repair_nonfinite=True";

  PythonProgress sink(std::move(progress));
  std::optional<ReconstructionResult> result;
  std::vector<double> residuals;
  std::exception_ptr failure;
  {
    py::gil_scoped_release released;
    try {
      const PreparedSamples samples =
          AsArgumentError([&] { return PreparedSamples(s, data.View(), preparation); });
      result = r.iterative ? r.iterative->Run(s, samples.View(), sink, residuals)
                           : Reconstructor::Run(s, samples.View(), sink);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // A KeyboardInterrupt, or what the progress callable raised, comes first.
  sink.Rethrow();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const ArgumentError&) {
      throw;
    } catch (const Error& e) {
      throw Error(messages.Text(e.what()));
    }
  }
  const int dims = fan ? data.Dimensions() : 3;
  const py::tuple spacing = StackArray::Triple(result->volume.spacing);
  const py::tuple origin = StackArray::Triple(result->volume.origin);
  py::array volume = StackArray::Of(std::move(result->volume), dims);
  const std::string deadPixels =
      correction && correction->DeadPixels() > 0 ? correction->DeadPixelReport() : "";
  py::tuple parts = py::make_tuple(volume, spacing, origin, result->seconds,
                                   reinterpret_cast<std::uintptr_t>(result->inputSamples),
                                   r.iterative ? r.iterative->Who() : s.FilterName(), deadPixels,
                                   IncompleteCoverage(s, "fov="), tomoGpuEngineKindName(s.engine));
  if (r.iterative) return py::make_tuple(parts, py::array_t<double>(residuals.size(), residuals.data()));
  return parts;
}

}  // namespace

void ReconstructionBinding::Bind(py::module_& m) {
  m.def(
      "reconstruct",
      [](const std::string& beam, py::array samples, py::object geometry,
         std::optional<std::vector<long long>> size, std::optional<std::vector<double>> fov,
         std::string filter, std::string interpolation, std::string engine, int blocks, bool intensity,
         std::optional<double> emptyLevel, std::optional<py::array> emptyScan, std::optional<py::array> flat,
         std::optional<py::array> dark, bool strict, bool repairNonfinite, py::object shortScan,
         py::object offsetDetector, py::object allowShortRange, py::object ramp, py::object cutoff,
         py::object progress, std::optional<py::dict> iterative) {
        Request r;
        r.beam = beam == "cone" ? Beam::Cone : Beam::Fan;
        r.size = std::move(size);
        r.fov = std::move(fov);
        r.filter = std::move(filter);
        r.interpolation = std::move(interpolation);
        r.engine = std::move(engine);
        r.blocks = blocks;
        r.intensity = intensity;
        r.emptyLevel = emptyLevel;
        r.strict = strict;
        r.repairNonfinite = repairNonfinite;
        r.shortScan = std::move(shortScan);
        r.offsetDetector = std::move(offsetDetector);
        r.allowShortRange = std::move(allowShortRange);
        r.ramp = std::move(ramp);
        r.cutoff = std::move(cutoff);
        if (iterative) r.iterative.emplace(*iterative);
        return Reconstruct(r, std::move(samples), std::move(geometry), std::move(emptyScan), std::move(flat),
                           std::move(dark), std::move(progress));
      },
      py::arg("beam"), py::arg("samples"), py::arg("geometry"), py::kw_only(), py::arg("size") = py::none(),
      py::arg("fov") = py::none(), py::arg("filter") = "fast", py::arg("interpolation") = "linear",
      py::arg("engine") = "auto", py::arg("blocks") = 1, py::arg("intensity") = false,
      py::arg("empty_level") = py::none(), py::arg("empty_scan") = py::none(), py::arg("flat") = py::none(),
      py::arg("dark") = py::none(), py::arg("strict") = false, py::arg("repair_nonfinite") = false,
      py::arg("short_scan") = py::none(), py::arg("offset_detector") = py::none(),
      py::arg("allow_short_range") = py::none(), py::arg("ramp") = py::none(), py::arg("cutoff") = py::none(),
      py::arg("progress") = py::none(), py::arg("iterative") = py::none(),
      "(volume, spacing, origin, seconds, input address, filter, dead-pixel report, incomplete-coverage "
      "note, engine): the reconstruction behind "
      "fbp() and fdk(); with `iterative` (the settings of sirt(), sart(), cgls(), tv()) that tuple and the "
      "residuals.");
}

}  // namespace tomorecon::python
