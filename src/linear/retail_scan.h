// A row scan for EAN 13, UPC A, EAN 8 and UPC E in boxes where the search
// saw bars but read nothing: every row (or column) of the box is cut into
// pixel runs, each window with guards, quiet zones and digits of about
// seven modules reads its digits by edge distances against each digit's
// own width, and the windows of one symbol vote digit by digit, so that a
// digit lost on some rows (blur merging narrow elements, a scratch, modules
// under two pixels) is taken from the rows that read it.  The voted digits
// must then pass the symbology's decoder with its check digit.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "linear/recognition_state.h"
#include "linear/retail_width_fit.h"

namespace talv::linear {

// One symbol the votes settled, before its decode.
struct RetailScanRead {
    int Layout = 0;  // EAN 13, EAN 8, UPC E, five- or two-digit add-on
    int Digits = 0;
    // Each digit's class (0 to 9 set A, 10 to 19 set B) and an
    // alternative the rows left open, or -1; in run order.
    std::int8_t Choices[12][2] = {};
    // The rows' votes for each choice, the rows that read the digit at all,
    // and how far (in modules) the mean widths lay from the first choice's
    // pattern (-1 when they read no digit there).
    std::uint16_t Support[12][2] = {};
    std::uint16_t Readers[12] = {};
    float MeanDeviation[12] = {};
    bool Settled = false;  // every digit's first choice was settled by the rows
    // Every edge of the mean widths lies on the module grid of the first
    // choices' widths (at one module width, offset and ink spread).
    bool OnGrid = false;
    bool Vertical = false;                 // read along columns
    bool Backwards = false;                // the runs were taken from the far end
    int Rows = 0;                          // windows that voted
    // The first guard's bar and the end guard's last bar on the first and
    // the last row that voted, in image coordinates.
    int FirstStart[2] = {}, FirstEnd[2] = {}, LastStart[2] = {}, LastEnd[2] = {};
};

// Pixels one scan of a box reads at most (larger boxes on fewer lines).
inline constexpr std::int64_t kRetailBoxPixels = 300000;

// Digits of a read that may keep two candidates.
inline constexpr int kRetailOpenDigits = 2;

// The module-width string of the read (guards included, in run order) with
// digit d taken from its choice pick[d]; false when that choice is empty.
// out holds kRetailFitRuns + 1 bytes.
bool RetailReadWidths(const RetailScanRead& read, const int* pick, char* out);

// Scans box (left, top, right, bottom, inclusive) of the 1-bit image
// (bars are 0 bits, 1 bits when whiteBars) along rows, or columns when
// vertical, each line moving slope pixels across per pixel along, for the
// main symbologies or (addOns) for the add-ons; writes up to capacity reads
// and returns their number.
int ScanRetailBox(const image::ImgHnd& image, const int box[4], bool vertical, double slope, bool whiteBars,
                  bool addOns, RetailScanRead* reads, int capacity);

// Scans the state's hint boxes of pristine (the page before any code was
// erased) both ways, decodes what the votes settled and commits each
// symbol that no entry holds yet: an unknown entry over it takes the read,
// else a new entry is added and erased from image.  Each scan takes the
// pixels it reads from *budget and none starts without them, so that a
// textured page whose boxes cover it stays cheap.  Returns the number of
// symbols read, or kRunBufferFull.
int ReadRetailHints(image::ImgHnd* image, const image::ImgHnd& pristine, RecognitionState* state,
                    const std::uint16_t (*hints)[4], int hintCount, std::int64_t* budget);

// The pixels one recognition call's row scans may read: ten times the
// page, at most this many.
inline constexpr std::int64_t kRetailScanPixels = 800000;

// Beside each EAN/UPC entry, when the request has the add-ons and no entry
// is one, scans pristine for a two- or five-digit add-on the same way and
// commits it.  Returns the number read, or kRunBufferFull.
int ReadRetailAddOns(image::ImgHnd* image, const image::ImgHnd& pristine, RecognitionState* state);

}  // namespace talv::linear
