#include "PhantomChoice.h"

#include "Error.h"

namespace tomorecon {

PhantomShape PhantomChoice::ParseShape(const std::string& name) {
  if (name == "shepp-logan") return PhantomShape::SheppLogan;
  if (name == "shepp-logan-3d") return PhantomShape::SheppLogan3D;
  if (name == "disk" || name == "ball") return PhantomShape::Disk;
  if (name == "point") return PhantomShape::Point;
  throw Error("unknown phantom '" + name + "' (shepp-logan, shepp-logan-3d, disk, ball, point)");
}

}  // namespace tomorecon
