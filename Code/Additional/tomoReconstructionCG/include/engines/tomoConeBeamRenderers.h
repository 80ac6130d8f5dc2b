#ifndef tomoConeBeamRenderers_h
#define tomoConeBeamRenderers_h

#include "tomoGpuEngineKind.h"

// How many renderers draw a cone-beam run at once (tomoRendererSet).
//
// `requested` is the filter's setting: 0 lets the library choose, n >= 1
// asks for n.  Only the layered engine draws with several renderers, and
// only where contexts can be made on threads of their own (not when GLUT
// windows are forced: GLUT is not thread-safe): otherwise the run has one.
// The automatic choice is tomoAutomaticRenderers for the slices of width x
// height with this machine's processors (fewer if LP_NUM_THREADS says so),
// at most one per EGL display.
int tomoConeBeamRenderers(int requested, tomoGpuEngineKind kind, int width, int height);

// The renderers chosen by default for slices of width x height with `cores`
// processors, given a display of their own each (contexts on one display are
// drawn one after the other and gain nothing): two where a slice has at most
// cores / 2 tiles of 64 x 64, else one.
int tomoAutomaticRenderers(int width, int height, int cores);

// llvmpipe's rasteriser threads for each of `renderers` renderers drawing
// slices of width x height on `cores` processors (its LP_NUM_THREADS, one
// value for every display of the process): tomoRendererThreads' count for
// one renderer, shared out between them.
int tomoConeBeamRendererThreads(int width, int height, int cores, int renderers);

#endif
