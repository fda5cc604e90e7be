// Reading the data codewords of a located symbol, correcting and decoding
// them into a node.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"
#include "pdf417/pdf417_search.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

// Corrects the codewords of a symbol of the given error-correction level
// (erasures: positions of unreadable codewords) and, when decode is set,
// decodes them into the node.  Returns the number of codewords corrected,
// or -1 unless the correction succeeded, all syndromes are zero afterwards,
// the length descriptor leaves the error-correction codewords out and the
// decoding raised no error.
int CorrectAndDecode(std::int32_t* codewords, std::int32_t count, std::int32_t level, const std::int32_t* erasures,
                     std::int32_t erasureCount, image::SymbolNode* node, bool decode);

// The codewords of one reading of a symbol, row by row: values and which of
// them could be read.
struct CodewordReading {
    runtime::TrackedArray<std::int32_t> Values;
    runtime::TrackedArray<std::uint8_t> Known;
    std::int32_t Count = 0;
    std::int32_t Unknown = 0;
};

// Samples every codeword on the projective grid through the corners (see
// ReadGrid).  False when the geometry is implausible or memory ran out.
bool SampleGrid(const Pdf417Context& c, const Pdf417Geometry& g, CodewordReading& reading);

// Measures every codeword on ink profiles along the rows (see ReadScanRows).
bool SampleScanRows(const Pdf417Context& c, const Pdf417Geometry& g, CodewordReading& reading);

// Reads every codeword on several lines across each row, from edge to
// similar edge against the local module width, and takes the value most
// lines agree on; the known codewords of the extra readings (null for none)
// vote too.  A codeword without a clear majority stays unknown.
bool SampleLines(const Pdf417Context& c, const Pdf417Geometry& g, const CodewordReading* extra1,
                 const CodewordReading* extra2, CodewordReading& reading);

// The codewords both readings agree on, or that one of them read.
bool MergeReadings(const CodewordReading& a, const CodewordReading& b, CodewordReading& out);

// Corrects a reading, its unknown codewords as erasures, and decodes it into
// the node: the result of CorrectAndDecode.
int FinishReading(CodewordReading& reading, std::int32_t level, image::SymbolNode* node);

// Samples every codeword at its module centres on a projective grid through
// the corners, with edge measurements as fallback.  Returns the result of
// CorrectAndDecode: the number of codewords corrected, or -1.
int ReadGrid(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node);

// Projects every row onto an ink profile and measures its widths.  Decodes
// only when it corrects fewer codewords than gridResult (ReadGrid's result,
// negative when that failed).  Returns as ReadGrid.
int ReadScanRows(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node, int gridResult);

}  // namespace talv::pdf417
