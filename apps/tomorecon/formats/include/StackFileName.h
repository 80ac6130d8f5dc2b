#pragma once

#include <string>

namespace tomorecon {

// What a stack's file name says of its format, for readers and writers alike.

// The name's extension in lower case (".mha"); empty when it has none.
std::string StackFileExtension(const std::string& path);
bool IsMetaImageExtension(const std::string& extension);
bool IsTiffExtension(const std::string& extension);
// Throws Error unless a volume can be written under this name (MetaImage or
// TIFF; compressed only as MetaImage).
void CheckStackOutputName(const std::string& path, bool compress);

}  // namespace tomorecon
