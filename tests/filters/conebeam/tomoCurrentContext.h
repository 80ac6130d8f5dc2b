#ifndef tomoCurrentContext_h
#define tomoCurrentContext_h

// Whether any OpenGL context is current on the calling thread: after a run
// (or a backprojector's deletion) none may be.  Kept apart because the GLX
// header's macros clash with names used elsewhere.
bool tomoAnyContextCurrent();

#endif
