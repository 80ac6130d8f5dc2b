#ifndef tomoShaderPrograms_h
#define tomoShaderPrograms_h

// The backprojection programs, as Cg source text compiled at run time by the
// GPU classes.  Each text is one line without line breaks.
//
// Vertex programs (entry "vShader"): oPosition = mvpMatrix * position and, for
// every projection i of the group, texCoordProj_i = texMatrix_i * position.
//
// Fragment programs (entry "fShader"): for every projection i, sample the
// filtered projection at the projective coordinate t_i.xy / t_i.w, divide the
// sample by t_i.w twice (the varying part of the divergent-beam distance
// weight), add the group's samples and the accumulator value of the pixel.

extern const char FanBeamVertexProgram[];
extern const char FanBeamFragmentProgram[];
extern const char ConeBeamVertexProgram[];
extern const char ConeBeamFragmentProgram[];
extern const char ConeBeamArrayFragmentProgram[];

// The layered variants draw every slice of a block in one pass into one layer
// each of a layered float target that adds what they return (additive
// blending), so the running sum is the target's own and the fragment programs
// return the group's sum alone: the same samples, weights and sums in the same
// order as above, the accumulator's value then added by the blender instead of
// the program.  The vertex programs take the slice's layer from the first
// texture coordinate of the vertex and send the quad to that layer.  The
// fan-beam variant draws the slices of one group in one pass from one set of
// seven 1-D array textures, one layer of rows per slice: it also hands the
// slice's layer to the fragment program, which samples each projection's row
// in that layer (no filtering between layers, so the same samples as from a
// 1-D texture holding the row alone).
extern const char FanBeamLayeredVertexProgram[];
extern const char FanBeamGroupSumFragmentProgram[];
extern const char ConeBeamLayeredVertexProgram[];
extern const char ConeBeamGroupSumFragmentProgram[];
extern const char ConeBeamArrayGroupSumFragmentProgram[];

#endif
