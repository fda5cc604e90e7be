#include "tiff/g4_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tracked_alloc.h"

namespace talv::tiff {
namespace {

// Rows of ceil(width / 8) bytes, a set bit black (the encoder's convention).
struct Rows {
    int Width;
    int Height;
    std::vector<std::uint8_t> Bytes;

    Rows(int width, int height) : Width(width), Height(height), Bytes(static_cast<std::size_t>((width + 7) / 8) * height) {}
    void SetBlack(int x, int y) {
        Bytes[static_cast<std::size_t>(y) * ((Width + 7) / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    void BlackRun(int from, int to, int y) {
        for (int x = from; x <= to; ++x) SetBlack(x, y);
    }
};

// The coded bits of an image, with room enough for any output.
std::string CodedBits(const Rows& rows) {
    std::vector<std::uint8_t> out(rows.Bytes.size() * 4 + 64);
    const std::uint32_t size =
        EncodeG4Into(rows.Bytes.data(), rows.Width, rows.Height, out.data(), static_cast<std::uint32_t>(out.size()));
    std::string bits;
    for (std::uint32_t i = 0; i < size; ++i) {
        for (int b = 7; b >= 0; --b) bits += ((out[i] >> b) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// The bits padded with zeros to whole bytes.
std::string Padded(std::string bits) {
    while (bits.size() % 8 != 0) bits += '0';
    return bits;
}

TEST(G4Encoder, AllWhiteImageIsOneV0PerRow) {
    Rows rows(100, 100);
    std::uint32_t size = 99;
    std::vector<std::uint8_t> out(rows.Bytes.size());
    EXPECT_EQ(EncodeG4(rows.Bytes.data(), 100, 100, size, out.data()), out.data());
    EXPECT_EQ(size, 13u);  // 100 bits, the last byte padded
    EXPECT_EQ(CodedBits(rows), Padded(std::string(100, '1')));
}

TEST(G4Encoder, ModesAndRunCodes) {
    struct Case {
        const char* Name;
        Rows Image;
        std::string Expected;
    };
    std::vector<Case> cases;
    {
        // Horizontal mode with a white run of 0; a2 = width + 1 ends the row.
        Rows r(8, 1);
        r.BlackRun(0, 7, 0);
        cases.push_back({"all-black first row", r, "001" "00110101" "000101"});
    }
    {
        // 2560 extended make-up, black make-up 384, black terminating 56.
        Rows r(3000, 1);
        r.BlackRun(0, 2999, 0);
        cases.push_back({"black run 3000", r, "001" "00110101" "000000011111" "000000110100" "000000101000"});
    }
    {
        // White 3000 = 2560 + 384 + 56, then black 5 and V0 at the row end.
        Rows r(3010, 1);
        r.BlackRun(3000, 3004, 0);
        cases.push_back({"white run 3000", r, "001" "000000011111" "00110111" "01011001" "0011" "1"});
    }
    {
        // Runs of exactly 2560 and of 1792 to 2559 use one extended code.
        Rows r(4500, 1);
        r.BlackRun(2560, 4499, 0);
        cases.push_back({"white 2560, black 1940", r,
                         "001" "000000011111" "00110101" "00000001101" "00001101000"});
    }
    {
        // Width 1: a black pixel is a1 = 1 (VL1 against b1 = 2); a black
        // row below a black row is two V0 codes.
        Rows r(1, 2);
        r.SetBlack(0, 0);
        r.SetBlack(0, 1);
        cases.push_back({"width 1", r, "010" "1" "1" "1"});
    }
    {
        // Pass mode: the reference row's black run ends before a1.
        Rows r(8, 2);
        r.BlackRun(2, 3, 0);
        cases.push_back({"pass mode", r, "001" "0111" "11" "1" "0001" "1"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(CodedBits(c.Image), Padded(c.Expected)) << c.Name;
    }
}

TEST(G4Encoder, VerticalModeCodes) {
    // The reference row is black from pixel 4 (b1 = 5); the coding row from
    // pixel 4 + d, both to pixel 11.
    const char* codes[] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
    Rows first(16, 1);
    first.BlackRun(4, 11, 0);
    const std::string firstRow = CodedBits(first);
    const std::string firstBits = firstRow.substr(0, firstRow.find_last_of('1') + 1);
    for (int d = -3; d <= 3; ++d) {
        Rows r(16, 2);
        r.BlackRun(4, 11, 0);
        r.BlackRun(4 + d, 11, 1);
        EXPECT_EQ(CodedBits(r), Padded(firstBits + codes[d + 3] + "1" "1")) << "d = " << d;
    }
}

TEST(G4Encoder, OutputFullGivesSizeZero) {
    // A pixel checkerboard costs three bits per pixel.
    Rows board(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = (y % 2); x < 64; x += 2) board.SetBlack(x, y);
    }
    std::uint32_t size = 1;
    std::vector<std::uint8_t> out(board.Bytes.size());
    EncodeG4(board.Bytes.data(), 64, 64, size, out.data());
    EXPECT_EQ(size, 0u);

    // 17 bits do not fit a one-byte capacity.
    Rows black(8, 1);
    black.BlackRun(0, 7, 0);
    std::uint8_t one = 0;
    EncodeG4(black.Bytes.data(), 8, 1, size, &one);
    EXPECT_EQ(size, 0u);
    // Never a byte past the capacity, whatever the image.
    std::vector<std::uint8_t> guarded(8 + 4, 0xA5);
    EXPECT_EQ(EncodeG4Into(board.Bytes.data(), 64, 64, guarded.data(), 8), 0u);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(guarded[static_cast<std::size_t>(i)], 0xA5);
}

TEST(G4Encoder, EndOfDataAndExactFit) {
    // One V0 per row of an all-white image of width 1.  Pending bits are
    // padded; with none pending a zero byte ends the data when there is room
    // for it, and data that fill the buffer exactly are kept.
    struct Case {
        int Height;
        std::uint32_t Capacity;
        std::uint32_t Size;
        std::uint8_t First;
    };
    for (const Case& c : {Case{1, 1, 1, 0x80}, Case{7, 7, 1, 0xFE}, Case{8, 1, 1, 0xFF}, Case{8, 2, 2, 0xFF},
                          Case{9, 1, 0, 0xA5}}) {
        Rows white(1, c.Height);
        std::vector<std::uint8_t> out(c.Capacity + 1, 0xA5);
        EXPECT_EQ(EncodeG4Into(white.Bytes.data(), 1, c.Height, out.data(), c.Capacity), c.Size) << c.Height;
        if (c.Size != 0) {
            EXPECT_EQ(out[0], c.First) << c.Height;
        }
        if (c.Size == 2) {
            EXPECT_EQ(out[1], 0x00);
        }
        EXPECT_EQ(out[c.Capacity], 0xA5) << c.Height;
    }
    // An all-white row of 8 pixels is one bit in a one-byte capacity.
    Rows row(8, 1);
    std::uint8_t single = 0;
    std::uint32_t size = 0;
    EncodeG4(row.Bytes.data(), 8, 1, size, &single);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(single, 0x80);
}

TEST(G4Encoder, TakesItsOwnBufferWhenGivenNone) {
    Rows white(16, 4);
    std::uint32_t size = 0;
    std::uint8_t* out = EncodeG4(white.Bytes.data(), 16, 4, size, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(out[0], 0xF0);
    runtime::TrackedFree(out);

    // An empty geometry codes nothing.
    EXPECT_EQ(EncodeG4(white.Bytes.data(), 0, 4, size, nullptr), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(G4Encoder, ChangingElements) {
    // 100 bytes: white up to pixel 700, black from there; the bits after a
    // width of 13 are padding and never count as a change.
    std::vector<std::uint8_t> row(100, 0x00);
    for (std::size_t i = 700 / 8; i < row.size(); ++i) row[i] = 0xFF;
    row[700 / 8] = 0x0F;  // pixels 700..703 black (700 = 87 * 8 + 4)
    EXPECT_EQ(NextChange(0, row.data(), 800), 701);
    EXPECT_EQ(NextChange(5, row.data(), 800), 701);
    EXPECT_EQ(NextChange(701, row.data(), 800), 801);
    EXPECT_EQ(NextChange(801, row.data(), 800), 801);
    EXPECT_EQ(NextChange(900, row.data(), 800), 801);
    EXPECT_EQ(NextChange(0, row.data(), 700), 701);  // the change lies past the width

    const std::uint8_t padded[2] = {0x00, 0x07};  // bits 13..15 set, width 13
    EXPECT_EQ(NextChange(0, padded, 13), 14);
    const std::uint8_t firstBlack[1] = {0x80};
    EXPECT_EQ(NextChange(0, firstBlack, 8), 1);
    EXPECT_EQ(NextChange(1, firstBlack, 8), 2);

    // b1 is the first change right of a0 whose colour is opposite to a0's.
    const std::uint8_t reference[1] = {0x3C};  // black 2..5: changes at 3 and 7
    EXPECT_EQ(RefChange(0, false, reference, 8), 3);
    EXPECT_EQ(RefChange(3, true, reference, 8), 7);
    EXPECT_EQ(RefChange(2, true, reference, 8), 7);  // 3 turns black: skipped
    EXPECT_EQ(RefChange(7, false, reference, 8), 9);
    EXPECT_EQ(RefChange(0, false, nullptr, 8), 9);
}

}  // namespace
}  // namespace talv::tiff
