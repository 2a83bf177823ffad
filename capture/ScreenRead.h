#pragma once

namespace korv {

// How a delta frame reads the screen: one row at a time (a copy per sampled
// row and per changed region), or the whole screen copied once into the
// staging surface, from which rows and regions are taken in memory.
enum class ScreenRead { Rows, WholeScreen };

}  // namespace korv
