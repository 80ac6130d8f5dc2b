#ifndef tomoNativeEngineThreads_h
#define tomoNativeEngineThreads_h

#include <string>

// Threads the processor engine backprojects with: the processors the process
// may use (at least 1).  TOMO_NATIVE_THREADS, when set to a positive number,
// asks for that many instead (benchmarks and tests of the thread count).
int tomoNativeEngineThreads();

// The instruction set the kernel runs on here, e.g. "AVX2".
std::string tomoNativeInstructionSet();

#endif
