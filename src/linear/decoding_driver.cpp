#include "linear/decoding_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "linear/code128_width_fit.h"
#include "linear/retail_width_fit.h"
#include "linear/code_measure.h"
#include "linear/decode_evidence.h"
#include "linear/step_codes.h"
#include "linear/two_width_line.h"
#include "linear/width_classes.h"
#include "runtime/tracked_alloc.h"
#include "linear/line_decoding.h"
#include "symbologies/patchcode.h"
#include "symbologies/symbology_table.h"
#include "symbologies/width_trie.h"

namespace talv::linear {

using runtime::TrackedAlloc;
using runtime::TrackedAllocArray;
using runtime::TrackedFree;

namespace {

constexpr int kStatsCounters = 17;
// The fewest lines merged into a voted line for a Code 128 read of it to
// stand when no single line read the same.
constexpr int kVotedLines = 3;
constexpr std::uint32_t kRetailBits = symbologies::kBitEan13 | symbologies::kBitEan8 | symbologies::kBitUpcA |
                                      symbologies::kBitUpcE | symbologies::kBitAddOn5 | symbologies::kBitAddOn2;

// Owns one list of the decoding for a scope and releases it on every path
// out of it.
template <class List, void (*Release)(List*)>
class ScopedList {
public:
    ScopedList() = default;
    ScopedList(const ScopedList&) = delete;
    ScopedList& operator=(const ScopedList&) = delete;
    ~ScopedList() { Release(&list_); }
    List& get() { return list_; }

private:
    List list_{};
};


void TurnIfReadBackwards(CodeEntry* entry) {
    if (entry->ReadBackwards == 1) {
        entry->AngleDeg += 180.0;
        if (entry->AngleDeg >= 360.0) entry->AngleDeg -= 360.0;
    }
}

// The class values DispatchWidths changes while it regroups.
struct ClassSnapshot {
    std::uint16_t BarClassCount, SpaceClassCount, BarTypes;
    std::uint16_t BarLimit[3], SpaceLimit[3];

