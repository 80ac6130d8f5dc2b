#include "tomoTiledPrograms.h"

#include <string>

namespace {
// The fragment program of a group of `group` projections: `sample` is the
// lookup of projection i, given its s (and t) in "s<i>" and "t<i>".
std::string FragmentProgram(int group, bool fan) {
  std::string text = "void fShader(float4 tile : TEXCOORD0, float2 wpos : WPOS, ";
  if (fan)
    for (int i = 0; i < group; ++i)
      text += "uniform sampler1DARRAY projectDataTex" + std::to_string(i) + ", ";
  else
    text += "uniform sampler2DARRAY projectDataTex, ";
  for (int i = 0; i < group; ++i) {
    const std::string n = std::to_string(i);
    text += "uniform float4 projS" + n + ", ";
    if (!fan) text += "uniform float4 projT" + n + ", ";
    text += "uniform float4 projW" + n + ", ";
  }
  text += "out float col0 : COLOR0) { float4 p = float4(wpos.x - tile.x, wpos.y - tile.y, tile.z, 1.0); ";
  for (int i = 0; i < group; ++i) {
    const std::string n = std::to_string(i);
    text += "float r" + n + " = 1.0 / dot(projW" + n + ", p); ";
    if (fan)
      text += "float v" + n + " = tex1DARRAY(projectDataTex" + n + ", float2(dot(projS" + n + ", p) * r" + n +
              ", tile.w)).x; ";
    else
      text += "float v" + n + " = tex2DARRAY(projectDataTex, float3(dot(projS" + n + ", p) * r" + n +
              ", dot(projT" + n + ", p) * r" + n + ", " + n + ")).x; ";
  }
  text += "col0 = ";
  for (int i = 0; i < group; ++i) {
    const std::string n = std::to_string(i);
    text += (i > 0 ? " + v" : "v") + n + " * r" + n + " * r" + n;
  }
  text += "; }";
  return text;
}
}  // namespace

const char TiledVertexProgram[] =
    "void vShader(in float4 position : POSITION, in float4 tile : TEXCOORD0, out float4 oPosition : "
    "POSITION, out float4 oTile : TEXCOORD0, uniform float4x4 mvpMatrix) { oPosition = "
    "mul(mvpMatrix, position); oTile = tile; }";

const char* TiledConeBeamFragmentProgram() {
  static const std::string text = FragmentProgram(8, false);
  return text.c_str();
}

const char* TiledFanBeamFragmentProgram() {
  static const std::string text = FragmentProgram(7, true);
  return text.c_str();
}
