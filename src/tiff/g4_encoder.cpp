/*
 * Turns a packed 1-bit image into one continuous Group 4 bit stream. EncodeG4 takes the
 * uncompressed size as the limit and obtains a buffer if none is given; EncodeG4Into then hands
 * each row to EncodeRow with the row above as reference. EncodeRow locates colour changes with
 * RefChange, NextChange and NextChangeFrom and sends mode and run codes to one BitWriter, whose
 * pending bits carry over from row to row. Rows must therefore go through the same writer from top
 * to bottom, with Finish last. Running out of room abandons the whole encoding with size 0.
 */
#include "tiff/g4_encoder.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/report.h"
#include "runtime/tracked_alloc.h"
#include "tiff/g4_codes.h"

namespace talv::tiff {
namespace {

// Each colour's run codes must form a prefix-free set, or a decoder could
// not tell them apart; a mistyped row in the tables would break that.
consteval bool PrefixFree(const G4Code* codes, int count) {
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (i == j || codes[i].Length > codes[j].Length) continue;
            // Shifting out the extra low bits of the longer code leaves its first bits for the
            // comparison. Equal lengths shift nothing, so duplicates fail too. A missing table row
            // also fails: the array is filled up with {0, 0}, and a code of length 0 is a prefix
            // of every other.
            if ((codes[j].Value >> (codes[j].Length - codes[i].Length)) == codes[i].Value) return false;
        }
    }
    return true;
}

template <std::size_t T, std::size_t M, std::size_t E>
consteval std::array<G4Code, T + M + E> Join(const std::array<G4Code, T>& t, const std::array<G4Code, M>& m,
                                             const std::array<G4Code, E>& e) {
    std::array<G4Code, T + M + E> all{};
    std::size_t n = 0;
    for (const G4Code& c : t) all[n++] = c;
    for (const G4Code& c : m) all[n++] = c;
    for (const G4Code& c : e) all[n++] = c;
    return all;
}

// The extended codes belong to both sets because both colours use them; each set has 64 + 27 + 13
// = 104 codes.
constexpr auto kAllWhite = Join(kWhiteTerminating, kWhiteMakeUp, kExtendedMakeUp);
constexpr auto kAllBlack = Join(kBlackTerminating, kBlackMakeUp, kExtendedMakeUp);
constexpr std::array<G4Code, 9> kAllModes = {kPassCode,         kHorizontalCode,   kVerticalCodes[0],
                                             kVerticalCodes[1], kVerticalCodes[2], kVerticalCodes[3],
                                             kVerticalCodes[4], kVerticalCodes[5], kVerticalCodes[6]};
static_assert(PrefixFree(kAllWhite.data(), static_cast<int>(kAllWhite.size())));
static_assert(PrefixFree(kAllBlack.data(), static_cast<int>(kAllBlack.size())));
// Modes are checked apart from runs because run codes come only after the horizontal code, so the
// same bits may serve in both sets: 011 is VR1 and also the black run of 4.
static_assert(PrefixFree(kAllModes.data(), static_cast<int>(kAllModes.size())));

// The output state of one encoding.  A byte is stored only when there is
// room for it; needing one more byte than the capacity marks the output full.
struct BitWriter {
    std::uint8_t* Position;
    std::uint8_t* End;
    // The low 8 - FreeBits bits are pending output. After each successful Put, FreeBits is between
    // 1 and 8.
    std::uint32_t Accumulator = 0;
    int FreeBits = 8;
    bool Full = false;

    bool Store(std::uint8_t byte) {
        if (Position == End) {
            Full = true;
            return false;
        }
        *Position++ = byte;
        return true;
    }

