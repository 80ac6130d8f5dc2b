#include "tomoBackProjectionUsingGPU.h"

#include "tomoReportError.h"

tomoBackProjectionUsingGPU::~tomoBackProjectionUsingGPU() {
  tomoReportDebug(this, "tomoBackProjectionUsingGPU", "Destructing tomoBackProjectionUsingGPU!");
}

void tomoBackProjectionUsingGPU::PrintSelf(std::ostream&) {}
