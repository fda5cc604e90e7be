// What a decode must show before the engine reports it: quiet zones and
// agreeing lines for the symbologies without a mandatory check, one space
// width for IATA 2/5, and the tally of agreeing lines that the confidence
// is derived from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Reads shorter than this many characters need the stricter evidence.
inline constexpr std::size_t kShortRead = 4;

// A read of one digit of a symbology with a check digit: the check alone.
bool CheckDigitAlone(const CodeEntry& entry);

// Symbologies whose reads no mandatory check character protects: the Code
// 2/5 family, Code BCD Matrix, Codabar, Code 32, Code 39 without a valid
// check character, and the add-ons.
bool NeedsConfirmation(const CodeEntry& entry);
// UPC E and EAN 8, whose check is too weak for one line alone.
bool WeakCheck(const CodeEntry& entry);

// Agreeing lines a read needs: 1 for the checked symbologies, 2 for UPC E,
// EAN 8 and those of NeedsConfirmation, 3 for the latter's short reads; 3 at least when none of its
// lines was sound (see ReadTally::Add).
int RequiredLines(const CodeEntry& entry, bool anySound = true);

// Whether a read needs its lines to outnumber every rival read: those of
// NeedsConfirmation, and any read whose lines all needed the width fit's
// mending.
bool NeedsMajority(const CodeEntry& entry, bool anySound);

// The structural tests of a decode on its line: an IATA read must have one
// space width only; an add-on must stand 7 to 12 modules (a module of slack
// each way) beside the bars of its main symbol (a bar running on across the
// add-on's height, or a main symbol already read), with 5 modules of quiet
// zone behind it; another read of NeedsConfirmation needs white of about ten
// narrow elements beyond both ends of the line, the full ten for short
// reads.
bool PlausibleRead(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                   const ScanLine& line);

// Whether (x, y) lies in the entry's box.
bool InEntryBox(const CodeEntry& entry, double x, double y);

// Whether a main retail symbol read in this call lies 6 to 13 modules from
// either end of the add-on's box.
bool BesideReadMainSymbol(const RecognitionState& state, const CodeEntry& addOn);

// The add-on rule of PlausibleRead.
bool AddOnGapHolds(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                   const ScanLine& line);

// True when the spaces of the line fall into two width classes.
bool HasTwoSpaceWidths(const ScanLine& line);

// The narrow element width of a line in pixels: the mean of its narrower
// bars' and spaces' widths (ink spread moves both the same way).
double NarrowWidth(const ScanLine& line);

// True when the image holds no bar beyond either end of the line for
// `modules` narrow widths (isolated noise pixels are tolerated).  With
// borderCounts (for reads whose end characters mark both ends), the edge
// of the region stands for white wherever the walk meets it.
bool QuietBeyondEnds(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                     const ScanLine& line, double modules, bool borderCounts);

// What the decoding lines of a candidate showed, whether they decoded or
// not: which had clear quiet zones of the usual width (with the region's
// border standing for white, and without) and of the full width, and which
// the gap and quiet zone of an add-on of either size (looked at only when
// the request holds a symbology that needs them); and the run counts of the
// lines whose spaces have two widths.
struct LineEvidence {
    // One scanned line: its run count and which ends it showed.
    struct Seen {
        std::uint16_t RunCount = 0;
        bool Usual = false, Inside = false, Full = false;
        bool AddOnGap[2] = {false, false};  // of a 5- and of a 2-digit add-on
    };
    std::vector<Seen> Lines;
    std::vector<std::uint16_t> TwoSpaceRuns;
    void Add(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
             const ScanLine& line);
    // Whether enough lines of the given run count (the lines a voted line
    // was merged from) showed what the entry's read needs.
    bool QuietEnough(const CodeEntry& entry, int lines, std::uint16_t runCount) const;
    // How many lines crossed exactly this many elements.
    int LinesOf(std::uint16_t runCount) const;
    // True when any line of the candidate showed two space widths: the code
    // is not IATA 2/5, though some lines lost its wide spaces (Interleaved
    // 2/5 with heavy ink reads so), or it is too damaged to tell.
    bool ContradictsIata() const;
};

// Decoding line attempts a read without a mandatory check is compared with
// before it stands.
inline constexpr unsigned kSettleLines = 8;

// A decode kept while later lines may confirm it, with what the box
// re-trace needs of its line.
struct HeldDecode {
    bool Held = false;
    std::uint32_t SymbologyType = 0;
    char SymbologyName[sizeof CodeEntry{}.SymbologyName] = {};
    std::vector<char> Text;
    std::uint16_t Confidence = 0, ReadBackwards = 0, LineCounter = 0;
    std::int32_t CheckOk = 0;
    float BarCount = 0, SpaceCount = 0;
    std::int16_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    std::uint16_t Length = 0;
    std::uint16_t RunCount = 0;  // of its line; not restored

    void Take(const CodeEntry& e, const ScanLine& line, std::size_t textCapacity);
    void RestoreInto(CodeEntry& e, ScanLine& line) const;
    bool SameRead(const CodeEntry& e) const;
};

// The distinct reads of one candidate with the number of lines that gave
// each; the first decode of each read is kept.
class ReadTally {
public:
    explicit ReadTally(std::size_t textCapacity) : textCapacity_(textCapacity) {}
    // Counts the entry's decode; returns how many lines have given it.  A
    // line is sound unless the width fit had to mend several of its
    // characters or mend one ambiguously.
    int Add(const CodeEntry& entry, const ScanLine& line, bool sound = true);
    int CountOf(const CodeEntry& entry) const;
    int SoundOf(const CodeEntry& entry) const;
    // Forgets the reads the predicate refutes.
    template <class Refuted>
    void DiscardIf(Refuted refuted) {
        std::erase_if(reads_, [&](const Read& r) { return refuted(r.Decode); });
    }
    // The read with most lines (the first on ties), or null; rival gets the
    // lines of the next best read, sound the sound lines of the best.
    const HeldDecode* Best(int* lines, int* rival = nullptr, int* sound = nullptr) const;

private:
    struct Read {
        HeldDecode Decode;
        int Lines = 0;
        int Sound = 0;
    };
    std::size_t textCapacity_;
    std::vector<Read> reads_;
};

// Confidence from the decoder's own figure and the evidence: a fourth off
// when a single line read it, a fifth off when it needed the voting or the
// tolerant second pass.
std::uint16_t EvidenceConfidence(std::uint16_t decoderConfidence, int lines, bool repaired);

}  // namespace talv::linear