    // Appends the low length bits of value, most significant first; false
    // once the output is full.
    bool Put(G4Code code) {
        int remaining = code.Length;
        while (remaining > 0) {
            const int take = remaining < FreeBits ? remaining : FreeBits;
            // Takes the highest bits not yet sent. With 3 free bits, a 13-bit code is split into
            // 3, 8 and 2 bits, which completes two bytes and leaves 6 bits free.
            const std::uint32_t bits = (static_cast<std::uint32_t>(code.Value) >> (remaining - take)) &
                                       ((1u << take) - 1u);
            Accumulator = (Accumulator << take) | bits;
            FreeBits -= take;
            remaining -= take;
            if (FreeBits == 0) {
                if (!Store(static_cast<std::uint8_t>(Accumulator))) return false;
                Accumulator = 0;
                FreeBits = 8;
            }
        }
        return true;
    }

    // Pads the pending bits with zeros; with none pending a zero byte ends
    // the data when there is room for it.
    bool Finish() {
        // Pending bits sit at the low end and must move up to be read first: 101 with 5 free bits
        // becomes 10100000.
        if (FreeBits < 8) return Store(static_cast<std::uint8_t>(Accumulator << FreeBits));
        if (Position != End) *Position++ = 0;
        return true;
    }
};

bool PutRunLength(BitWriter& out, std::int32_t run, bool black) {
    // A run of exactly 2560 is left to the make-up step below. A run of 5130 sends the 2560 code
    // twice and ends with the terminating code of 10.
    while (run > kLongestMakeUp) {
        if (!out.Put(kExtendedMakeUp.back())) return false;
        run -= kLongestMakeUp;
    }
    if (run >= 64) {
        const G4Code makeUp = run >= kFirstExtendedMakeUp
                                  ? kExtendedMakeUp[static_cast<std::size_t>((run - kFirstExtendedMakeUp) / 64)]
                                  : (black ? kBlackMakeUp : kWhiteMakeUp)[static_cast<std::size_t>(run / 64 - 1)];
        if (!out.Put(makeUp)) return false;
        run %= 64;
    }
    // Sent even for a remainder of 0, since only a terminating code ends a run: 64 is its make-up
    // code followed by the code of 0.
    return out.Put((black ? kBlackTerminating : kWhiteTerminating)[static_cast<std::size_t>(run)]);
}

bool IsBlack(const std::uint8_t* row, std::int32_t pixel) {
    return (row[pixel >> 3] & (0x80u >> (pixel & 7))) != 0;
}

// NextChange with the colour at a already known.  Bits of the last byte
// beyond the width may hold anything: a change found there means none.
std::int32_t NextChangeFrom(std::int32_t a, bool black, const std::uint8_t* row, std::int32_t width) {
    const std::int32_t end = width + 1;
    if (a >= end) return end;
    if (a < 0) a = 0;
    const std::uint8_t same = black ? 0xFF : 0x00;
    const std::int32_t rowBytes = (width + 7) / 8;
    auto found = [&](std::int32_t byteIndex, std::uint8_t diff) {
        // With width 10, a white search that meets 0x3F in byte 1 gets pixel 8 + 2 = 10, which is
        // past the last pixel 9, so the result is 11.
        const std::int32_t pixel = byteIndex * 8 + std::countl_zero(diff);
        return pixel >= width ? end : pixel + 1;
    };
    // Position a + 1 is pixel a: the search starts there.
    std::int32_t i = a >> 3;
    if ((a & 7) != 0) {
        // The mask hides the pixels before a. For 0xF0 searched in black from a = 1, the
        // difference is 0x0F, which gives pixel 4 and thus position 5.
        const auto diff = static_cast<std::uint8_t>((row[i] ^ same) & (0xFFu >> (a & 7)));
        if (diff != 0) return found(i, diff);
        ++i;
    }
    const std::uint32_t sameWord = black ? 0xFFFFFFFFu : 0u;
    while (i + 4 <= rowBytes) {
        std::uint32_t word;
        // The copy allows rows at any alignment, and a word of equal bytes compares the same in
        // either byte order.
        std::memcpy(&word, row + i, sizeof word);
        if (word != sameWord) break;
        i += 4;
    }
    while (i < rowBytes && row[i] == same) ++i;
    if (i >= rowBytes) return end;
    return found(i, static_cast<std::uint8_t>(row[i] ^ same));
}

