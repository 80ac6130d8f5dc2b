#ifndef tomoGpuEngineSettings_h
#define tomoGpuEngineSettings_h

#include "tomoGpuEngineKind.h"

// How a filter's GPU engine accumulates the slices, the same setting on all
// four filters (Layered by default).  Both kinds give the same volume bit for
// bit; a value set here is used from the next run on.
class tomoGpuEngineSettings {
 public:
  void SetEngine(tomoGpuEngineKind kind) { EngineKind = kind; }
  tomoGpuEngineKind GetEngine() const { return EngineKind; }

 protected:
  tomoGpuEngineKind EngineKind = tomoGpuEngineKind::Layered;
};

#endif