    static ClassSnapshot Of(const CodeEntry& e) {
        return {e.BarClassCount, e.SpaceClassCount, e.BarTypes, {e.BarLimit1, e.BarLimit2, e.BarLimit3},
                {e.SpaceLimit1, e.SpaceLimit2, e.SpaceLimit3}};
    }
    void RestoreInto(CodeEntry& e) const {
        e.BarClassCount = BarClassCount;
        e.SpaceClassCount = SpaceClassCount;
        e.BarTypes = BarTypes;
        e.BarLimit1 = BarLimit[0];
        e.BarLimit2 = BarLimit[1];
        e.BarLimit3 = BarLimit[2];
        e.SpaceLimit1 = SpaceLimit[0];
        e.SpaceLimit2 = SpaceLimit[1];
        e.SpaceLimit3 = SpaceLimit[2];
    }
};

// A read of a voted line or of the second pass has no pixels of its own to
// show quiet zones: a symbology without a mandatory check needs enough
// single lines of the candidate with clear quiet zones, and enough agreeing
// lines, counting the lines merged into the voted one.  An IATA read must
// still show one space width.
bool VotedReadStands(const CodeEntry& entry, const ScanLine& voted, std::uint16_t merged, const ReadTally& tally,
                     const LineEvidence& evidence) {
    if (entry.SymbologyType == symbologies::kBitIata25 &&
        (HasTwoSpaceWidths(voted) || evidence.ContradictsIata())) {
        return false;
    }
    if (CheckDigitAlone(entry)) return false;
    // An EAN/UPC read the decoder mended from the voted lines' alternatives,
    // which no single line read, may hold digits chosen to fit the check.
    if ((entry.SymbologyType & kRetailBits) != 0 && entry.Confidence < 100 && tally.CountOf(entry) == 0) return false;
    // Nor a read of a voted line through a Code 128 width fit that forgave
    // widths (a loose fit, or runs merged): a few lines merged into a wrong
    // pattern pass the check one time in 103, so a single line must agree.
    // A Code 128 vote of two lines is no stronger than either line, which
    // did not read it.
    const bool forgiven = voted.WidthFit == kLooseWidthFit || voted.WidthFit == kMergedWidthFit;
    const bool code128 = (entry.SymbologyType & kCode128Bits) != 0;
    if ((forgiven || (code128 && merged < kVotedLines)) && tally.CountOf(entry) == 0) return false;
    // A two-digit add-on's vote needs a single line that read it on its
    // module grid (see DecodeCode): its check is too weak for a pattern the
    // lines only make together.
    if (entry.SymbologyType == symbologies::kBitAddOn2 && tally.CountOf(entry) == 0) return false;
    // Code BCD Matrix frames its four-element digits with 11221, which the
    // retail add-ons' guard and digits hold: a vote of lines none of which
    // read it is their widths merged into that frame, and does not stand.
    if (entry.SymbologyType == symbologies::kBitBcdMatrix && tally.CountOf(entry) == 0) return false;
    if (!NeedsConfirmation(entry)) return true;
    const int required = RequiredLines(entry);
    if (!evidence.QuietEnough(entry, required, voted.RunCount)) return false;
    int agreeing = 0, rival = 0;
    tally.Best(&agreeing, &rival);
    const int own = tally.CountOf(entry);
    // No other read may have comparable support from single lines.
    const int others = own == agreeing ? rival : agreeing;
    // The lines merged into the vote may be the very lines that read it:
    // a vote of one line is that line, and counts once.
    return std::max<int>(own, merged) >= required && (others == 0 || 2 * others < own);
}

// Whether the runs as scanned (before the classes snapped them) show wide
// spaces: several, since noise that merges a narrow space with its
// neighbours makes one here and there.
constexpr int kScannedWideSpaces = 3;
bool ScannedHasTwoSpaceWidths(const LineSample& sample) {
    if (sample.Runs == nullptr || sample.RunCount < 2) return false;
    std::vector<std::uint16_t> spaces;
    for (std::uint16_t i = 1; i < sample.RunCount; i += 2) spaces.push_back(sample.Runs[i]);
    if (spaces.size() < 3) return false;
    const auto quartile = spaces.begin() + static_cast<std::ptrdiff_t>(spaces.size() / 4);
    std::nth_element(spaces.begin(), quartile, spaces.end());
    const double limit = 1.8 * *quartile + 1.0;
    const auto wide = std::count_if(spaces.begin(), spaces.end(), [&](std::uint16_t w) { return w > limit; });
    return wide >= kScannedWideSpaces;
}

bool Decided(int result) {
    return result == 0 || result == kWrongCheck;
}

// A single count written into a histogram at a class boundary splits the gap
// there, so that the classification can find one more class.
bool Bump(std::uint16_t* histogram, std::uint16_t size, std::uint16_t index, int delta) {
    if (histogram == nullptr || index > size) return false;
    histogram[index] = static_cast<std::uint16_t>(histogram[index] + delta);
    return true;
}

int TryMissingClass(CodeEntry* entry, RecognitionState* state, ScanLine* line, DecodeStats* stats,
                    const ClassSnapshot& saved, bool bars, bool spaces, std::uint16_t barIndex, std::uint16_t spaceIndex, bool wantSpaces) {
    bool bumpedBar = false;
    bool bumpedSpace = false;
    if (bars) bumpedBar = Bump(line->BarHistogram, line->MaxBarWidth, barIndex, 1);
    if (spaces) bumpedSpace = Bump(line->SpaceHistogram, line->MaxSpaceWidth, spaceIndex, 1);
    int result = kNotDecoded;
    if (bumpedBar || bumpedSpace) {
        if (ClassifyWidths(entry, state, line) == 0 &&
            (wantSpaces ? entry->SpaceClassCount == 4 : entry->BarClassCount == 4)) {
            BuildWidthString(entry, line);
            result = DecodeMultiWidth(entry, state, stats);
        }
    }
    if (bumpedBar) Bump(line->BarHistogram, line->MaxBarWidth, barIndex, -1);
    if (bumpedSpace) Bump(line->SpaceHistogram, line->MaxSpaceWidth, spaceIndex, -1);
    if (!Decided(result)) saved.RestoreInto(*entry);
    return result;
}

// The edge-distance reading of a line as EAN/UPC, when the request has
// those symbologies: for prints whose width classes blur together.
bool RetailFitLine(CodeEntry* entry, const RecognitionState* state, ScanLine* line) {
    if ((state->SymbologyMask & kRetailBits) == 0 || FitRetailWidths(entry, line) != 0) return false;
    entry->BarTypes = 4;
    return true;
}

// Puts a decoding line's retail fit in place of its width string.
bool UseRetailFit(CodeEntry* entry, ScanLine* line, const RetailLineFit* retail) {
    if (retail == nullptr || !retail->Fitted || line->Capacity <= kRetailFitRuns) return false;
    std::memcpy(entry->Widths, retail->Widths, sizeof retail->Widths);
    line->WidthFit = retail->WidthFit;
    entry->BarTypes = 4;
    return true;
}

}  // namespace

std::uint32_t SecondPassMask(int index, std::uint32_t saved) {
    if (index < 0 || index >= kStatsCounters) return 0;
    constexpr std::uint32_t kMasks[kStatsCounters] = {0x1,  0x2,   0x4,   0x8,    0x10,   0x40,    0x20,   0x80,   0x100,
                                                      0x200, 0x400, 0,    0,      0x2000, 0x8000,  0x10000, 0x20000};
    // Code 39 frames are counted for a Code 32 request too; the retry keeps
    // the bits that were asked for, so that a Code 32 request is not answered
    // with a Code 39 result.
    if (index == 8) return saved & 0x180;
    if (index == 11) return saved & 0x40800;
    if (index == 12) return saved & 0x5000;
    return kMasks[index];
}

int DispatchWidths(CodeEntry* entry, RecognitionState* state, ScanLine* line, DecodeStats* stats) {
    const ClassSnapshot saved = ClassSnapshot::Of(*entry);
    int result = kNotDecoded;

    // First try with the classes as they are.
    if (entry->BarTypes == 2) {
        if (state->SymbologyMask == kPatchcodeBit) result = DecodePatchcode(entry, state, line);
    } else if (entry->BarTypes <= 4) {
        result = DecodeMultiWidth(entry, state, stats);
    }
    if (Decided(result)) return result;

    // Two classes: every pair of a bar boundary and a space boundary.
    if (saved.BarTypes == 2 || (saved.BarClassCount >= 2 && saved.SpaceClassCount >= 2)) {
        entry->BarLimit2 = entry->BarLimit3 = entry->SpaceLimit2 = entry->SpaceLimit3 = 0xFFFF;
        entry->BarClassCount = entry->SpaceClassCount = entry->BarTypes = 2;
        bool tried = false;
        for (int b = 1; b < saved.BarClassCount && b <= 3; ++b) {
            for (int s = 1; s < saved.SpaceClassCount && s <= 3; ++s) {
                entry->BarLimit1 = saved.BarLimit[b - 1];
                entry->SpaceLimit1 = saved.SpaceLimit[s - 1];
                BuildWidthString(entry, line);
                tried = true;
                result = DecodeTwoWidth(entry, state, stats);
                if (Decided(result)) return result;
            }
        }
        saved.RestoreInto(*entry);
        if (!tried) {
            result = DecodeTwoWidth(entry, state, stats);
            if (Decided(result)) return result;
        }
    }

    // Three classes each: look for a fourth class hidden in a gap.
    if (saved.BarClassCount >= 3 && saved.SpaceClassCount >= 3) {
        if (saved.BarClassCount == 3) {
            for (const std::uint16_t limit : {saved.BarLimit[1], saved.BarLimit[0]}) {
                result = TryMissingClass(entry, state, line, stats, saved, true, false, limit, 0, false);
                if (Decided(result)) return result;
            }
        }
        if (saved.SpaceClassCount == 3) {
            for (const std::uint16_t limit : {saved.SpaceLimit[1], saved.SpaceLimit[0]}) {
                result = TryMissingClass(entry, state, line, stats, saved, false, true, 0, limit, true);
                if (Decided(result)) return result;
            }
            if (saved.BarClassCount == 3) {
                result = TryMissingClass(entry, state, line, stats, saved, true, true, saved.BarLimit[1], saved.SpaceLimit[1],
                                         true);
                if (Decided(result)) return result;
            }
        }
        saved.RestoreInto(*entry);
    }

    entry->SymbologyType = 0;
    switch (saved.BarTypes) {
        case 0:
        case 1: std::strcpy(entry->SymbologyName, "Barcode with less than 2 Bartypes"); break;
        case 2: std::strcpy(entry->SymbologyName, "Unknown 2-Bartype Code"); break;
        case 3: std::strcpy(entry->SymbologyName, "Unknown 3-Bartype Code"); break;
        case 4: std::strcpy(entry->SymbologyName, "Unknown 4-Bartype Code"); break;
        default: break;
    }
    return kNotDecoded;
}

int ReadDecodingLine(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line,
                     LineSampleList* samples, RetailLineFit* retail) {
    if (retail != nullptr) retail->Fitted = false;
    entry->Text[0] = '\0';
    entry->Widths[0] = '\0';
    ResetScanLine(line, state);
    ++entry->LineCounter;
    for (int i = 0; i < 2; ++i) {
        AdvanceSidePoint(entry, state);
        PlaceLineStart(image, entry, state, line);
    }
    const int scanned = ScanCodeLine(image, entry, state, line);
    if (scanned != 0) return scanned;
    if ((state->SymbologyMask & kCode128Bits) != 0 &&
        (FitCode128Widths(entry, line) == 0 || FitCode128Despeckled(entry, line) == 0)) {
        entry->BarTypes = 4;
        return kWidthFitLine;
    }
    if (retail != nullptr && (state->SymbologyMask & kRetailBits) != 0) {
        retail->Fitted = FitRetailRuns(line->Runs, std::min<int>(line->RunCount, line->Capacity), retail->Widths,
                                       sizeof retail->Widths, &retail->WidthFit) == 0;
    }
    BuildHistograms(line);
    EstimateWidthPeaks(entry, line, state);
    AddLineSample(samples, line, entry, static_cast<std::uint16_t>(1 - entry->LineCounter % 2), state->MaxRuns);
    RefineClassLimits(entry, line);
    QuantiseRuns(entry, line);
    const int classified = ClassifyWidths(entry, state, line);
    if (classified != 0) return UseRetailFit(entry, line, retail) ? kWidthFitLine : classified;
    BuildWidthString(entry, line);
    return 0;
}

int RetryBestSymbology(CodeEntry* entry, RecognitionState* state, MergedLines* merged, int index) {
    const std::uint32_t savedMask = state->SymbologyMask;
    state->SymbologyMask = SecondPassMask(index, savedMask);
    std::uint16_t bestConfidence = 0;
    bool success = false;
    for (std::uint16_t i = 0; i < merged->Count && !success; ++i) {
        ScanLine* line = &merged->Lines[i];
        MergedLineCodes& codes = merged->Codes[i];
        UpdateRunExtremes(line);
        BuildHistograms(line);
        if (ClassifyWidths(entry, state, line) != 0) continue;
        BuildWidthString(entry, line);
        entry->BarTypes = index > 9 ? 4 : 2;
        const std::size_t length = strnlen(entry->Widths, codes.ElementCount);
        std::memcpy(codes.Widths1, entry->Widths, length);
        codes.Widths1[length] = '\0';
        std::memcpy(codes.Alternatives1, codes.VotingAlternatives, codes.ElementCount);
        entry->Confidence = bestConfidence;
        entry->Direction = line->ReadDirection;
        symbologies::LinePair first{codes.Widths1, codes.Alternatives1, codes.ElementCount};
        merged->Decoded = i;
        if (RedecodeLine(entry, state, &first) == 0) {
            success = true;
            break;
        }
        symbologies::LinePair second{codes.Widths2, codes.Alternatives2, codes.ElementCount};
        if (RedecodeLine(entry, state, &second) == 0) {
            success = true;
            break;
        }
        bestConfidence = entry->Confidence;
    }
    if (success) TurnIfReadBackwards(entry);
    state->SymbologyMask = savedMask;
    return success ? 0 : kNotDecoded;
}

int DecodeCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    entry->LineCounter = 0;
    const std::uint16_t pass = entry->Direction;
    ScopedList<LineSampleList, FreeLineSampleList> ownedSamples;
    LineSampleList& samples = ownedSamples.get();
    // Fewer lines than the candidate has rows, so that they are at least a
    // row apart: more would only repeat lines (and agree for no reason), and
    // a request of 65535 lines costs no more than the candidate's height.
    const auto decodeLines = static_cast<std::uint16_t>(
        std::min<unsigned>(state->DecodeLines, entry->Height > 2 ? entry->Height - 1u : 1u));
    CreateLineSampleList(&samples, decodeLines);
    DecodeStats stats{};
    entry->SideAX = entry->SideAX0;
    entry->SideAY = entry->SideAY0;
    entry->SideBX = entry->SideBX0;
    entry->SideBY = entry->SideBY0;
    entry->LineStep = static_cast<std::uint16_t>(entry->Height / (decodeLines + 1u));