bool EncodeRow(BitWriter& out, const std::uint8_t* row, const std::uint8_t* reference, std::int32_t width) {
    const std::int32_t end = width + 1;
    std::int32_t a0 = 0;
    bool black = false;
    // Every search result lies beyond its starting position and is at most end, so a0 grows in
    // each round until it reaches end.
    while (a0 < end) {
        const std::int32_t b1 = RefChange(a0, black, reference, width);
        const std::int32_t b2 = reference == nullptr ? end : NextChange(b1, reference, width);
        const std::int32_t a1 = NextChangeFrom(a0, black, row, width);
        // Both changes of the reference run lie left of a1. The colour stays as it is, because the
        // current run goes on below b2.
        if (b2 < a1) {
            if (!out.Put(kPassCode)) return false;
            a0 = b2;
        } else if (const std::int32_t d = a1 - b1; d >= -3 && d <= 3) {
            if (!out.Put(kVerticalCodes[static_cast<std::size_t>(d + 3)])) return false;
            black = !black;
            a0 = a1;
        } else {
            const std::int32_t a2 = NextChangeFrom(a1, !black, row, width);
            if (!out.Put(kHorizontalCode)) return false;
            // Position 0 is no real pixel, so the first run counts from position 1: a1 = 3 means
            // two white pixels.
            if (!PutRunLength(out, a1 - (a0 == 0 ? 1 : a0), black)) return false;
            if (!PutRunLength(out, a2 - a1, !black)) return false;
            a0 = a2;
        }
        if (a0 > end) {
            runtime::ReportError("T_ERROR: %s %d\n", "ERROR a0:", a0);
            break;
        }
    }
    return true;
}

// The uncompressed size, or 0 when the geometry is empty or too large.
std::uint32_t Capacity(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // Computed in 64 bits, so that the product can be compared with the 32-bit limit before it is
    // narrowed.
    const long long bytes = (static_cast<long long>(width) + 7) / 8 * height;
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(bytes);
}

}  // namespace

std::int32_t NextChange(std::int32_t a, const std::uint8_t* row, std::int32_t width) {
    // Must precede IsBlack, which would otherwise read pixel a - 1 beyond the row.
    if (a >= width + 1) return width + 1;
    const bool black = a > 0 && IsBlack(row, a - 1);
    return NextChangeFrom(a, black, row, width);
}

std::int32_t RefChange(std::int32_t a0, bool a0Black, const std::uint8_t* referenceRow, std::int32_t width) {
    if (referenceRow == nullptr) return width + 1;
    const std::int32_t p = NextChange(a0, referenceRow, width);
    if (p >= width + 1) return p;
    // A change to the colour of a0 itself cannot be b1; the change after it has the opposite
    // colour.
    if (IsBlack(referenceRow, p - 1) != a0Black) return p;
    return NextChangeFrom(p, a0Black, referenceRow, width);
}

std::uint32_t EncodeG4Into(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                           std::uint8_t* output, std::uint32_t capacity) {
    if (pixels == nullptr || output == nullptr || width <= 0 || height <= 0) return 0;
    const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
    BitWriter out{output, output + capacity};
    const std::uint8_t* reference = nullptr;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowBytes;
        if (!EncodeRow(out, row, reference, width)) return 0;
        // The reference is the source row itself, so pixels must stay unchanged during the
        // encoding.
        reference = row;
    }
    if (!out.Finish()) return 0;
    return static_cast<std::uint32_t>(out.Position - output);
}

std::uint8_t* EncodeG4(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::uint32_t& outSize, std::uint8_t* output) {
    outSize = 0;
    const std::uint32_t capacity = Capacity(width, height);
    if (capacity == 0) return output;
    if (output == nullptr) {
        output = static_cast<std::uint8_t*>(runtime::TrackedAlloc(capacity));
        if (output == nullptr) return nullptr;
    }
    outSize = EncodeG4Into(pixels, width, height, output, capacity);
    return output;
}

}  // namespace talv::tiff
