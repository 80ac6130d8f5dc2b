#ifndef tomoConeBeamFrustum_h
#define tomoConeBeamFrustum_h

// The base texture matrix of a cone-beam projection, shared by both cone-beam
// GPU classes.  Arguments, all scaled to the rotation axis:
//   a  horizontal shift of the central ray (column offset times column pitch)
//   b  vertical shift of the central ray (row offset times row pitch)
//   c  source-to-centre distance R
//   d  detector width, e  detector height
//
// Applied to a point (x, y, z, 1) already rotated into the projection's frame,
// the matrix gives (s, t, z, w) with w = x + c, the depth along the central
// ray from the source at x = -c, and
//   s / w = a/d + 0.5 - (c/d) y / w   (0 at the outer edge of column 0,
//                                      1 at the outer edge of the last column)
//   t / w = b/e + 0.5 + (c/e) z / w   (the same across the rows)
// `frustum` receives the sixteen values column-major, as OpenGL takes them;
// `orthoDepth` the depth bound 2c of the orthographic view.
void tomoConeBeamFrustum(float a, float b, float c, float d, float e, float frustum[16], float& orthoDepth);

#endif
