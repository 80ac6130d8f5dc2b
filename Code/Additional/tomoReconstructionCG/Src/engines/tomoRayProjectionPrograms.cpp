#include "tomoRayProjectionPrograms.h"

// The texts are split over several C++ literals for reading only: each program is one line.

const char RayVertexProgram[] =
    "void vShader(in float4 position : POSITION, out float4 oPosition : POSITION, uniform "
    "float4x4 mvpMatrix) { oPosition = mul(mvpMatrix, position); }";

const char RayForwardFragmentProgram[] =
    "void fShader(float2 wpos : WPOS, uniform sampler3D volume, uniform float3 source, uniform "
    "float3 sourceRowStep, uniform float3 origin, uniform float3 columnStep, uniform float3 "
    "rowStep, uniform float3 boxMin, uniform float3 boxMax, uniform float3 texOrigin, uniform "
    "float3 texScale, uniform float maxStep, out float col0 : COLOR0) { float c = wpos.x - 0.5; "
    "float r = wpos.y - 0.5; float3 s = source + r * sourceRowStep; float3 dir = "
    "normalize(origin + c * columnStep + r * rowStep - s); float3 inv = (step(0.0, dir) * 2.0 - "
    "1.0) / max(abs(dir), float3(1e-9, 1e-9, 1e-9)); float3 ta = (boxMin - s) * inv; float3 tb = "
    "(boxMax - s) * inv; float3 tn = min(ta, tb); float3 tf = max(ta, tb); float t0 = "
    "max(max(max(tn.x, tn.y), tn.z), 0.0); float t1 = min(min(tf.x, tf.y), tf.z); float sum = "
    "0.0; if (t1 > t0) { float n = ceil((t1 - t0) / maxStep); float h = (t1 - t0) / n; float3 p "
    "= (s + (t0 + 0.5 * h) * dir - texOrigin) * texScale; float3 dp = (h * dir) * texScale; for "
    "(float i = 0.0; i < n; i += 1.0) { sum += tex3D(volume, p).x; p += dp; } sum *= h; } col0 = "
    "sum; }";

const char RayBackFragmentProgram[] =
    "void fShader(float2 wpos : WPOS, uniform samplerRECT views, uniform sampler2DARRAY "
    "projections, uniform float3 voxelOrigin, uniform float3 voxelStep, uniform float slice, "
    "uniform float viewCount, uniform float2 detectorScale, uniform float rowAffine, uniform "
    "float depthPower, uniform float3 distanceMask, out float col0 : COLOR0) { float4 x = "
    "float4(voxelOrigin + float3(wpos.x - 0.5, wpos.y - 0.5, slice) * voxelStep, 1.0); float sum "
    "= 0.0; for (float p = 0.0; p < viewCount; p += 1.0) { float4 mt = texRECT(views, "
    "float2(0.5, p + 0.5)); float4 mc = texRECT(views, float2(1.5, p + 0.5)); float4 mr = "
    "texRECT(views, float2(2.5, p + 0.5)); float4 src = texRECT(views, float2(3.5, p + 0.5)); "
    "float t = dot(mt, x); if (t > 0.0) { float c = dot(mc, x) / t; float rr = dot(mr, x); float "
    "r = lerp(rr / t, rr, rowAffine); float v = tex2DARRAY(projections, float3((c + 0.5) * "
    "detectorScale.x, (r + 0.5) * detectorScale.y, p)).x; float3 d = (x.xyz - src.xyz) * "
    "distanceMask; sum += v * src.w * length(d) / pow(t, depthPower); } } col0 = sum; }";
