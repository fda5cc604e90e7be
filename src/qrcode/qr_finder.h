// Finder patterns: rows of the image scanned for dark-light-dark-light-dark
// runs in the ratio 1:1:3:1:1, each hit confirmed down its column, along
// its row again and along a diagonal.
#pragma once

#include <cstdint>

#include "qrcode/qr_image.h"

namespace talv::qrcode {

struct QrFinder {
    QrPoint Centre;
    double Module = 0.0;  // module size along the rows and columns
    std::int32_t Hits = 0;
    bool Used = false;
};

inline constexpr int kMaxFinders = 96;

// The runs met walking from p along the unit vector d: runs[0] counts the
// pixels of p's colour (p included), runs[1] the next colour, and so on.
// Stops after maxRuns runs or limit steps; returns the number of runs, the
// last possibly cut short (then *cut is set).  Colour changes shorter than
// minRun steps are taken as specks of noise.
int WalkRuns(const QrImage& image, QrPoint p, QrPoint d, int maxRuns, int limit, int* runs, bool* cut,
             int minRun = 1);

// The shortest colour change the walks across modules of this size accept.
int SpeckLength(double module);

// The 1:1:3:1:1 test on five run lengths measured edge to edge, so that ink
// spread or shrink does not matter; when longEdge is set one outer dark run
// may be longer (the finder touches other ink).  Sets module.
bool FinderRatio(const int* runs, bool longEdge, double& module);

// Finds the finder candidates of the image, scanning every rowStep-th row.
// Returns the number stored in out (at most capacity), most hits first.
int FindFinders(const QrImage& image, int rowStep, QrFinder* out, int capacity);

// Confirms a finder around p (on ink) along d and -d; returns the offset of
// its centre from p along d and the module size, or false.
bool CrossCheck(const QrImage& image, QrPoint p, QrPoint d, double module, double& offset, double& measured);

}  // namespace talv::qrcode
