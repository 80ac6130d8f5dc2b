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

#endif
