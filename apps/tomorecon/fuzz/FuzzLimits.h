#pragma once

#include "SystemMemory.h"

// A crafted header may announce any size; refusing above 64 MiB keeps the
// fuzzer on parsing instead of on allocating.
inline void tomoreconFuzzLimits() { tomorecon::SystemMemory::SetLimit(64ull << 20); }
