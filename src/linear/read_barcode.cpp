// The linear recognition driver: find a candidate, measure and verify it,
// decode it, commit it and paint it out, until the region is exhausted in
// every requested pass or enough codes have been committed.
#include "linear/read_barcode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linear/candidate_search.h"
#include "linear/code_measure.h"
#include "linear/decode_evidence.h"
#include "linear/decoding_driver.h"
#include "linear/retail_scan.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"

namespace talv::linear {

using runtime::TrackedAlloc;
using runtime::TrackedFree;

namespace {

// The one cut-out of the current unknown code, if any.
void ReleaseImage(image::ImgHnd*& cutOut) {
    if (cutOut != nullptr) {
        image::FreeImage(cutOut);
        cutOut = nullptr;
    }
}

void SwapLineOffsets(RecognitionState* state) {
    std::swap(state->LineDx, state->LineDy);
}

}  // namespace

void ClampRoi(RecognitionState* state, const image::ImgHnd* image) {
    if (state->RoiLeft == 0 && state->RoiTop == 0 && state->RoiRight == 0 && state->RoiBottom == 0) {
        state->RoiLeft = 1;
        state->RoiTop = 1;
        state->RoiRight = static_cast<std::uint16_t>(std::max(image->Width - 2, 0));
        state->RoiBottom = static_cast<std::uint16_t>(std::max(image->Height - 2, 0));
    }
    // Images narrower than 3 pixels leave no room inside the border; the
    // coordinates then stay at 1 and the search finds nothing.
    auto clampX = [&](std::uint16_t& x) {
        if (x >= image->Width) x = static_cast<std::uint16_t>(std::max(image->Width - 2, 1));
        if (x == 0) x = 1;
    };
    auto clampY = [&](std::uint16_t& y) {
        if (y >= image->Height) y = static_cast<std::uint16_t>(std::max(image->Height - 2, 1));
        if (y == 0) y = 1;
    };
    clampX(state->RoiLeft);
    clampX(state->RoiRight);
    clampY(state->RoiTop);
    clampY(state->RoiBottom);
    if (state->MinLines < 3) state->MinLines = 3;
    if (state->MaxLines < 3) state->MaxLines = 3;
    if (state->MinLines > state->MaxLines) state->MinLines = state->MaxLines;
}

int AnalyseCandidate(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    const int measured = MeasureCode(image, entry, state, line);
    if (measured == kImplausibleLine || measured == kTooManyClasses) return kCandidateRejected;
    if (measured == kRunBufferFull) return kRunBufferFull;
    if (WorkExhausted(*state)) return kCandidateRejected;
    const int traced = TraceCodeBox(image, entry, state);
    if (traced == kTraceLeftRoi || traced == kDegenerateBox) return kCandidateRejected;
    const int verified = VerifyCodeBox(image, entry, state);
    if (verified != 0) return verified;
    if (state->Analyse != 0) return 0;
    std::strcpy(entry->Text, "?");
    std::strcpy(entry->SymbologyName, "not analyzed");
    return kNotAnalysed;
}

namespace {

// The lines of a refused candidate agreed on bars: the band of the region
// across them (rows in the horizontal pass, columns in the vertical one),
// for the row scan of EAN/UPC.
void AddRejectBand(RecognitionState* state, const CodeEntry& entry) {
    constexpr std::uint32_t kRetail = 0x1000 | 0x2000 | 0x4000 | 0x8000;
    constexpr int kHalfBand = 40;
    if ((state->SymbologyMask & kRetail) == 0) return;
    if (entry.Direction == 0) {
        AddRejectBox(state, state->RoiLeft, entry.StartY - kHalfBand, state->RoiRight, entry.StartY + kHalfBand);
    } else {
        AddRejectBox(state, entry.StartX - kHalfBand, state->RoiTop, entry.StartX + kHalfBand, state->RoiBottom);
    }
}

}  // namespace

int FindAndAnalyse(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    const int found = FindCandidate(image, entry, state);
    if (found == kRoiExhausted) {
        if (entry->Direction == 0 && state->Orientation == 0) {
            entry->Direction = 1;
            entry->ResumeX = state->RoiLeft;
            entry->ResumeY = state->RoiTop;
            SwapLineOffsets(state);
            return kCandidateRejected;
        }
        return state->EntryCount > 0 ? kSearchEndedWithCodes : kRoiExhausted;
    }
    if (found == kOutsideRoi) return kOutsideRoi;
    const int analysed = AnalyseCandidate(image, entry, state, line);
    if (analysed == kCandidateRejected) AddRejectBand(state, *entry);
    return analysed;
}

int InvertImage(image::ImgHnd* image) {
    return image::NegateImage(image);
}

image::ImgHnd* CutOutRegion(const image::ImgHnd* image, int x1, int y1, int x2, int y2, int margin, bool* light) {
    *light = false;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::clamp(x1, 0, image->Width - 1);
    x2 = std::clamp(x2, 0, image->Width - 1);
    y1 = std::clamp(y1, 0, image->Height - 1);
    y2 = std::clamp(y2, 0, image->Height - 1);
    // The widened rectangle stays inside the image.
    margin = std::max(0, std::min({margin, x1, y1, image->Width - 1 - x2, image->Height - 1 - y2}));

    const int width = x2 - x1 + 1 + 2 * margin;
    const int height = y2 - y1 + 1 + 2 * margin;
    int bytesPerLine = (width + 7) / 8;
    bytesPerLine += bytesPerLine % 2;
    image::ImgHnd* cut = image::CreateImage(width, height, bytesPerLine);
    if (cut == nullptr) return nullptr;
    std::memset(cut->Pixels, 0xFF, cut->BufferSize);  // the margin frame is white
    for (int y = y1; y <= y2; ++y) {
        const std::uint8_t* sourceRow = image->Pixels + static_cast<long>(y) * image->BytesPerLine;
        std::uint8_t* targetRow = cut->Pixels + static_cast<long>(y - y1 + margin) * bytesPerLine;
        for (int x = x1; x <= x2; ++x) {
            const int tx = x - x1 + margin;
            const std::uint8_t targetMask = static_cast<std::uint8_t>(0x80 >> (tx & 7));
            if ((sourceRow[x >> 3] & (0x80 >> (x & 7))) == 0) targetRow[tx >> 3] &= static_cast<std::uint8_t>(~targetMask);
        }
    }

    // Light test over the rows above and below and the byte columns beside.
    const int d = std::min(image->Height / 2, margin);
    const int lastColumn = image->BytesPerLine - 1;
    long white = 0;
    long total = 0;
    auto countRowBytes = [&](int y, int fromColumn, int toColumn) {
        const std::uint8_t* row = image->Pixels + static_cast<long>(y) * image->BytesPerLine;
        for (int c = fromColumn; c <= toColumn; ++c) white += std::popcount(row[c]);
    };
    for (int y = y1 - 1; y >= y1 - d + 1 && y >= 0; --y) {
        countRowBytes(y, x1 / 8, x2 / 8);
        total += x2 - x1;
    }
    for (int y = y2 + 1; y <= y2 + d - 1 && y < image->Height; ++y) {
        countRowBytes(y, x1 / 8, x2 / 8);
        total += x2 - x1;
    }
    for (int y = y1; y < y2; ++y) {
        const int leftFrom = std::max((x1 - d) / 8, 1);
        for (int c = x1 / 8; c >= leftFrom; --c) {
            countRowBytes(y, c, c);
            total += 8;
        }
        const int rightTo = std::min((x2 + d) / 8, lastColumn - 1);
        for (int c = x2 / 8; c <= rightTo; ++c) {
            countRowBytes(y, c, c);
            total += 8;
        }
    }
    *light = 2 * white > total;
    return cut;
}

void CheckSurroundColour(image::ImgHnd* image, image::ImgHnd** cutOut, CodeEntry* entry) {
    const int elements = entry->ElementCount > 0 ? entry->ElementCount : 1;
    const int e = entry->Width * 3 / elements;
    const std::uint16_t* p = entry->CornersBlack;
    const int x1 = std::max(std::min<int>(p[0], p[6]) - e, 1);
    const int x2 = std::min(std::max<int>(p[2], p[4]) + e, image->Width);
    const int y1 = std::min<int>(p[1], p[3]);
    const int y2 = std::max<int>(p[5], p[7]);
    bool light = false;
    *cutOut = CutOutRegion(image, x1, y1, x2, y2, 10, &light);
    if (!light) {
        entry->WhiteBars = 1;
    } else if (*cutOut != nullptr) {
        InvertImage(*cutOut);
    }
}

namespace {

// Everything one call of the driver works with.
struct DriverContext {
    image::ImgHnd* Image;
    RecognitionState* State;
    image::ImgHnd* UnknownList;
    int StoredUnknown = 0;
    CodeEntry* Entry = nullptr;
    ScanLine* Line = nullptr;
    image::ImgHnd* CutOut = nullptr;
};

int Commit(DriverContext& c, int keep) {
    const int result = CommitCodeEntry(c.Image, &c.Entry, c.State, keep);
    ResetScanLine(c.Line, c.State);
    return c.Entry == nullptr ? kRunBufferFull : result;
}

// Stores a copy of the cut-out in the next free slot of the unknown list.
void StoreCutOut(DriverContext& c) {
    if (c.CutOut == nullptr || c.UnknownList == nullptr || c.StoredUnknown >= kUnknownListSize) return;
    image::ImgHnd& slot = c.UnknownList[c.StoredUnknown];
    slot.Pixels = static_cast<std::uint8_t*>(TrackedAlloc(c.CutOut->BufferSize));
    if (slot.Pixels == nullptr) return;
    image::CopyImageInto(&slot, c.CutOut);
    ++c.StoredUnknown;
}

void MarkUnknown(CodeEntry& entry) {
    if (entry.Text != nullptr) std::strcpy(entry.Text, "?");
    entry.SymbologyType = 0;
    entry.Confidence = 0;
    entry.CheckOk = 0;
    std::memset(entry.SymbologyName, 0, sizeof entry.SymbologyName);
    std::strcpy(entry.SymbologyName, "Unknown barcode");
}

// An undecoded candidate: check its surroundings, re-read it with white bars
// when the colour was unknown, and keep a cut-out of what stays unknown.
// Returns 0 to go on searching, or a code that ends the call.
int HandleUnknown(DriverContext& c, int keep) {
    if (c.UnknownList == nullptr || c.StoredUnknown >= kUnknownListSize) return Commit(c, keep);
    ReleaseImage(c.CutOut);
    CheckSurroundColour(c.Image, &c.CutOut, c.Entry);
    if (c.Entry->WhiteBars == 1 && c.State->BarColour == 0) {
        // The black-bar box, should the white-bar reading find nothing.
        std::uint16_t black[8];
        std::memcpy(black, c.Entry->CornersBlack, sizeof black);
        c.Entry->StartX = c.Entry->FarX;
        c.Entry->StartY = c.Entry->FarY;
        c.Entry->LineCounter = 0;
        const int analysed = AnalyseCandidate(c.Image, c.Entry, c.State, c.Line);
        if (analysed == kDecoded || analysed == kNotAnalysed) {
            ReleaseImage(c.CutOut);
            return Commit(c, 1);
        }
        if (analysed == kCandidateRejected) {
            // No white-bar code there: the candidate stays the unknown
            // black-bar one, and is erased as such, not found again.
            c.Entry->WhiteBars = 0;
            std::memcpy(c.Entry->CornersBlack, black, sizeof black);
            MarkUnknown(*c.Entry);
            StoreCutOut(c);
            ReleaseImage(c.CutOut);
            return Commit(c, keep);
        }
        if (analysed == kRunBufferFull) return kRunBufferFull;
        const int decoded = DecodeCode(c.Image, c.Entry, c.State, c.Line);
        if (decoded != kUndecoded) {
            ReleaseImage(c.CutOut);
            return Commit(c, keep);
        }
    }
    StoreCutOut(c);
    ReleaseImage(c.CutOut);
    return Commit(c, keep);
}

// An add-on belongs to a main symbol: when the request could read that
// symbol, one must have been read beside it, or the add-on is taken for
// bars of something else (a fragment of a larger code, a photo's texture)
// and left unknown.
void DropOrphanAddOns(RecognitionState* state) {
    constexpr std::uint32_t kAddOns = 0x10000 | 0x20000;
    constexpr std::uint32_t kMains = 0x1000 | 0x2000 | 0x4000 | 0x8000;
    if ((state->SymbologyMask & kMains) == 0 || state->Entries == nullptr) return;
    for (std::uint16_t i = 0; i < state->EntryCount; ++i) {
        CodeEntry& e = state->Entries[i];
        if ((e.SymbologyType & kAddOns) != 0 && !BesideReadMainSymbol(*state, e)) MarkUnknown(e);
    }
}

// An undecoded candidate's box, with room for bars the trace cut short.
void AddUnknownHint(RecognitionState* state, const CodeEntry& entry) {
    const std::uint16_t* c = entry.CornersBlack;
    const int left = std::min({c[0], c[2], c[4], c[6]}), right = std::max({c[0], c[2], c[4], c[6]});
    const int top = std::min({c[1], c[3], c[5], c[7]}), bottom = std::max({c[1], c[3], c[5], c[7]});
    const int margin = 24 + std::max(right - left, bottom - top) / 3;
    AddHintBox(state, left - margin, top - margin, right + margin, bottom + margin);
}

// One search of the region with the state's line offsets; *candidates
// counts the candidates that reached decoding.
int ReadPass(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList, int* candidates) {
    DriverContext c{image, state, unknownList};
    // Cut-outs of an earlier pass keep their slots.
    while (unknownList != nullptr && c.StoredUnknown < kUnknownListSize &&
           unknownList[c.StoredUnknown].Pixels != nullptr) {
        ++c.StoredUnknown;
    }
    c.Line = static_cast<ScanLine*>(TrackedAlloc(sizeof(ScanLine)));
    c.Entry = static_cast<CodeEntry*>(TrackedAlloc(sizeof(CodeEntry)));
    int result = 0;
    if (c.Line == nullptr || c.Entry == nullptr) {
        result = kRunBufferFull;
    } else {
        c.Line->Runs = runtime::TrackedAllocArray<std::uint16_t>(state->MaxRuns);
        ResetScanLine(c.Line, state);
        CreateCodeEntry(image, c.Entry, state);
        if (c.Line->Runs == nullptr || c.Entry->Text == nullptr || c.Entry->Widths == nullptr ||
            c.Entry->AcrossSteps == nullptr || c.Entry->AcrossStepsBack == nullptr ||
            c.Entry->AlongStepsA == nullptr || c.Entry->AlongStepsB == nullptr) {
            result = kRunBufferFull;
        }
    }
    if (result == 0) {
        if (state->Orientation == 1) {
            c.Entry->Direction = 1;
            SwapLineOffsets(state);
        } else {
            c.Entry->Direction = 0;
        }
        const int keep = unknownList != nullptr ? 1 : 0;
        while (state->EntryCount != state->MaxEntries) {
            const int found = FindAndAnalyse(image, c.Entry, state, c.Line);
            int step = 0;
            if (found == kDecoded || found == kNotAnalysed) {
                step = Commit(c, 0);
            } else if (found == kSearchEndedWithCodes) {
                break;
            } else if (found == kCandidateRejected) {
                continue;
            } else if (found == kRunBufferFull || found == kOutsideRoi || found == kRoiExhausted) {
                result = found;
                break;
            } else {
                ++*candidates;
                const int decoded = DecodeCode(image, c.Entry, state, c.Line);
                // Its decoding lines, each about the code's width.
                state->Work += static_cast<std::uint64_t>(c.Entry->Width) * std::min(state->DecodeLines, c.Entry->Height);
                if (decoded == kDecoded) {
                    step = Commit(c, keep);
                } else if (decoded == kUndecoded) {
                    AddUnknownHint(state, *c.Entry);
                    step = HandleUnknown(c, keep);
                } else if (decoded == kTraceLeftRoi || decoded == kDegenerateBox) {
                    // Decoded, but its box could not be traced again: the
                    // decode is dropped, and the candidate erased like an
                    // unknown one, so that later search lines do not find
                    // and decode it once more.
                    MarkUnknown(*c.Entry);
                    step = Commit(c, keep);
                }
            }
            if (step == kRunBufferFull) {
                result = kRunBufferFull;
                break;
            }
        }
    }
    DropOrphanAddOns(state);
    ReleaseImage(c.CutOut);
    FreeScanLine(c.Line);
    FreeCodeEntry(c.Entry);
    return result;
}

// EAN/UPC with their add-ons, Code 128, EAN 128 and Code 93.
constexpr std::uint32_t kCheckedSymbologies = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x800 | 0x40000 | 0x400;
// Interleaved 2/5, Code 39 and Codabar print no mandatory check, but their
// start and stop patterns frame every read, and their reads still need full
// quiet zones and agreeing decoding lines: the dense search looks for their
// short bars as well, after the checked symbologies found nothing there.
constexpr std::uint32_t kFramedUnchecked =
    runtime::bits::kBitInterleaved25 | runtime::bits::kBitCode39 | runtime::bits::kBitCodabar;

bool AnyDecoded(const RecognitionState& state) {
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        if (state.Entries[i].SymbologyType != 0) return true;
    }
    return false;
}

void ReleaseCutOuts(image::ImgHnd* unknownList) {
    if (unknownList == nullptr) return;
    for (int i = 0; i < kUnknownListSize; ++i) {
        if (unknownList[i].Pixels != nullptr) TrackedFree(unknownList[i].Pixels);
        unknownList[i] = image::ImgHnd{};
    }
}

// One search with lines `divisor` times closer (half as far apart unless
// told), inside box (left, top, right, bottom, within the region) and for
// the symbologies of mask only; the state's region, mask and line offsets
// are put back after it.
int DensePass(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList, const int box[4],
              std::uint32_t mask, int divisor = 2) {
    const std::uint16_t roi[4] = {state->RoiLeft, state->RoiTop, state->RoiRight, state->RoiBottom};
    const std::uint32_t savedMask = state->SymbologyMask;
    const std::int16_t dx = state->LineDx, dy = state->LineDy;
    const int left = std::max<int>(roi[0], box[0]), top = std::max<int>(roi[1], box[1]);
    const int right = std::min<int>(roi[2], box[2]), bottom = std::min<int>(roi[3], box[3]);
    if (left > right || top > bottom) return 0;
    state->RoiLeft = static_cast<std::uint16_t>(left);
    state->RoiTop = static_cast<std::uint16_t>(top);
    state->RoiRight = static_cast<std::uint16_t>(right);
    state->RoiBottom = static_cast<std::uint16_t>(bottom);
    state->SymbologyMask = savedMask & mask;
    // Never 0: a line offset of 0 would lay every search line on the first.
    auto closer = [divisor](std::int16_t v) {
        const int d = v / divisor;
        return static_cast<std::int16_t>(d != 0 ? d : (v < 0 ? -1 : (v > 0 ? 1 : 0)));
    };
    state->LineDx = closer(dx);
    state->LineDy = closer(dy);
    int candidates = 0;
    const int result = ReadPass(image, state, unknownList, &candidates);
    state->LineDx = dx;
    state->LineDy = dy;
    state->SymbologyMask = savedMask;
    state->RoiLeft = roi[0];
    state->RoiTop = roi[1];
    state->RoiRight = roi[2];
    state->RoiBottom = roi[3];
    return result;
}

// Strips lower than this lose too large a share of their rows to the
// region's border.
constexpr int kThinStrip = 12;

bool IsDefaultRoi(const RecognitionState& state, const image::ImgHnd& image) {
    return state.RoiLeft == 1 && state.RoiTop == 1 && state.RoiRight == std::max(image.Width - 2, 1) &&
           state.RoiBottom == std::max(image.Height - 2, 1);
}

// How many times closer the search lines must lie for a code to show its
// agreeing lines across the region's smaller side (the height in the
// horizontal pass, the width in the vertical one): 1 when the region is
// tall and wide enough for the lines as they are.
int StripDivisor(const RecognitionState& state) {
    const int spacing = std::abs(state.LineDy);
    const int lines = std::max<int>(state.MinLines, 3) + 1;
    int side = state.RoiBottom - state.RoiTop + 1;
    if (state.Orientation == 1) side = state.RoiRight - state.RoiLeft + 1;
    if (state.Orientation == 0) side = std::min(side, state.RoiRight - state.RoiLeft + 1);
    if (spacing <= 1 || side >= lines * spacing) return 1;
    const int needed = std::max(1, side / lines);
    return (spacing + needed - 1) / needed;
}

// The dense search of the first `count` boxes: for the checked symbologies
// and then, when they read nothing, the framed unchecked ones, each on the
// page as it came.
int SearchHints(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList,
                const std::uint8_t* pristine, std::size_t size, const std::uint16_t (*boxes)[4], int count,
                int result) {
    std::uint16_t hints[kHintBoxes][4];
    count = std::min(count, kHintBoxes);
    std::memcpy(hints, boxes, sizeof hints[0] * static_cast<std::size_t>(count));
    for (const std::uint32_t mask : {kCheckedSymbologies, kFramedUnchecked}) {
        if (AnyDecoded(*state) || result == kRunBufferFull) break;
        if ((state->SymbologyMask & mask) == 0) continue;
        DiscardEntries(state);
        ReleaseCutOuts(unknownList);
        std::memcpy(image->Pixels, pristine, size);
        for (int i = 0; i < count && result != kRunBufferFull && state->EntryCount != state->MaxEntries; ++i) {
            const int box[4] = {hints[i][0], hints[i][1], hints[i][2], hints[i][3]};
            result = DensePass(image, state, unknownList, box, mask);
        }
    }
    return result;
}

constexpr std::uint32_t kRetailMains = 0x1000 | 0x2000 | 0x4000 | 0x8000;
constexpr std::uint32_t kAddOnBits = 0x10000 | 0x20000;

// Add-on bars are shorter than the main symbol's, often too short for the
// first search: beside a retail symbol read without one, its neighbourhood
// is searched densely for add-ons.
int SearchAddOns(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList) {
    if ((state->SymbologyMask & kAddOnBits) == 0) return 0;
    std::vector<std::array<int, 4>> boxes;
    for (std::uint16_t i = 0; i < state->EntryCount; ++i) {
        const CodeEntry& e = state->Entries[i];
        if ((e.SymbologyType & kAddOnBits) != 0) return 0;
        if ((e.SymbologyType & kRetailMains) == 0) continue;
        const std::uint16_t* c = e.WhiteBars != 0 ? e.CornersWhite : e.CornersBlack;
        const int left = std::min({c[0], c[2], c[4], c[6]}), right = std::max({c[0], c[2], c[4], c[6]});
        const int top = std::min({c[1], c[3], c[5], c[7]}), bottom = std::max({c[1], c[3], c[5], c[7]});
        // A five-digit add-on with its gap is about 0.6 of an EAN 13 wide.
        const int reach = 7 * std::max(right - left, bottom - top) / 10;
        boxes.push_back({left - reach, top - reach, right + reach, bottom + reach});
    }
    int result = 0;
    for (const auto& box : boxes) {
        if (state->EntryCount == state->MaxEntries) break;
        result = DensePass(image, state, unknownList, box.data(), kAddOnBits);
        if (result == kRunBufferFull) break;
    }
    return result;
}

// The walking a call may spend beyond half a pixel per pixel of its region
// before it stops looking for more codes.  Small photos of a damaged retail
// symbol whose rows are read again one by one need more than half of it.
constexpr std::uint64_t kWorkBase = 12000000;

}  // namespace

