// From finder patterns to read symbols: QR Code from three finders, Micro
// QR Code from one.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"
#include "qrcode/qr_decode.h"
#include "qrcode/qr_finder.h"
#include "qrcode/qr_grid.h"
#include "qrcode/qr_image.h"

namespace talv::qrcode {

inline constexpr int kMaxSymbols = 64;

// The outline of a read symbol in its own frame: the corners as printed,
// top-left, top-right, bottom-right, bottom-left.
struct QrOutline {
    QrPoint Corners[4];
    double Module = 0.0;  // pixels per module along its sides
};

// What one read of an image shares between its attempts.
struct QrSession {
    QrImage Image;
    QrMatrix* Matrix = nullptr;    // work space
    QrDecodeWork* Work = nullptr;  // work space
    QrGridPoints* Points = nullptr;  // work space
    QrOutline Read[kMaxSymbols];   // symbols read so far
    int ReadCount = 0;

    // True when a finder at p with modules of the given size belongs to a
    // symbol already read: it lies within it, and its modules are not much
    // smaller than that symbol's (a small symbol printed inside a large one
    // is a symbol of its own).
    bool Covered(QrPoint p, double module) const;
};

// The module size measured across a finder centred at p along the unit
// vector d (the light ring and the outer dark ring, edge to edge), or 0;
// module is the rough size the finder search measured.
double ModuleAcross(const QrImage& image, QrPoint p, QrPoint d, double module);

// Tries the three finders as the corners of one QR symbol; on success node
// holds the text and outline and the session records the symbol.
bool TryTriple(QrSession& session, const QrFinder& a, const QrFinder& b, const QrFinder& c,
               image::SymbolNode* node);

// Tries one finder as the finder of a Micro QR symbol.
bool TryMicro(QrSession& session, const QrFinder& finder, image::SymbolNode* node);

// Records the outline in the session and the node (corners and angle).
// size is the symbol's size in modules.
void RecordOutline(QrSession& session, QrOutline outline, int size, image::SymbolNode* node);

}  // namespace talv::qrcode
