// Working records of the linear scan engine: the per-call state, the
// per-candidate code entry, scan lines, decoding-line samples and the
// dispatch counters.  All are plain records, taken zero-filled from the
// tracked allocator and released through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"
#include "symbologies/code128_width_fit.h"

namespace talv::linear {

// Result codes of the engine's operations.
inline constexpr int kOk = 0;
inline constexpr int kRoiExhausted = -1;
inline constexpr int kOutsideRoi = -2;
inline constexpr int kRoiInverted = -3;
inline constexpr int kTooFewRuns = -4;
inline constexpr int kTraceLeftRoi = -5;
inline constexpr int kNotDecoded = -7;
inline constexpr int kWrongCheck = -8;
inline constexpr int kWidthSpread = -9;
inline constexpr int kEndOfRoi = -10;
inline constexpr int kNoHistogramGap = -12;
inline constexpr int kExtendsBeforeStart = -14;
inline constexpr int kTooManyClasses = -16;
inline constexpr int kImplausibleLine = -17;
inline constexpr int kRunBufferFull = -18;
inline constexpr int kDegenerateBox = -20;
inline constexpr int kCandidateRejected = -22;
inline constexpr int kNotAnalysed = -23;
inline constexpr int kSearchEndedWithCodes = -24;
inline constexpr int kDecoded = -25;
inline constexpr int kUndecoded = -26;
inline constexpr int kSkewTooLarge = -28;
inline constexpr int kWidthFitLine = 12345678;

// Step codes: 0 = x+1; 1 = x+1,y+1; 2 = y+1; 3 = x-1,y+1; 4 = x-1;
// 5 = x-1,y-1; 6 = y-1; 7 = x+1,y-1.  A buffer holds kStepCodes codes read
// cyclically, then the end marker.
inline constexpr int kStepCodes = 200;
inline constexpr int kStepBufferSize = 400;
inline constexpr std::uint8_t kStepEnd = 255;

struct CodeEntry;

inline constexpr int kHintBoxes = 8;
inline constexpr int kSkewHintBoxes = 3;

struct RecognitionState {
    std::uint16_t RoiLeft, RoiTop, RoiRight, RoiBottom;
    std::uint16_t RunTolerance;
    std::uint16_t SearchStep;
    std::uint16_t MinLines;
    std::uint16_t MaxLines;
    std::int16_t LineDx;
    std::int16_t LineDy;
    std::uint16_t DecodeLines;
    std::uint16_t Reserved1;
    std::uint32_t SymbologyMask;
    std::uint16_t ShowAll;
    std::uint16_t EntryCount;
    std::uint16_t MaxEntries;
    std::uint16_t MaxRuns;
    std::uint16_t MinRuns;
    std::uint16_t Reserved2;
    std::uint16_t Reserved3;
    std::uint16_t BarColour;
    std::uint16_t Reserved4;
    std::uint16_t Orientation;
    std::uint16_t Analyse;
    CodeEntry* Entries;
    // Boxes where the search saw bars it could not confirm or decode (short
    // bars, ragged edges, small modules), merged where they overlap.
    std::uint16_t HintCount;
    std::uint16_t HintBoxes[kHintBoxes][4];  // left, top, right, bottom
    // Boxes where only two search lines agreed, with edges drifting as
    // across skewed bars: searched after the others, and never grown once
    // all are taken (slanted strokes of text give many such pairs).
    std::uint16_t SkewHintCount;
    std::uint16_t SkewHintBoxes[kSkewHintBoxes][4];
    // Set while the skew boxes are searched with lines half as far apart:
    // three of those agree over a letter's slanted stroke as two do at the
    // page's spacing, so they add hint boxes for the row scan only where
    // their runs look like bars.
    std::uint16_t SkewSearch;
    // Bands across candidates whose lines agreed but whose measurement or
    // box was refused, merged the same way: where the row scan for EAN/UPC
    // looks as well.
    std::uint16_t RejectCount;
    std::uint16_t RejectBoxes[kHintBoxes][4];
    // The call's skew limit in degrees plus 1.0 (0.0 selects 45 degrees).
    double StoredSkewLimit;
    // Pixels the call's search lines, box traces and verifications walked
    // (box walks counted from the box's size), and the amount past which
    // the call stops looking for more codes (0: no limit).  Textures of
    // bars give candidates without end, each costing a box's area.
    std::uint64_t Work;
    std::uint64_t WorkBudget;
};

inline bool WorkExhausted(const RecognitionState& state) {
    return state.WorkBudget != 0 && state.Work > state.WorkBudget;
}

struct CodeEntry {
    std::uint8_t* RoiOrigin;
    std::uint8_t RoiOriginMask;
    std::uint8_t* ResumePtr;
    std::uint8_t ResumeMask;
    std::uint16_t StartX, StartY;
    std::uint16_t EndX, EndY;
    std::uint16_t FarX, FarY;
    std::uint16_t SearchX, SearchY;
    std::uint16_t EdgeX, EdgeY;
    std::uint16_t ResumeX, ResumeY;
    std::uint16_t SideAX, SideAY, SideBX, SideBY;
    std::uint16_t SideAX0, SideBX0, SideAY0, SideBY0;
    std::uint16_t LineStep;
    std::uint16_t CornersBlack[8];
    std::uint16_t CornersWhite[8];
    std::uint16_t Height;
    std::uint16_t Width;
    std::uint8_t* AcrossSteps;
    std::uint8_t* AcrossStepsBack;
    std::uint8_t* AlongStepsA;
    std::uint8_t* AlongStepsB;
    std::uint16_t ElementCount;
    std::uint32_t SymbologyType;
    char SymbologyName[40];
    std::uint16_t LineCounter;
    std::uint16_t OrientationClass;
    std::uint16_t WhiteBars;
    char* Text;                   // EntryTextCapacity bytes
    char* Widths;                 // MaxRuns bytes
    std::uint16_t BarTypes;
    std::uint16_t BarClassCount, SpaceClassCount;
    std::uint16_t LineStartsOnBar;
    std::uint16_t MaxSpace, MaxBar;
    std::uint16_t BarLimit1, BarLimit2, BarLimit3;
    std::uint16_t SpaceLimit1, SpaceLimit2, SpaceLimit3;
    std::uint16_t Confidence;
    float BarCount, SpaceCount;
    float BarSum, SpaceSum;
    std::uint16_t SpaceRefWidth, BarRefWidth;
    std::uint16_t QuietSpaceLimit, QuietBarLimit;
    std::uint16_t ReadBackwards;
    std::uint16_t Direction;
    double AngleDeg;
    double AngleRad;
    std::int32_t CheckOk;
};

struct ScanLine {
    std::int16_t X0, Y0;
    std::int16_t X1, Y1;
    std::uint8_t* EndPtr;
    std::uint8_t EndMask;
    std::uint16_t MaxLength;
    std::uint16_t Length;
    std::uint16_t Role;
    std::uint16_t FirstIsBar;
    std::uint16_t RunCount;
    std::uint16_t Capacity;
    std::uint16_t* Runs;
    std::uint16_t* SpaceHistogram;
    std::uint16_t* BarHistogram;
    std::uint16_t MinSpaceWidth, MaxSpaceWidth, MinBarWidth, MaxBarWidth;
    std::uint16_t ReadDirection;
    std::uint16_t WidthFit;  // how the direct Code 128 fit read the line (kStrictWidthFit, ...)
};

// ScanLine::WidthFit: how the Code 128 width fit read the line.
using symbologies::kLooseWidthFit;
using symbologies::kMergedWidthFit;
using symbologies::kNoWidthFit;
using symbologies::kStrictWidthFit;

struct LineSample {
    std::uint16_t RunCount;
    std::uint16_t ReadDirection;
    std::uint16_t* Runs;          // MaxRuns values
    std::uint16_t MaxSpaceWidth, MaxBarWidth;
    std::uint16_t SpaceRefWidth;
    std::uint16_t SpaceLimit1, SpaceLimit2, SpaceLimit3;
    std::uint16_t BarRefWidth;
    std::uint16_t BarLimit1, BarLimit2, BarLimit3;
};

struct LineSampleList {
    LineSample* Samples;
    std::uint16_t Count;
    std::uint16_t Capacity;
};

struct DecodeStats {
    std::uint16_t Counters[20];
};

// The defaults; the skew limit is the process-wide one at this moment (the
// recognition call sets its own snapshot's).
int InitRecognitionState(RecognitionState* state);

// The bytes of a code entry's text buffer, terminator included: a text is
// never longer than half the runs a line can hold.
inline std::size_t EntryTextCapacity(const RecognitionState& state) {
    return state.MaxRuns / 2u;
}
int FreeRecognitionState(RecognitionState* state);
// Releases the committed entries' buffers and empties the entry list.
void DiscardEntries(RecognitionState* state);
// Records the box (inclusive, any corner order, clipped at 0) where bars
// were seen but nothing read; a box overlapping a recorded one widens it,
// and when all are taken the last one grows.
void AddHintBox(RecognitionState* state, int x0, int y0, int x1, int y1);
// The same for the skew boxes; a box that meets none of them once all are
// taken, or would grow one beyond a code's size, is dropped.
void AddSkewHintBox(RecognitionState* state, int x0, int y0, int x1, int y1);
// The same for the bands of refused candidates.
void AddRejectBox(RecognitionState* state, int x0, int y0, int x1, int y1);

int CreateCodeEntry(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state);
int FreeCodeEntry(CodeEntry* entry);

int ResetScanLine(ScanLine* line, const RecognitionState* state);
void FreeScanLine(ScanLine* line);

// Erases the code's area from the image.  Supplied by the measurement code;
// CommitCodeEntry calls it first.
void EraseCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state);

// Ends the work on *slot (keeping a copy in the state's entries when asked
// or when it was decoded) and leaves a fresh entry in *slot that resumes the
// search where the old one stopped; *slot is null when that allocation fails.
int CommitCodeEntry(image::ImgHnd* image, CodeEntry** slot, RecognitionState* state, int keep);

int CreateLineSampleList(LineSampleList* list, std::uint16_t decodeLines);
int AddLineSample(LineSampleList* list, const ScanLine* line, const CodeEntry* entry,
                  std::uint16_t direction, std::uint16_t maxRuns);
void FreeLineSampleList(LineSampleList* list);

}  // namespace talv::linear
