// The image as the DataMatrix reader sees it.
#pragma once

#include <cstdint>

#include "image/bit_raster.h"
#include "image/geometry.h"

namespace talv::datamatrix {

using image::Point;

using DmImage = image::BitRaster;

}  // namespace talv::datamatrix
