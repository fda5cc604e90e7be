// Placeholder driver: finds nothing until the scan engine is built.
#include "linear/read_barcode.h"

namespace talv::linear {

int ReadBarCode(image::ImgHnd* /*image*/, RecognitionState* state, image::ImgHnd* /*unknownList*/) {
    state->EntryCount = 0;
    return kRoiExhausted;
}

}  // namespace talv::linear
