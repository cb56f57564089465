// Entry point of the stand-alone contour mesher, librinvol.so (first build:
// "cont.tmp" in, "gr2d.tmp" and "gr2d.fem" out) and librinvol2.so (second
// build: "simple.in" in, "gr2d.tmp" out), both in the current directory.
#pragma once

#include "platform/export.hpp"

#include <cstdint>

// Meshes the region of the contour file with 3-node triangles and returns 0
// once the mesh files are written.  A failure ends the process with a message
// and a non-zero status, leaving no mesh file behind.
PLATFORM_EXPORT std::int32_t RINVOL();
