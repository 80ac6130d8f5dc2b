#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "OutputSet.h"
#include "SampleStack.h"

namespace tomorecon {

// The --png, --png-slices, --png-planes and --window options: PNG pictures of
// chosen slices of a float volume, named <prefix>_<slice>.png, or of its
// orthogonal planes through the centre side by side, <prefix>_planes.png.
class SlicePictures {
 public:
  void Add(CLI::App& command);
  // Throws Error for slice numbers outside [0, slices), an empty window, a
  // wrong plane name or --png-planes without --png.
  void Check(int slices) const;
  // Reserves the pictures of a volume of `slices` slices in `outputs`; only
  // those of slices [first, first + count) when count is not negative (the
  // slab a process holds; the planes need the whole volume and are refused
  // then).
  void Reserve(OutputSet& outputs, int slices, int first = 0, int count = -1);
  // Writes the reserved pictures (committed with the set) from `volume`,
  // whose slice 0 is slice `firstSlice` of the whole volume; the files' names.
  std::vector<std::string> Write(const SampleStack& volume, int firstSlice = 0) const;
  bool Wanted() const { return !prefix_.empty(); }

  // One picture, in the slice's soft-tissue window (PictureWindow) unless lo < hi
  // are given: into its own file, or into one reserved by the caller.
  static std::string WriteSlice(const std::string& path, const SampleStack& volume, int slice,
                                const std::vector<double>& window);
  static void WriteSlice(AtomicOutputFile& file, const SampleStack& volume, int slice,
                         const std::vector<double>& window);

 private:
  std::vector<int> Slices(int slices) const;
  std::vector<double> Window() const;

  std::string prefix_;
  std::string slices_;
  std::string window_;
  std::string planes_;
  AtomicOutputFile* planesFile_ = nullptr;
  struct Reserved {
    int slice;
    AtomicOutputFile* file;
  };
  std::vector<Reserved> reserved_;
};

}  // namespace tomorecon
