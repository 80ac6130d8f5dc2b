#include "tomoScanGeometrySetters.h"

#include "tomoConeBeamReconFromHelix.h"
#include "tomoFanBeamReconFromCirle.h"
#include "tomoProjectData.h"

void tomoSetScanGeometry(tomoProjectData& data, const tomoConeBeamGeometry& geometry, int frameRows) {
  // The detector's height is the whole detector's, whatever rows the frames hold.
  data.SetDetector(geometry.Columns, frameRows, geometry.DetectorWidth, geometry.DetectorHeight);
  data.DetectorColOffset = geometry.ColumnOffset;
  data.DetectorRowOffset = geometry.RowOffset;
  data.ProjectionNum = geometry.Projections;
  data.SetAngles(geometry.StartAngle, geometry.EndAngle);
  data.SetDistances(geometry.SourceToCenter, geometry.SourceToDetector);
}

void tomoSetScanGeometry(tomoProjectData& data, const tomoFanBeamGeometry& geometry, int slices) {
  // The fast fan-beam filter counts slices in DetectorColNum and channels in
  // DetectorRowNum.
  data.SetDetector(slices, geometry.Channels, geometry.DetectorWidth, 0.0);
  data.ChannelOffset = geometry.ChannelOffset;
  data.ProjectionNum = geometry.Projections;
  data.SetAngles(geometry.StartAngle, geometry.EndAngle);
  data.SetDistances(geometry.SourceToCenter, geometry.SourceToDetector);
}

void tomoSetScanGeometry(tomoConeBeamReconFromHelix& filter, const tomoConeBeamGeometry& geometry) {
  filter.SetStartAngle(geometry.StartAngle);
  filter.SetEndAngle(geometry.EndAngle);
  filter.SetDistances(geometry.SourceToCenter, geometry.SourceToDetector);
  filter.SetDetectorSize(geometry.DetectorWidth, geometry.DetectorHeight);
  filter.SetDetectorOffset(geometry.ColumnOffset, geometry.RowOffset);
}

void tomoSetScanGeometry(tomoFanBeamReconFromCirle& filter, const tomoFanBeamGeometry& geometry) {
  filter.SetStartAngle(geometry.StartAngle);
  filter.SetEndAngle(geometry.EndAngle);
  filter.SetDistances(geometry.SourceToCenter, geometry.SourceToDetector);
  filter.SetDetectorWidth(geometry.DetectorWidth);
  filter.SetChannelOffset(geometry.ChannelOffset);
}
