#pragma once

#include <cstddef>
#include <functional>

namespace tomoPhantom {

// Runs body(begin, end) over disjoint ranges covering [0, count) on up to one
// thread per core and waits for all of them; the first exception a range
// throws is rethrown here.
void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace tomoPhantom