int ReadBarCode(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList) {
    state->EntryCount = 0;
    if (state->RoiLeft > state->RoiRight || state->RoiTop > state->RoiBottom) return kRoiInverted;
    ClampRoi(state, image);
    // An A4 page of text and symbols walks about a tenth of its area; a
    // small photo of one damaged symbol up to a few million pixels.
    const std::uint64_t area = (state->RoiRight - state->RoiLeft + 1ULL) * (state->RoiBottom - state->RoiTop + 1ULL);
    state->Work = 0;
    state->WorkBudget = kWorkBase + area / 2;

    // The pass erases what it finds; a denser pass needs the page as it came.
    const bool mayRepeat =
        (state->SymbologyMask & (kCheckedSymbologies | kFramedUnchecked)) != 0 && image->Pixels != nullptr;
    runtime::TrackedArray<std::uint8_t> pristine(mayRepeat ? image->BufferSize : 0);
    if (pristine) std::memcpy(pristine.get(), image->Pixels, pristine.size());
    const std::int16_t dx = state->LineDx, dy = state->LineDy;
    state->HintCount = 0;
    state->SkewHintCount = 0;
    state->SkewSearch = 0;
    state->RejectCount = 0;
    int candidates = 0;
    int result = ReadPass(image, state, unknownList, &candidates);
    state->LineDx = dx;
    state->LineDy = dy;
    // Bars were seen but nothing read: short bars, small modules and ragged
    // edges may need search lines closer together, there only, and only for
    // the checked symbologies and then the framed unchecked ones (more lines
    // give a misread of a frameless symbology more chances to find agreeing
    // lines).  Clean pages and pages without bars end after the first pass.
    if (pristine && state->HintCount > 0 && result != kRunBufferFull && !WorkExhausted(*state)) {
        result = SearchHints(image, state, unknownList, pristine.get(), pristine.size(), state->HintBoxes,
                             std::min<int>(state->HintCount, kHintBoxes), result);
    }
    // Then where only two lines agreed across skewed bars.
    if (pristine && state->SkewHintCount > 0 && !AnyDecoded(*state) && result != kRunBufferFull &&
        !WorkExhausted(*state)) {
        state->SkewSearch = 1;
        result = SearchHints(image, state, unknownList, pristine.get(), pristine.size(), state->SkewHintBoxes,
                             std::min<int>(state->SkewHintCount, kSkewHintBoxes), result);
        state->SkewSearch = 0;
    }
    // A strip too low (or narrow) for the search lines' spacing was never
    // searched: once more with lines as close as the strip needs.
    const int strip = StripDivisor(*state);
    if (pristine && strip > 1 && !AnyDecoded(*state) && result != kRunBufferFull && !WorkExhausted(*state)) {
        DiscardEntries(state);
        ReleaseCutOuts(unknownList);
        std::memcpy(image->Pixels, pristine.get(), pristine.size());
        // The default region leaves a pixel of border, which a strip of a
        // few rows cannot spare: the whole strip is searched.
        const std::uint16_t roi[4] = {state->RoiLeft, state->RoiTop, state->RoiRight, state->RoiBottom};
        const bool thin = IsDefaultRoi(*state, *image) && image->Height < kThinStrip;
        if (thin) {
            state->RoiLeft = state->RoiTop = 0;
            state->RoiRight = static_cast<std::uint16_t>(image->Width - 1);
            state->RoiBottom = static_cast<std::uint16_t>(image->Height - 1);
        }
        const int box[4] = {state->RoiLeft, state->RoiTop, state->RoiRight, state->RoiBottom};
        result = DensePass(image, state, unknownList, box, kCheckedSymbologies | kFramedUnchecked, strip);
        state->RoiLeft = roi[0];
        state->RoiTop = roi[1];
        state->RoiRight = roi[2];
        state->RoiBottom = roi[3];
    }
    // Bars were seen where nothing was read: the rows of those boxes are
    // read once more as EAN/UPC, digit by digit with votes across rows, on
    // the page as it came (the passes erased their unknown candidates).
    if (pristine && result != kRunBufferFull && !WorkExhausted(*state) && (state->SymbologyMask & kRetailMains) != 0) {
        image::ImgHnd page = *image;
        page.Pixels = pristine.get();
        std::int64_t budget = std::min<std::int64_t>(
            kRetailScanPixels, 10 * static_cast<std::int64_t>(image->Width) * std::max(image->Height, 0));
        if (ReadRetailHints(image, page, state, state->HintBoxes, std::min<int>(state->HintCount, kHintBoxes),
                            &budget) == kRunBufferFull ||
            ReadRetailHints(image, page, state, state->RejectBoxes, std::min<int>(state->RejectCount, kHintBoxes),
                            &budget) == kRunBufferFull) {
            result = kRunBufferFull;
        }
    }
    if (result != kRunBufferFull && !WorkExhausted(*state)) {
        const int addOns = SearchAddOns(image, state, unknownList);
        if (addOns == kRunBufferFull) result = addOns;
    }
    if (pristine && result != kRunBufferFull && !WorkExhausted(*state)) {
        image::ImgHnd page = *image;
        page.Pixels = pristine.get();
        if (ReadRetailAddOns(image, page, state) == kRunBufferFull) result = kRunBufferFull;
    }
    return result;
}

}  // namespace talv::linear
