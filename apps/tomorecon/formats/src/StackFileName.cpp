#include "StackFileName.h"

#include <algorithm>
#include <cctype>

#include "Error.h"

namespace tomorecon {

std::string StackFileExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool IsMetaImageExtension(const std::string& ext) { return ext == ".mha" || ext == ".mhd"; }

bool IsTiffExtension(const std::string& ext) { return ext == ".tif" || ext == ".tiff"; }

void CheckStackOutputName(const std::string& path, bool compress) {
  const std::string ext = StackFileExtension(path);
  if (!IsMetaImageExtension(ext) && !IsTiffExtension(ext))
    throw Error(path + ": output files must end in .mha, .mhd, .tif or .tiff");
  if (compress && !IsMetaImageExtension(ext))
    throw Error(path + ": --compress writes MetaImage (.mha, .mhd) only");
}

}  // namespace tomorecon
