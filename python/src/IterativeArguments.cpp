#include "IterativeArguments.h"

#include <cmath>
#include <cstring>

#include "IterativeReconstructor.h"
#include "PythonErrors.h"

namespace py = pybind11;

namespace tomorecon::python {
namespace {

tomoIterativeMethod MethodOf(const std::string& name) {
  for (tomoIterativeMethod m : {tomoIterativeMethod::Sirt, tomoIterativeMethod::Sart,
                                tomoIterativeMethod::Cgls, tomoIterativeMethod::Tv})
    if (name == tomoIterativeMethodName(m)) return m;
  throw ArgumentError("unknown iterative method '" + name + "'");
}

// A share [from, to] of a whole run's progress; the whole run finishes once, at its end.
class ProgressShare : public ProgressSink {
 public:
  ProgressShare(ProgressSink& whole, double from, double to) : whole_(whole), from_(from), to_(to) {}
  void Update(long long value, long long range) override {
    if (range <= 0) return;
    constexpr long long kScale = 100000;
    const double fraction = std::min(1.0, static_cast<double>(value) / static_cast<double>(range));
    whole_.Update(std::llround(kScale * (from_ + (to_ - from_) * fraction)), kScale);
  }
  void Finish() override {}
  void Abandon() override {}
  bool StopRequested() const override { return whole_.StopRequested(); }

 private:
  ProgressSink& whole_;
  double from_, to_;
};

}  // namespace

IterativeArguments::IterativeArguments(const py::dict& settings) {
  who_ = settings["method"].cast<std::string>();
  settings_.Method = MethodOf(who_);
  settings_.Iterations = settings["iterations"].cast<int>();
  settings_.Subsets = settings["subsets"].cast<int>();
  settings_.Relaxation = settings["relaxation"].cast<double>();
  settings_.TvWeight = settings["tv_weight"].cast<double>();
  settings_.NonNegative = settings["nonnegative"].cast<bool>();
  settings_.Tolerance = settings["tolerance"].cast<double>();
  const std::string transpose =
      settings.contains("transpose") ? settings["transpose"].cast<std::string>() : "";
  if (transpose == "ray") settings_.Transpose = tomoIterativeTranspose::RayDriven;
  if (transpose == "voxel") settings_.Transpose = tomoIterativeTranspose::VoxelDriven;
  const py::object start = settings["start"];
  if (py::isinstance<py::str>(start)) {
    analyticStart_ = start.cast<std::string>() == "fdk";
  } else if (!start.is_none()) {
    start_ = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(start);
    if (!*start_)
      throw ArgumentError(who_ + ": start must be \"zero\", \"fdk\" or an array of the output grid");
  }
  const std::string refused = tomoIterativeReconstruction(settings_).Check();
  if (!refused.empty()) throw ArgumentError(who_ + ": " + refused);
}

void IterativeArguments::Check(const ReconstructionSetup& s) const {
  if ((settings_.Method == tomoIterativeMethod::Sart || settings_.Method == tomoIterativeMethod::Tv) &&
      settings_.Subsets > s.projections) {
    throw ArgumentError(who_ + ": subsets (" + std::to_string(settings_.Subsets) + ") is more than the " +
                        std::to_string(s.projections) + " projections");
  }
  if (start_) {
    const std::vector<py::ssize_t> grid =
        s.OutputSlices() == 1 && s.beam() == Beam::Fan && start_->ndim() == 2
            ? std::vector<py::ssize_t>{s.height, s.width}
            : std::vector<py::ssize_t>{s.OutputSlices(), s.height, s.width};
    std::vector<py::ssize_t> shape(start_->shape(), start_->shape() + start_->ndim());
    if (shape != grid) {
      std::string given, wanted;
      for (auto v : shape) given += (given.empty() ? "" : ", ") + std::to_string(v);
      for (auto v : grid) wanted += (wanted.empty() ? "" : ", ") + std::to_string(v);
      throw ArgumentError(who_ + ": start has the shape (" + given + "), the output grid (" + wanted + ")");
    }
  }
}

ReconstructionResult IterativeArguments::Run(const ReconstructionSetup& s, const SampleView& lineIntegrals,
                                             ProgressSink& progress, std::vector<double>& residuals) const {
  std::vector<float> start(static_cast<std::size_t>(s.width) * s.height * s.OutputSlices(), 0.0f);
  double first = 0.0;
  if (start_) {
    std::memcpy(start.data(), start_->data(), start.size() * sizeof(float));
  } else if (analyticStart_) {
    first = 0.1;
    ProgressShare share(progress, 0.0, first);
    start = Reconstructor::Run(s, lineIntegrals, share).volume.ToFloat();
  }
  ProgressShare share(progress, first, 1.0);
  IterativeResult run = IterativeReconstructor::Run(s, lineIntegrals, std::move(start), settings_, share);
  progress.Finish();
  residuals = std::move(run.residuals);
  ReconstructionResult result;
  result.volume = std::move(run.volume);
  result.seconds = run.seconds;
  result.inputSamples = lineIntegrals.Bytes();
  return result;
}

}  // namespace tomorecon::python
