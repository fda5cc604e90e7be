// Expands a UPC-E number through the installed library; a C++ host of the
// C header.   expand_upce 0425261  prints  04252610000 (system 0, ten digits)
#include <cstdio>
#include <string>

#include <talvbarcd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    char digits[32] = {};
    uint32_t system = 0;
    if (TALV_Expand_UPC_E_to_UPC_A(argv[1], digits, &system) != 1)
        return 1;
    std::printf("%u%s\n", unsigned(system), std::string(digits).c_str());
    return 0;
}