    // Every line that decodes is counted in the tally.  A read of a
    // checked symbology stands at once and is looked at on one more line,
    // for the confidence only.  A read without a mandatory check is decided
    // from the tally after kSettleLines attempts: it needs its agreeing
    // lines and no rival read of comparable support, since a blot or a
    // crease can make the lines that cross it agree on a misread.
    ReadTally tally(EntryTextCapacity(*state));
    // The held fragments of UPC E and EAN 8, each read with its lines.
    ReadTally weakFragments(EntryTextCapacity(*state));
    HeldDecode held;
    bool decoded = false;
    int lines = 0;
    int confirmBudget = -1;
    LineEvidence evidence;
    RetailLineFit retail;
    for (unsigned attempt = 0; attempt <= decodeLines && confirmBudget != 0; ++attempt) {
        if (confirmBudget > 0) --confirmBudget;
        entry->Direction = pass;
        const std::uint16_t sampled = samples.Count;
        const int read = ReadDecodingLine(image, entry, state, line, &samples, &retail);
        // A line scanned whole whose classes fail or do not decode is read
        // element by element as a two-width symbology.
        const bool scannedWhole = samples.Count > sampled;
        // A line that failed only its classification was scanned whole and
        // still votes; it shows quiet zones and gaps as well as any.
        if (read >= 0 || read == kTooManyClasses) evidence.Add(*image, *entry, *state, *line);
        // The classes may snap a line's wide spaces to the narrow width; IATA,
        // which prints every space narrow, is judged on the runs as scanned.
        const bool twoSpacesScanned = (state->SymbologyMask & symbologies::kBitIata25) != 0 && scannedWhole &&
                                      ScannedHasTwoSpaceWidths(samples.Samples[sampled]);
        if (twoSpacesScanned) evidence.TwoSpaceRuns.push_back(line->RunCount);
        if (read < 0 && !scannedWhole) continue;
        entry->Direction = static_cast<std::uint16_t>(1 - entry->LineCounter % 2);
        if ((read < 0 || (DispatchWidths(entry, state, line, &stats) != 0 &&
                          (line->WidthFit != kNoWidthFit || !UseRetailFit(entry, line, &retail) ||
                           DispatchWidths(entry, state, line, &stats) != 0))) &&
            (!scannedWhole || !DecodeTwoWidthFit(entry, state, line, samples.Samples[sampled]))) {
            continue;
        }
        if (!PlausibleRead(*image, *entry, *state, *line)) continue;
        if (entry->SymbologyType == symbologies::kBitIata25 && twoSpacesScanned) continue;
        // An EAN/UPC line read through the edge-distance fit takes each
        // digit's nearest pattern, and two wrong digits pass the check one
        // time in ten: such a fragment is never held to stand alone.
        const bool retailFit = (entry->SymbologyType & kRetailBits) != 0 && line->WidthFit != kNoWidthFit;
        // A line well short of the measured code has left the bars through
        // their ends part-way; a fragment can fit the frame of another
        // symbology.  Such a decode of a checked symbology is held back
        // while a later line may still read the whole code; it stands when
        // none does.  The others need agreeing lines in any case.
        if (line->Length < 0.9 * entry->Width && !NeedsConfirmation(*entry) && !retailFit) {
            // A fit that forgave widths (merged runs, a loose fit) does not
            // stand alone on a fragment.
            const bool forgiven = line->WidthFit == kMergedWidthFit || line->WidthFit == kLooseWidthFit;
            if (!held.Held && !forgiven) held.Take(*entry, *line, EntryTextCapacity(*state));
            if (WeakCheck(*entry) && !forgiven) weakFragments.Add(*entry, *line);
            continue;
        }
        // A two-digit add-on's parities check its value only mod 4, which a
        // digit snapped or bent into its neighbour of the other set passes
        // one time in four: the line counts only when its runs as scanned
        // hold every edge of the read on one module grid.
        if (entry->SymbologyType == symbologies::kBitAddOn2 &&
            (!scannedWhole || TwoDigitAddOnGridResidual(samples.Samples[sampled].Runs,
                                                        samples.Samples[sampled].RunCount,
                                                        entry->Text) > kAddOnGridResidual)) {
            continue;
        }
        const int agreeing =
            tally.Add(*entry, *line, line->WidthFit != kLooseWidthFit && line->WidthFit != kMergedWidthFit);
        const int required = RequiredLines(*entry, tally.SoundOf(*entry) > 0);
        if (required == 1) {
            if (agreeing >= 2) {
                decoded = true;
                lines = agreeing;
                break;
            }
            if (confirmBudget < 0) confirmBudget = 1;
        } else if (agreeing >= std::max(required, 3) && attempt + 1 >= kSettleLines) {
            break;
        }
    }
    // IATA reads of lines whose neighbours showed wide spaces are no rivals.
    tally.DiscardIf([&](const HeldDecode& d) {
        return d.SymbologyType == symbologies::kBitIata25 && evidence.ContradictsIata();
    });
    if (!decoded) {
        int agreeing = 0, rival = 0, sound = 0;
        const HeldDecode* best = tally.Best(&agreeing, &rival, &sound);
        if (best != nullptr) {
            best->RestoreInto(*entry, *line);
            // Nor may nearly all lines have failed to read a read of two: a
            // blot can let a few lines through misread while it spoils the
            // rest.
            const bool unrivalled = !NeedsMajority(*entry, sound > 0) ||
                                    (2 * rival < agreeing &&
                                     (agreeing >= 3 || 10 * agreeing >= static_cast<int>(evidence.Lines.size())));
            if (agreeing >= RequiredLines(*entry, sound > 0) && unrivalled) {
                decoded = true;
                lines = agreeing;
            }
        }
    }
    // A held fragment of UPC E or EAN 8, whose check is too weak for one
    // line, stands only where a second fragment line agrees and no other
    // fragment read rivals it.
    bool weakHeldStands = true;
    if (held.SymbologyType == symbologies::kBitUpcE || held.SymbologyType == symbologies::kBitEan8) {
        int agreeing = 0, rival = 0;
        const HeldDecode* best = weakFragments.Best(&agreeing, &rival);
        weakHeldStands = best != nullptr && best->SymbologyType == held.SymbologyType && best->Text == held.Text &&
                         agreeing >= 2 && 2 * rival < agreeing;
    }
    if (!decoded && held.Held && weakHeldStands) {
        held.RestoreInto(*entry, *line);
        decoded = true;
        lines = 1;
    }
    if (decoded) {
        entry->Confidence = EvidenceConfidence(entry->Confidence, lines, false);
        TurnIfReadBackwards(entry);
        entry->Direction = pass;
        if (line->Length >= 0.9 * entry->Width && line->Length <= 1.1 * entry->Width) return kDecoded;
        // The line that decoded reaches farther than the measured code:
        // measure the box again from it.
        const bool fromSideA = entry->LineCounter % 2 == 1;
        const std::uint16_t x0 = static_cast<std::uint16_t>(line->X0), y0 = static_cast<std::uint16_t>(line->Y0);
        const std::uint16_t x1 = static_cast<std::uint16_t>(line->X1), y1 = static_cast<std::uint16_t>(line->Y1);
        entry->StartX = fromSideA ? x0 : x1;
        entry->StartY = fromSideA ? y0 : y1;
        entry->EndX = fromSideA ? x1 : x0;
        entry->EndY = fromSideA ? y1 : y0;
        entry->ElementCount = static_cast<std::uint16_t>(entry->SpaceCount + entry->BarCount);
        // A failed trace may leave a partial box; the measured one is put
        // back, for the driver erases the candidate by it.
        std::uint16_t black[8], white[8];
        std::memcpy(black, entry->CornersBlack, sizeof black);
        std::memcpy(white, entry->CornersWhite, sizeof white);
        const int traced = TraceCodeBox(image, entry, state);
        if (traced != kTraceLeftRoi && traced != kDegenerateBox) return kDecoded;
        std::memcpy(entry->CornersBlack, black, sizeof black);
        std::memcpy(entry->CornersWhite, white, sizeof white);
        return traced;
    }

