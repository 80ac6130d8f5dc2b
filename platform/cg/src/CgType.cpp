#include "CgType.h"

#include <regex>

namespace tomo::cg {

bool Type::sameShape(const Type& o) const {
  auto norm = [](Scalar s) { return s == Scalar::Half ? Scalar::Float : s; };
  return norm(scalar) == norm(o.scalar) && size == o.size && matrix == o.matrix && sampler == o.sampler;
}

std::string Type::cgName() const {
  switch (sampler) {
    case SamplerKind::Sampler1D:
      return "sampler1D";
    case SamplerKind::Sampler2D:
      return "sampler2D";
    case SamplerKind::Sampler3D:
      return "sampler3D";
    case SamplerKind::SamplerRect:
      return "samplerRECT";
    case SamplerKind::Sampler1DArray:
      return "sampler1DARRAY";
    case SamplerKind::Sampler2DArray:
      return "sampler2DARRAY";
    case SamplerKind::None:
      break;
  }
  std::string base;
  switch (scalar) {
    case Scalar::Void:
      return "void";
    case Scalar::Bool:
      base = "bool";
      break;
    case Scalar::Int:
      base = "int";
      break;
    case Scalar::Float:
      base = "float";
      break;
    case Scalar::Half:
      base = "half";
      break;
  }
  if (matrix) return base + "4x4";
  if (size > 1) return base + std::to_string(size);
  return base;
}

std::string Type::glslName() const {
  switch (sampler) {
    case SamplerKind::Sampler1D:
      return "sampler1D";
    case SamplerKind::Sampler2D:
      return "sampler2D";
    case SamplerKind::Sampler3D:
      return "sampler3D";
    case SamplerKind::SamplerRect:
      return "sampler2DRect";
    case SamplerKind::Sampler1DArray:
      return "sampler1DArray";
    case SamplerKind::Sampler2DArray:
      return "sampler2DArray";
    case SamplerKind::None:
      break;
  }
  if (matrix) return "mat4";
  switch (scalar) {
    case Scalar::Void:
      return "void";
    case Scalar::Bool:
      return size == 1 ? "bool" : "bvec" + std::to_string(size);
    case Scalar::Int:
      return size == 1 ? "int" : "ivec" + std::to_string(size);
    case Scalar::Float:
    case Scalar::Half:
      return size == 1 ? "float" : "vec" + std::to_string(size);
  }
  return "void";
}

CGtype Type::cgType() const {
  switch (sampler) {
    case SamplerKind::Sampler1D:
      return CG_SAMPLER1D;
    case SamplerKind::Sampler2D:
      return CG_SAMPLER2D;
    case SamplerKind::Sampler3D:
      return CG_SAMPLER3D;
    case SamplerKind::SamplerRect:
      return CG_SAMPLERRECT;
    case SamplerKind::Sampler1DArray:
      return CG_SAMPLER1DARRAY;
    case SamplerKind::Sampler2DArray:
      return CG_SAMPLER2DARRAY;
    case SamplerKind::None:
      break;
  }
  if (scalar == Scalar::Float) {
    if (matrix) return CG_FLOAT4x4;
    static const CGtype v[] = {CG_FLOAT, CG_FLOAT2, CG_FLOAT3, CG_FLOAT4};
    return v[size - 1];
  }
  if (scalar == Scalar::Half) {
    if (matrix) return CG_HALF4x4;
    static const CGtype v[] = {CG_HALF, CG_HALF2, CG_HALF3, CG_HALF4};
    return v[size - 1];
  }
  if (scalar == Scalar::Int && size == 1 && !matrix) return CG_INT;
  if (scalar == Scalar::Bool && size == 1 && !matrix) return CG_BOOL;
  return CG_UNKNOWN_TYPE;
}

bool typeFromKeyword(const std::string& w, Type& out) {
  if (w == "void") {
    out = Type::makeVoid();
    return true;
  }
  if (w == "bool") {
    out = Type::makeScalar(Scalar::Bool);
    return true;
  }
  if (w == "int") {
    out = Type::makeScalar(Scalar::Int);
    return true;
  }
  if (w == "sampler1D") {
    out = Type::makeSampler(SamplerKind::Sampler1D);
    return true;
  }
  if (w == "sampler2D") {
    out = Type::makeSampler(SamplerKind::Sampler2D);
    return true;
  }
  if (w == "sampler3D") {
    out = Type::makeSampler(SamplerKind::Sampler3D);
    return true;
  }
  if (w == "samplerRECT") {
    out = Type::makeSampler(SamplerKind::SamplerRect);
    return true;
  }
  if (w == "sampler1DARRAY") {
    out = Type::makeSampler(SamplerKind::Sampler1DArray);
    return true;
  }
  if (w == "sampler2DARRAY") {
    out = Type::makeSampler(SamplerKind::Sampler2DArray);
    return true;
  }
  Scalar s;
  std::string rest;
  if (w.compare(0, 5, "float") == 0) {
    s = Scalar::Float;
    rest = w.substr(5);
  } else if (w.compare(0, 4, "half") == 0) {
    s = Scalar::Half;
    rest = w.substr(4);
  } else
    return false;
  if (rest.empty()) {
    out = Type::makeScalar(s);
    return true;
  }
  if (rest == "2" || rest == "3" || rest == "4") {
    out = Type::makeVector(s, rest[0] - '0');
    return true;
  }
  if (rest == "4x4") {
    out = Type::makeMatrix(s);
    return true;
  }
  return false;
}

bool isUnsupportedTypeWord(const std::string& w) {
  static const std::regex pattern(
      "(float|half|fixed|int|bool|double|uint)([1-4](x[1-4])?)?|fixed|double|sampler|samplerCUBE|"
      "samplerBUF|samplerRBUF|sampler2DMS|sampler2DMSARRAY|string|texture");
  Type t;
  return !typeFromKeyword(w, t) && std::regex_match(w, pattern);
}

}  // namespace tomo::cg
