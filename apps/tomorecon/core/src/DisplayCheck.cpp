#include "DisplayCheck.h"

#include "Error.h"
#include "tomoGlContextProvider.h"

namespace tomorecon {

namespace {

struct ProbeResult {
  bool opened = false;
  std::string text;  // the description, or the reason
};

// Once per process: the context kind and the driver do not change.
const ProbeResult& Probe() {
  static const ProbeResult result = [] {
    ProbeResult r;
    std::string problem;
    r.opened = tomoGlContextProvider::Probe(&r.text, &problem);
    if (!r.opened) r.text = problem;
    while (!r.text.empty() && (r.text.back() == '\n' || r.text.back() == ' ')) r.text.pop_back();
    return r;
  }();
  return result;
}

}  // namespace

void DisplayCheck::Require() {
  if (!Probe().opened) throw Error(Probe().text);
}

bool DisplayCheck::Opens() { return Probe().opened; }

std::string DisplayCheck::Describe() { return Probe().opened ? Probe().text : "none: " + Probe().text; }

}  // namespace tomorecon
