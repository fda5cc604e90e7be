#include "interface/filter_stage.h"

#include "image/filters.h"
#include "tiff/tiff_writer.h"

namespace talv::api {

void RunFilterStage(image::ImgHnd* image, std::uint32_t mask, bool groupFour, std::uint32_t optionWord) {
    if (image == nullptr) return;
    image::RunImageFilters(image, mask);
    if (mask == 0 || (optionWord & runtime::kOptionDumpImages) == 0) return;
    if (groupFour) {
        tiff::WriteTiffG4("c:\\filter.tif", image, nullptr);
    } else {
        tiff::WriteTiffPlain("c:\\filter.tif", image);
    }
}

}  // namespace talv::api
