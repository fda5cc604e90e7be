// A host built with nothing but the compiler and pkg-config:
//   c++ consumer.cpp $(pkg-config --cflags --libs talvbarcd)
// Reads a raw PBM file with the compact result layout and prints
// "symbology<TAB>text" per code.  Exit status 0 when a code was found.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <talvbarcd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    if (!(file >> magic >> width >> height) || magic != "P4" || width <= 0 || height <= 0 || width > 65535 ||
        height > 65535)
        return 2;
    file.get();  // the white space that ends the header
    const int stride = (width + 7) / 8;
    std::vector<unsigned char> pixels(std::size_t(stride) * std::size_t(height));
    if (!file.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size())))
        return 2;
    for (unsigned char& byte : pixels)
        byte = static_cast<unsigned char>(~byte);  // PBM: set bit black; the library: set bit white

    BarcodeRequest request{};
    request.ImageWidth = width;
    request.ImageHeight = height;
    request.ImageBytesPerLine = stride;
    request.ImagePixels = pixels.data();
    request.ImageBitsPerPixel = 1;
    request.ResultCapacity = 8;
    std::vector<BarcodeResultCompact> results(8);  // a first word other than 3: compact layout
    if (TALV_ProcessBarcode(&request, results.data()) != TALV_OK)
        return 2;
    for (int i = 0; i < request.ResultCount && i < 8; ++i) {
        const BarcodeResultCompact& r = results[std::size_t(i)];
        std::printf("%.*s\t%.*s\n", int(strnlen(r.SymbologyName, sizeof r.SymbologyName)), r.SymbologyName,
                    int(strnlen(r.Text, sizeof r.Text)), r.Text);
    }
    return request.ResultCount > 0 ? 0 : 1;
}
