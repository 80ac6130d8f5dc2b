#include "StackFiles.h"

#include <optional>
#include <sstream>

#include "Error.h"
#include "InputFile.h"
#include "MetaImageReader.h"
#include "OutputSet.h"
#include "StackFileName.h"
#include "StackOutput.h"
#include "TiffStackReader.h"

namespace tomorecon {

std::string StackFiles::Extension(const std::string& path) { return StackFileExtension(path); }

SampleStack StackFiles::Read(const std::string& path, const std::optional<RawLayout>& raw) {
  if (raw) return RawReader::Read(path, *raw);
  const std::string ext = Extension(path);
  if (IsMetaImageExtension(ext)) return MetaImageReader::Read(path);
  if (IsTiffExtension(ext)) return TiffStackReader::Read(path);
  RefuseUnknownType(path);
}

void StackFiles::RefuseUnknownType(const std::string& path) {
  InputFile::RequireRegular(path);
  throw Error(path +
              ": unknown file type; use .mha, .mhd, .tif or .tiff, or give the raw layout with --raw-size");
}

SampleStack StackFiles::ReadPart(const std::string& path, const std::optional<RawLayout>& raw, int first,
                                 int count, RowRange rows) {
  const std::string ext = Extension(path);
  if (!raw && !IsMetaImageExtension(ext) && !IsTiffExtension(ext))
    throw Error(path +
                ": unknown file type; use .mha, .mhd, .tif or .tiff, or give the raw layout with --raw-size");
  std::optional<MetaImageHeader> header;
  std::optional<TiffStackFormat> tiff;
  long long width = 0;
  ElementType type = ElementType::Float32;
  if (raw) {
    width = raw->nx;
    type = raw->type;
  } else if (IsMetaImageExtension(ext)) {
    header = MetaImageReader::ReadHeader(path);
    width = header->size[0];
    type = header->type;
  } else {
    tiff = TiffStackReader::ReadFormat(path);
    width = tiff->width;
    type = tiff->type;
  }
  SampleStack part(type, width, rows.Count(), count);
  const std::size_t bandBytes = part.SliceCount() * Info(type).size;
  // Images outside the range are skipped.
  const FrameSink sink{[&part, bandBytes, first, count](int k) {
                         return k < first || k >= first + count
                                    ? nullptr
                                    : part.Bytes() + bandBytes * static_cast<std::size_t>(k - first);
                       },
                       {}};
  if (raw)
    RawReader::ReadSlices(path, *raw, rows, sink);
  else if (header)
    MetaImageReader::ReadSlices(path, *header, rows, sink);
  else
    TiffStackReader::ReadPages(path, *tiff, rows, sink);
  return part;
}

void StackFiles::CheckWritable(const std::string& path, bool compress) {
  CheckStackOutputName(path, compress);
}

void StackFiles::Write(const std::string& path, const SampleStack& stack, const std::string& comment,
                       bool compress) {
  OutputSet outputs;
  StackOutput output(outputs, path, compress);
  output.Write(stack, comment);
  outputs.CommitAll();
}

std::vector<std::string> StackFiles::InputFiles(const std::string& path,
                                                const std::optional<RawLayout>& raw) {
  std::vector<std::string> files{path};
  if (!raw && IsMetaImageExtension(Extension(path))) {
    const std::string data = MetaImageReader::DataPath(path, MetaImageReader::ReadHeader(path));
    if (data != path) files.push_back(data);
  }
  return files;
}

std::array<long long, 3> StackFiles::ReadSize(const std::string& path, const std::optional<RawLayout>& raw) {
  if (raw) {
    RawReader::Check(path, *raw);
    return {raw->nx, raw->ny, raw->nz};
  }
  const std::string ext = Extension(path);
  if (IsTiffExtension(ext)) return TiffStackReader::ReadSize(path);
  if (!IsMetaImageExtension(ext)) RefuseUnknownType(path);
  const MetaImageHeader h = MetaImageReader::ReadHeader(path);
  return h.size;
}

std::string StackFiles::Describe(const std::string& path, const std::optional<RawLayout>& raw) {
  std::ostringstream out;
  if (raw) {
    // The size against the layout is all a raw file has to say.
    RawReader::Check(path, *raw);
    out << "format: raw\nsize: " << raw->nx << " x " << raw->ny << " x " << raw->nz
        << "\nelement type: " << Info(raw->type).shortName
        << "\nbyte order: " << (raw->bigEndian ? "big" : "little") << "-endian\n";
    return out.str();
  }
  const std::string ext = Extension(path);
  if (IsTiffExtension(ext)) return TiffStackReader::Describe(path);
  if (!IsMetaImageExtension(ext)) RefuseUnknownType(path);
  const MetaImageHeader h = MetaImageReader::ReadHeader(path);
  out << "format: MetaImage\nsize: " << h.size[0] << " x " << h.size[1];
  if (h.ndims == 3) out << " x " << h.size[2];
  out << "\nelement type: " << Info(h.type).metName << " (" << Info(h.type).shortName
      << ")\nbyte order: " << (h.bigEndian ? "big" : "little") << "-endian\nspacing: " << h.spacing[0] << " "
      << h.spacing[1] << " " << h.spacing[2] << "\norigin: " << h.origin[0] << " " << h.origin[1] << " "
      << h.origin[2] << "\ndata file: " << h.dataFile << (h.compressed ? " (zlib-compressed)" : "") << "\n";
  if (!h.comment.empty()) out << "comment: " << h.comment << "\n";
  return out.str();
}

}  // namespace tomorecon
