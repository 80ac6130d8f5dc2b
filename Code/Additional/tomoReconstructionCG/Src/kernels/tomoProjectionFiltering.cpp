#include "tomoProjectionFiltering.h"

#include "tomoConeBeamProjectionFilter.h"
#include "tomoFanBeamRowFilter.h"

std::string tomoCheckFiltering(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options) {
  return tomoFanBeamRowFilter::Check(geometry, options);
}

std::string tomoCheckFiltering(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options) {
  return tomoConeBeamProjectionFilter::Check(geometry, options);
}

std::size_t tomoFilteringWorkBytes(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options) {
  return tomoFanBeamRowFilter::WorkBytes(geometry, options);
}

std::size_t tomoFilteringWorkBytes(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options,
                                   int rowCount) {
  return tomoConeBeamProjectionFilter::WorkBytes(geometry, options, rowCount);
}

tomoRedundancyScan tomoFilteringRedundancy(const tomoFanBeamGeometry& geometry,
                                           const tomoScanOptions& options) {
  return tomoFanBeamRowFilter::Redundancy(geometry, options);
}

tomoRedundancyScan tomoFilteringRedundancy(const tomoConeBeamGeometry& geometry,
                                           const tomoScanOptions& options) {
  return tomoConeBeamProjectionFilter::Redundancy(geometry, options);
}

tomoFanBeamGeometry tomoFilteredGeometry(const tomoFanBeamGeometry& geometry,
                                         const tomoScanOptions& options) {
  return tomoFanBeamRowFilter::OutputGeometryOf(geometry, options);
}

tomoConeBeamGeometry tomoFilteredGeometry(const tomoConeBeamGeometry& geometry,
                                          const tomoScanOptions& options) {
  return tomoConeBeamProjectionFilter::OutputGeometryOf(geometry, options);
}
