// Placeholder filter stage: changes nothing until the filters are built.
#include "image/filters.h"

namespace talv::image {

int RunImageFilters(ImgHnd*, std::uint32_t) { return 0; }

int ApplyImageFilters(ImgHnd* image, std::uint32_t mask) { return RunImageFilters(image, mask); }

}  // namespace talv::image
