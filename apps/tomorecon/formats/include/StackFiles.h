#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "FrameRows.h"
#include "RawReader.h"
#include "SampleStack.h"

namespace tomorecon {

// Chooses the reader or writer for a file: .mha and .mhd are MetaImage,
// .tif and .tiff are TIFF stacks, and any file read with a raw layout is raw.
class StackFiles {
 public:
  static SampleStack Read(const std::string& path, const std::optional<RawLayout>& raw);
  // Rows `rows` of images [first, first + count) as a stack of nx x rows x
  // count, read without holding the rest of the file in memory.
  static SampleStack ReadPart(const std::string& path, const std::optional<RawLayout>& raw, int first,
                              int count, RowRange rows);
  // Every file Read() opens (a .mhd header and its data file), so that no
  // output of a command replaces one of them.
  static std::vector<std::string> InputFiles(const std::string& path, const std::optional<RawLayout>& raw);
  // Writes MetaImage or TIFF by the name's extension, complete or not at all
  // (StackOutput, for commands that reserve their outputs before the work).
  // With `compress`, MetaImage is written zlib-compressed.
  static void Write(const std::string& path, const SampleStack& stack, const std::string& comment = "",
                    bool compress = false);
  // The header as text: format, sizes, element type, byte order, spacing.
  static std::string Describe(const std::string& path, const std::optional<RawLayout>& raw);
  // nx, ny, nz from the header (raw: from the layout, checked against the file size).
  static std::array<long long, 3> ReadSize(const std::string& path, const std::optional<RawLayout>& raw);
  // Throws Error unless the name has an extension Write understands (and,
  // with `compress`, is a MetaImage name).
  static void CheckWritable(const std::string& path, bool compress = false);
  // The name's extension with its dot, in lower case; empty when it has none.
  static std::string Extension(const std::string& path);
  // The Error for a name no reader takes: one that names nothing (a mistyped
  // file or folder) cannot be opened; any other file has an unknown type.
  [[noreturn]] static void RefuseUnknownType(const std::string& path);
};

}  // namespace tomorecon
