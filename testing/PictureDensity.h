#pragma once
// Region payloads that state a resolution, as pictures from a scanner or a
// high-DPI screen do: a PNG pHYs chunk, a JPEG's JFIF density, a bitmap's
// pixels per metre. A correct decoder draws them at their pixel size anyway.
#include "base/Bytes.h"

namespace korv::test {

// The payload (PNG, JPEG or BMP) stating `dpi` dots per inch; any density
// it stated before is replaced. Other bytes come back unchanged.
Bytes WithDensity(const Bytes& payload, int dpi);

}  // namespace korv::test
