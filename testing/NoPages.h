#pragma once
// An allocation seam that never finds memory, for the paths that must cope
// with that.
#include <cstddef>

namespace korv::test {

inline void* NoPages(std::size_t) { return nullptr; }

}  // namespace korv::test
