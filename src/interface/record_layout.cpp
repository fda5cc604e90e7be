// Compile-time proof of the host-visible record layouts.  On a 32-bit target
// every offset is the one hosts were built against; on 64-bit targets only
// the two pointer fields of the request widen.
#include <cstddef>

#include "talvbarcd.h"

// 32 bytes of corners, a 4-byte type, a 40-byte name, 3120 bytes of text and five 4-byte fields
// add up to 3216, with no padding.
static_assert(sizeof(BarcodeResult) == 3216);
static_assert(offsetof(BarcodeResult, SymbologyType) == 32);
static_assert(offsetof(BarcodeResult, SymbologyName) == 36);
static_assert(offsetof(BarcodeResult, Text) == 76);
// 76 + 3120: the text field takes the 3119 bytes that SetText allows plus the terminator.
static_assert(offsetof(BarcodeResult, TextLength) == 3196);
static_assert(offsetof(BarcodeResult, Confidence) == 3200);
static_assert(offsetof(BarcodeResult, Angle) == 3204);
static_assert(offsetof(BarcodeResult, CheckOk) == 3208);
static_assert(offsetof(BarcodeResult, WhiteBars) == 3212);

// The first 76 bytes match the full record. After them come 100 bytes of text and four 4-byte
// fields, which makes 192.
static_assert(sizeof(BarcodeResultCompact) == 192);
static_assert(offsetof(BarcodeResultCompact, SymbologyType) == 32);
static_assert(offsetof(BarcodeResultCompact, SymbologyName) == 36);
static_assert(offsetof(BarcodeResultCompact, Text) == 76);
// Follows directly on the 100 text bytes; there is no TextLength in between.
static_assert(offsetof(BarcodeResultCompact, Confidence) == 176);
static_assert(offsetof(BarcodeResultCompact, Angle) == 180);
static_assert(offsetof(BarcodeResultCompact, CheckOk) == 184);
static_assert(offsetof(BarcodeResultCompact, WhiteBars) == 188);


namespace {
// Switches the request checks below on. With wider pointers the left side of each condition is
// already true, so the assertion passes without fixing an offset.
constexpr bool kPointers32 = sizeof(void*) == 4;
}  // namespace

// 31 fields of 4 bytes each, pointers included. A new field would change this size and break hosts
// that were already built.
static_assert(!kPointers32 || sizeof(BarcodeRequest) == 124);
static_assert(!kPointers32 || sizeof(TALV_BitmapInfo) == 24);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ImageWidth) == 4);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ImageHeight) == 8);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ImageBytesPerLine) == 12);
// A pointer field: where pointers are 8 bytes wide, the fields after it move too.
static_assert(!kPointers32 || offsetof(BarcodeRequest, ImagePixels) == 16);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ImageBitsPerPixel) == 20);
static_assert(!kPointers32 || offsetof(BarcodeRequest, RoiLeft) == 24);
static_assert(!kPointers32 || offsetof(BarcodeRequest, RoiTop) == 28);
static_assert(!kPointers32 || offsetof(BarcodeRequest, RoiRight) == 32);
static_assert(!kPointers32 || offsetof(BarcodeRequest, RoiBottom) == 36);
// The number in this name is the byte offset, as in Reserved44, 56, 60, 88 and 92. Reserved1 to
// Reserved4 are merely numbered and lie at 68, 96, 100 and 108.
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved40) == 40);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved44) == 44);
static_assert(!kPointers32 || offsetof(BarcodeRequest, MinLines) == 48);
static_assert(!kPointers32 || offsetof(BarcodeRequest, MaxLines) == 52);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved56) == 56);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved60) == 60);
static_assert(!kPointers32 || offsetof(BarcodeRequest, DecodeLines) == 64);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved1) == 68);
static_assert(!kPointers32 || offsetof(BarcodeRequest, SymbologyMask) == 72);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ShowAll) == 76);
// The library writes this field and the host reads it back, so both sides must agree on its place.
static_assert(!kPointers32 || offsetof(BarcodeRequest, ResultCount) == 80);
static_assert(!kPointers32 || offsetof(BarcodeRequest, ResultCapacity) == 84);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved88) == 88);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved92) == 92);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved2) == 96);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved3) == 100);
static_assert(!kPointers32 || offsetof(BarcodeRequest, BarColour) == 104);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Reserved4) == 108);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Orientation) == 112);
static_assert(!kPointers32 || offsetof(BarcodeRequest, Analyse) == 116);
// The last field: 120 + 4 gives the total of 124 checked above.
static_assert(!kPointers32 || offsetof(BarcodeRequest, UseEngineDefaults) == 120);
