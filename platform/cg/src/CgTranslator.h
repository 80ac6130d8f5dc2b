#ifndef TOMO_PLATFORM_CG_CGTRANSLATOR_H
#define TOMO_PLATFORM_CG_CGTRANSLATOR_H

#include "CgAst.h"

#include <Cg/cg.h>

#include <string>
#include <vector>

namespace tomo::cg {

enum class Stage { Vertex, Fragment };

// What reflection reports about one parameter of the entry function.
struct ReflectedParameter {
  std::string name;
  std::string semantic;  // upper case, empty for uniforms
  std::string glslName;  // name of the GLSL uniform; empty for varying parameters
  Type type;
  CGresource baseResource = CG_UNDEFINED;
  CGresource resource = CG_UNDEFINED;
  unsigned long resourceIndex = 0;
  CGdirection direction = CG_IN;
  CGvariability variability = CG_VARYING;
  int textureUnit = -1;  // samplers only
};

struct Translation {
  std::string glsl;
  std::vector<ReflectedParameter> parameters;
};

// Type-checks a parsed program and writes it as GLSL 1.20 for one stage.
//
// The entry function becomes an ordinary GLSL function whose varying
// parameters keep their in/out/inout direction; its uniform parameters become
// GLSL uniforms.  main() copies the fixed-function inputs into the entry's
// parameters and its outputs into the fixed-function outputs.  Every user name
// is prefixed so that none can meet a GLSL keyword or built-in.
//
// A Cg float4x4 M is held in the GLSL mat4 as its transpose: GLSL column i is
// Cg row i.  Hence mul(M, v) is written (v * M), mul(v, M) is (M * v),
// mul(A, B) is (B * A), M[i] stays M[i], and the 16 values of a constructor
// keep their order.
class CgTranslator {
 public:
  static Translation translate(const TranslationUnit& unit, Stage stage, const std::string& entry);
};

// GLSL name of a user identifier: "cg_" + the name with each '_' written "0_",
// which never yields a double underscore and never meets another user name.
std::string mangleIdentifier(const std::string& name);

}  // namespace tomo::cg

#endif
