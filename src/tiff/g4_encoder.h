// Two-dimensional (Group 4) coding of a 1-bit image for the debug TIFF files.
//
// Input rows are ceil(width / 8) bytes without padding between rows, the
// first pixel in the most significant bit; a set bit is black, a clear bit
// white (PhotometricInterpretation 0).  Changing elements are numbered from
// 1: position p is pixel p - 1, position 0 the imaginary white pixel before
// the row and width + 1 the imaginary element after it.  The output has no
// end-of-facsimile-block code and no row alignment; the last byte is padded
// with zero bits.
#pragma once

#include <cstdint>

namespace talv::tiff {

// Encodes height rows of width pixels into output, whose capacity is the
// uncompressed size ceil(width / 8) * height.  A null output is replaced by a
// tracked block of that size (null is returned when none can be had).
// outSize receives the number of bytes written, or 0 when the coded image
// does not fit into the capacity.  Returns the output buffer.
std::uint8_t* EncodeG4(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::uint32_t& outSize, std::uint8_t* output);

// The same into a buffer of the given capacity; returns the bytes written, or
// 0 when they do not fit (also for an empty image).
std::uint32_t EncodeG4Into(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                           std::uint8_t* output, std::uint32_t capacity);

// The first position greater than a whose colour differs from the colour at
// a (white for a = 0); width + 1 when there is none or a >= width + 1.
std::int32_t NextChange(std::int32_t a, const std::uint8_t* row, std::int32_t width);

// b1: the first changing element of the reference row right of a0 whose
// colour is opposite to a0Black.  A null row stands for the imaginary white
// row above the image.
std::int32_t RefChange(std::int32_t a0, bool a0Black, const std::uint8_t* referenceRow, std::int32_t width);

}  // namespace talv::tiff
