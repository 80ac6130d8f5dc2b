#ifndef TOMO_PLATFORM_CG_CGTYPE_H
#define TOMO_PLATFORM_CG_CGTYPE_H

#include <Cg/cg.h>

#include <string>

namespace tomo::cg {

enum class Scalar { Void, Bool, Int, Float, Half };

enum class SamplerKind { None, Sampler1D, Sampler2D, Sampler3D, SamplerRect, Sampler1DArray, Sampler2DArray };

// A value type of the supported subset: a scalar, a vector of 2 to 4
// components, a 4x4 matrix, or a sampler.  half is kept apart from float only
// for reflection and messages; both are single precision in the generated code.
struct Type {
  Scalar scalar = Scalar::Void;
  int size = 1;
  bool matrix = false;
  SamplerKind sampler = SamplerKind::None;

  static Type makeVoid() { return Type{}; }
  static Type makeScalar(Scalar s) { return Type{s, 1, false, SamplerKind::None}; }
  static Type makeVector(Scalar s, int n) { return Type{s, n, false, SamplerKind::None}; }
  static Type makeMatrix(Scalar s) { return Type{s, 4, true, SamplerKind::None}; }
  static Type makeSampler(SamplerKind k) { return Type{Scalar::Void, 1, false, k}; }

  bool isVoid() const { return scalar == Scalar::Void && sampler == SamplerKind::None; }
  bool isSampler() const { return sampler != SamplerKind::None; }
  bool isFloating() const { return scalar == Scalar::Float || scalar == Scalar::Half; }
  bool isNumeric() const { return !matrix && !isSampler() && (isFloating() || scalar == Scalar::Int); }
  bool isScalar() const { return !matrix && !isSampler() && scalar != Scalar::Void && size == 1; }
  bool isVector() const { return !matrix && !isSampler() && scalar != Scalar::Void && size > 1; }
  bool isBool() const { return scalar == Scalar::Bool && size == 1 && !matrix; }
  int components() const { return matrix ? 16 : size; }

  // Same shape, with half and float taken as one.
  bool sameShape(const Type& o) const;

  std::string cgName() const;
  std::string glslName() const;
  CGtype cgType() const;
};

// Parses a Cg type keyword ("float3", "half4x4", "samplerRECT"...).  Returns
// false for anything that is not a type name of the subset.
bool typeFromKeyword(const std::string& word, Type& out);
// True for type-like words Cg knows but the subset does not ("float3x3", "fixed"...).
bool isUnsupportedTypeWord(const std::string& word);

}  // namespace tomo::cg

#endif
