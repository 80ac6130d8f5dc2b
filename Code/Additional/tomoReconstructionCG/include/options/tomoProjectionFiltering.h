#ifndef tomoProjectionFiltering_h
#define tomoProjectionFiltering_h

#include <cstddef>
#include <string>

#include "tomoConeBeamGeometry.h"
#include "tomoFanBeamGeometry.h"
#include "tomoRedundancyWeights.h"
#include "tomoScanOptions.h"

// What filtering a scan's projections will involve, answered before any
// filtering: what an application checks, plans and reports with the same
// rules the filters apply.  One overload per beam.

// Empty when the geometry can be filtered with these options, otherwise the
// reason.
std::string tomoCheckFiltering(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options);
std::string tomoCheckFiltering(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options);

// Bytes one projection filter allocates for a geometry the check accepts (a
// cone-beam window of `rowCount` rows when it is positive).
std::size_t tomoFilteringWorkBytes(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options);
std::size_t tomoFilteringWorkBytes(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options,
                                   int rowCount = 0);

// The redundancy the weights see: the angular range and the fan angles of
// the edges of the filtered data, with the options' requests.
tomoRedundancyScan tomoFilteringRedundancy(const tomoFanBeamGeometry& geometry,
                                           const tomoScanOptions& options);
tomoRedundancyScan tomoFilteringRedundancy(const tomoConeBeamGeometry& geometry,
                                           const tomoScanOptions& options);

// The detector the filtered projections lie on: the scan's own, or a
// shifted detector widened so that it reaches its farther edge on both sides.
tomoFanBeamGeometry tomoFilteredGeometry(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options);
tomoConeBeamGeometry tomoFilteredGeometry(const tomoConeBeamGeometry& geometry,
                                          const tomoScanOptions& options);

#endif