    if (samples.Count > 0) {
        ScopedList<MergedLines, FreeMergedLines> ownedMerged;
        MergedLines& merged = ownedMerged.get();
        MergeLineSamples(&samples, state->MaxRuns, &merged);
        for (std::uint16_t i = 0; i < merged.Count; ++i) {
            ScanLine* voted = &merged.Lines[i];
            UpdateRunExtremes(voted);
            // A direct Code 128 fit gives the width string; it is decoded
            // and judged like any other voted line.
            bool classified = true;
            if ((state->SymbologyMask & kCode128Bits) != 0 && FitCode128Widths(entry, voted) == 0) {
                entry->BarTypes = 4;
            } else {
                BuildHistograms(voted);
                if (ClassifyWidths(entry, state, voted) == 0) BuildWidthString(entry, voted);
                else classified = RetailFitLine(entry, state, voted);
            }
            entry->Direction = voted->ReadDirection;
            // The lines' mean widths, read element by element as a
            // two-width symbology, when the voted classes do not decode.
            const bool read = (classified && DispatchWidths(entry, state, voted, &stats) == 0) ||
                              DecodeMeanTwoWidthFit(entry, state, samples, voted->RunCount, voted->ReadDirection);
            if (read && VotedReadStands(*entry, *voted, merged.Codes[i].SampleCount, tally, evidence)) {
                entry->Confidence = EvidenceConfidence(entry->Confidence, tally.CountOf(*entry) + 1, true);
                TurnIfReadBackwards(entry);
                entry->Direction = pass;
                return kDecoded;
            }
        }
        // Second pass for the symbology whose frame was seen most often.
        int best = 0;
        for (int k = 1; k < kStatsCounters; ++k) {
            if (stats.Counters[k] > stats.Counters[best]) best = k;
        }
        if (stats.Counters[best] >= 3) {
            stats.Counters[best] = 0;
            const std::uint16_t savedElements = entry->ElementCount;
            entry->ElementCount = 0;
            if (RetryBestSymbology(entry, state, &merged, best) == 0 && VotedReadStands(*entry, merged.Lines[merged.Decoded], merged.Codes[merged.Decoded].SampleCount, tally, evidence)) {
                entry->Confidence = EvidenceConfidence(entry->Confidence, tally.CountOf(*entry) + 1, true);
                entry->Direction = pass;
                return kDecoded;
            }
            entry->ElementCount = savedElements;
        }
    }
    entry->Direction = pass;
    std::strcpy(entry->Text, "?");
    entry->SymbologyType = 0;
    entry->Confidence = 0;
    entry->CheckOk = 0;
    std::strcpy(entry->SymbologyName, "Unknown barcode");
    return kUndecoded;
}

}  // namespace talv::linear
