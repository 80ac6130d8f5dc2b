#ifndef tomoTiledPrograms_h
#define tomoTiledPrograms_h

// The programs of the tiled engine (tomoTiledGpuEngine).  No texture
// coordinate is interpolated: the vertex program passes each slice's tile
// (its centre in window coordinates, its depth and its layer of rows) unchanged, and the
// fragment program forms the voxel's pixel within the tile from its window
// position.  Each projection i of a group is three uniform rows, projS<i>,
// projT<i> and projW<i> (fan beam: no T), giving s w, t w and w of the voxel
// (px, py) pixels from its tile's centre, in the slice at depth z as dot(row, (px, py, z, 1)); one
// reciprocal of w per projection then gives s, t and the weight 1 / w^2.
// The group's sum is the fragment's colour, added to the tile by the blender.
// So a voxel's value does not depend on where on the target its slice lies.

extern const char TiledVertexProgram[];
// Cone beam: the group's eight images in one 2-D array texture
// (projectDataTex, layer i for projection i).
const char* TiledConeBeamFragmentProgram();
// Fan beam: seven 1-D array textures (projectDataTex0 .. 6), a layer of rows
// per slice.
const char* TiledFanBeamFragmentProgram();

#endif
