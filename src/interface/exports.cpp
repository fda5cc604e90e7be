// The nine exported functions.  Each guards the C boundary: nothing thrown
// inside (only an exhausted heap can throw) crosses into the host.
#include "talvbarcd.h"

#include "interface/parameters.h"
#include "interface/recognition.h"
#include "interface/small_exports.h"
#include "symbologies/upce_expansion.h"

extern "C" {

TALV_API int32_t TALV_CALL TALV_ProcessBarcode(BarcodeRequest* request, void* results) {
    try {
        return talv::api::ProcessBarcode(request, results);
    } catch (...) {
        return TALV_ERR_NO_MEMORY;
    }
}

TALV_API int32_t TALV_CALL TALV_ProcessBarcodeStr(const char* parameters, BarcodeRequest* request, void* results) {
    try {
        return talv::api::ProcessBarcodeStr(parameters, request, results);
    } catch (...) {
        return TALV_ERR_NO_MEMORY;
    }
}

TALV_API int32_t TALV_CALL TALV_SetParm(int32_t id, void* value) {
    return talv::api::SetParm(id, static_cast<const int32_t*>(value));
}

TALV_API int32_t TALV_CALL TALV_GetParm(uint32_t id, void* out) {
    return talv::api::GetParm(id, out);
}

TALV_API int32_t TALV_CALL TALVSetParmStr(const char* parameters, BarcodeRequest* request) {
    try {
        return talv::api::SetParmStr(parameters, request);
    } catch (...) {
        return 0;
    }
}

TALV_API int32_t TALV_CALL TALVGetParmStr(char* out, int32_t size, BarcodeRequest* request) {
    try {
        return talv::api::GetParmStr(out, size, request);
    } catch (...) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return TALV_ERR_BUFFER_TOO_SMALL;
    }
}

TALV_API int32_t TALV_CALL TALV_CallDialogStr(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4) {
    return talv::api::CallDialogStr(a1, a2, a3, a4);
}

TALV_API int32_t TALV_CALL TALV_UnloadDll(void) {
    return 0;
}

TALV_API int32_t TALV_CALL TALV_Expand_UPC_E_to_UPC_A(const char* source, char* destination,
                                                      uint32_t* numberSystem) {
    return talv::symbologies::ExpandUpcEToUpcA(source, destination, numberSystem) ? 1 : 0;
}

}  // extern "C"
