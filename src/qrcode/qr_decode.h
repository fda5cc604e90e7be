// From a sampled module matrix to the symbol's text: format and version
// information, unmasking, codeword placement, block de-interleaving, error
// correction and the data stream.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"
#include "qrcode/qr_matrix.h"

namespace talv::qrcode {

inline constexpr int kMaxCodewords = 3706;  // version 40

// Work space of one decode.
struct QrDecodeWork {
    std::uint8_t Function[kMaxSize * kMaxSize];
    std::uint8_t Codewords[kMaxCodewords];
    std::uint8_t Unsure[kMaxCodewords];
    std::uint8_t Block[256];
    std::uint8_t Data[kMaxCodewords];
};

// Decodes a QR Code (or, for DecodeMicroMatrix, a Micro QR Code) matrix in
// the orientation given.  True only when the format information is
// readable, every block corrects and the data stream decodes cleanly; node
// then holds the text, the flags and the message words.
bool DecodeQrMatrix(const QrMatrix& m, QrDecodeWork& work, image::SymbolNode* node);

// The format data (level and mask pattern) of a QR Code matrix whose size
// is a version's and, from version 7 on, whose version information agrees
// with it; otherwise -1.  Reads only the format and version modules: what
// DecodeQrMatrix checks before any codeword.
int ReadQrHeader(const QrMatrix& m);
bool DecodeMicroMatrix(const QrMatrix& m, QrDecodeWork& work, image::SymbolNode* node);

}  // namespace talv::qrcode
