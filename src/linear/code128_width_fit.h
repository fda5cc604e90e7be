// Direct reading of a decoding line's pixel widths as Code 128: the module
// size follows from the element count, characters are fitted by least
// squares on same-colour edge distances, and a fitted line is rewritten as
// the ideal module-width string of its characters.
#pragma once

#include "linear/recognition_state.h"

namespace talv::linear {

// Module widths of the Code 128 symbol characters (ISO/IEC 15417, Table 1):
// values 0 to 102, then start A, B and C (103 to 105); bar first.
inline constexpr const char* kCode128Patterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};
inline constexpr const char* kCode128Stop = "2331112";

// Fits the runs of the line; 0 with the module-width string in
// entry->Widths (reading order), or -1.  The string and its terminator must
// fit line->Capacity bytes, the size of entry->Widths.
int FitCode128Widths(CodeEntry* entry, ScanLine* line);

// Reverses a zero-terminated string in place.
void ReverseString(char* text);

}  // namespace talv::linear
