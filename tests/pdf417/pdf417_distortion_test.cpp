// zint symbols (module matrices from fixtures/pdf417/make_matrices.sh) drawn
// here at chosen module widths, row heights, angles and perspective, with
// codewords erased or replaced and an indicator column blanked: each must
// read as printed, and nothing else may be reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf417/pdf417_reader.h"
#include "support/library_fixture.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;
using talv::testing::BitImage;
using talv::testing::FixturePath;

// One row of bits per symbol row, 1 = bar module.
struct Matrix {
    std::vector<std::vector<std::uint8_t>> Rows;
    int Width = 0;
    int Columns() const { return (Width - 69) / 17; }
};

Matrix LoadMatrix(const std::string& name) {
    Matrix m;
    std::ifstream in(FixturePath("pdf417/" + name + ".dump"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream bytes(line);
        std::vector<std::uint8_t> row;
        for (std::string hex; bytes >> hex;) {
            // Two hex digits a byte; the last group may be one digit.
            const int v = std::stoi(hex, nullptr, 16);
            for (int b = 4 * static_cast<int>(hex.size()) - 1; b >= 0; --b) {
                row.push_back(static_cast<std::uint8_t>((v >> b) & 1));
            }
        }
        m.Rows.push_back(row);
    }
    // The symbol ends with the stop pattern's final bar: trailing padding
    // bits of the last byte are not modules.
    if (!m.Rows.empty()) {
        int width = static_cast<int>(m.Rows[0].size());
        while (width > 0 && m.Rows[0][static_cast<std::size_t>(width) - 1] == 0) --width;
        m.Width = width;
    }
    return m;
}

std::string Text(const std::string& name) {
    std::ifstream in(FixturePath("pdf417/" + name + ".txt"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Modules [17 (k + 2), 17 (k + 3)) of a row: data column k.
void Erase(Matrix& m, int row, int column) {
    for (int x = 17 * (column + 2); x < 17 * (column + 3); ++x) m.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)] = 0;
}

// The codeword of the same column three rows away in the undamaged symbol:
// of the same cluster, so a valid codeword in the wrong place.
void Substitute(Matrix& m, const Matrix& original, int row, int column) {
    const int from = row + 3 < static_cast<int>(m.Rows.size()) ? row + 3 : row - 3;
    for (int x = 17 * (column + 2); x < 17 * (column + 3); ++x) {
        m.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)] =
            original.Rows[static_cast<std::size_t>(from)][static_cast<std::size_t>(x)];
    }
}

// Damages errors + erasures codewords, spread over the symbol: erasures
// first, then substitutions, never the same codeword twice.
void Damage(Matrix& m, int errors, int erasures) {
    const int columns = m.Columns();
    const int total = columns * static_cast<int>(m.Rows.size());
    const int count = errors + erasures;
    const Matrix original = m;
    std::vector<bool> used(static_cast<std::size_t>(total), false);
    for (int i = 0; i < count; ++i) {
        int p = static_cast<int>((static_cast<long long>(i) * 7919) % total);
        while (used[static_cast<std::size_t>(p)]) p = (p + 1) % total;
        used[static_cast<std::size_t>(p)] = true;
        if (i < erasures) {
            Erase(m, p / columns, p % columns);
        } else {
            Substitute(m, original, p / columns, p % columns);
        }
    }
}

// The left (modules 17 to 33) or right row indicator of every row made
// blank.
void BlankIndicator(Matrix& m, bool left) {
    const int from = left ? 17 : 17 * (m.Columns() + 2);
    for (auto& row : m.Rows) {
        for (int x = from; x < from + 17; ++x) row[static_cast<std::size_t>(x)] = 0;
    }
}

struct Pose {
    double Module = 3;
    double RowHeight = 9;
    double Angle = 0;        // degrees
    double Perspective = 0;  // the far side is this fraction smaller
    double Spread = 0;       // pixels of ink added on each side of a bar
};

// Drawn by sampling every pixel centre back into the symbol: rotated about
// the centre, then through a homography that shrinks the right side.
BitImage Render(const Matrix& m, const Pose& pose) {
    const double w = m.Width * pose.Module;
    const double h = static_cast<double>(m.Rows.size()) * pose.RowHeight;
    const double quiet = 12 * pose.Module + 12;
    const double half = std::hypot(w, h) / 2 + quiet;
    const int size = static_cast<int>(2 * half) + 1;
    BitImage image(size, size);
    const double a = pose.Angle * 3.14159265358979 / 180;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    // x' = x / (p x + 1): p chosen so the right edge shrinks by the fraction.
    const double p = pose.Perspective / (w / 2);
    auto bar = [&](double x, double y) {
        const int u = static_cast<int>(std::floor(x / pose.Module));
        const int v = static_cast<int>(std::floor(y / pose.RowHeight));
        if (u < 0 || v < 0 || u >= m.Width || v >= static_cast<int>(m.Rows.size())) return false;
        return m.Rows[static_cast<std::size_t>(v)][static_cast<std::size_t>(u)] != 0;
    };
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const double xs = px + 0.5 - half;
            const double ys = py + 0.5 - half;
            const double den = 1 - p * xs;
            if (den <= 0) continue;
            const double xr = xs / den;
            const double yr = ys / den;
            // Undo the rotation.
            const double x = ca * xr + sa * yr + w / 2;
            const double y = -sa * xr + ca * yr + h / 2;
            if (bar(x, y) || (pose.Spread > 0 && (bar(x - pose.Spread, y) || bar(x + pose.Spread, y)))) {
                image.SetBlack(px, py);
            }
        }
    }
    return image;
}

// Every text the reader reports, black ink on white.
std::vector<std::string> ReadTexts(const BitImage& image) {
    SymbolNode* list = nullptr;
    const int count = ReadPdf417(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, 3, &list);
    std::vector<std::string> texts;
    EXPECT_GE(count, 0);
    while (list != nullptr) {
        SymbolNode* next = list->Next;
        texts.emplace_back(reinterpret_cast<const char*>(list->Text), static_cast<std::size_t>(list->TextLength));
        std::free(list->Text);
        std::free(list->Auxiliary);
        std::free(list);
        list = next;
    }
    return texts;
}

void ExpectTextsOf(const BitImage& image, const std::string& name) {
    const std::vector<std::string> texts = ReadTexts(image);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], Text(name));
}

void ExpectReadAsPrinted(const std::string& name, const Matrix& m, const Pose& pose) {
    ExpectTextsOf(Render(m, pose), name);
}

// Up to the full capacity 2 e + s = t at every level, mixed.  Erasures that
// use up every check leave nothing to tell a correction from a misread, so
// the reader refuses them: at level 0 (two correction codewords) one erasure
// is the most it takes, at level 1 two errors or three erasures.
TEST(Pdf417Distortion, EveryLevelWithErrorsAndErasuresToCapacity) {
    struct Case {
        int Level, Errors, Erasures;
    } const cases[] = {
        {0, 0, 1},   {1, 0, 3},   {1, 1, 1},   {1, 2, 0},   {2, 2, 4},     {2, 4, 0},
        {3, 4, 8},   {4, 8, 16},  {5, 16, 32}, {6, 32, 64}, {7, 64, 128}, {8, 128, 256},
    };
    for (const Case& c : cases) {
        const std::string name = "m_level" + std::to_string(c.Level);
        SCOPED_TRACE(name + " errors " + std::to_string(c.Errors) + " erasures " + std::to_string(c.Erasures));
        Matrix m = LoadMatrix(name);
        ASSERT_GT(m.Width, 69);
        Damage(m, c.Errors, c.Erasures);
        ExpectReadAsPrinted(name, m, Pose{});
    }
}

TEST(Pdf417Distortion, OneIndicatorColumnBlanked) {
    for (const char* name : {"m_level2", "m_level4"}) {
        for (bool left : {false, true}) {
            SCOPED_TRACE(std::string(name) + (left ? " left" : " right"));
            Matrix m = LoadMatrix(name);
            BlankIndicator(m, left);
            ExpectReadAsPrinted(name, m, Pose{});
        }
    }
}

TEST(Pdf417Distortion, PosesAndSmallModules) {
    struct Case {
        const char* Name;
        Pose P;
    } const cases[] = {
        {"rotated +10", {3, 9, 10, 0, 0}},
        {"rotated -10", {3, 9, -10, 0, 0}},
        {"perspective", {3, 9, 0, 0.15, 0}},
        {"perspective and rotated", {3, 9, 6, 0.12, 0}},
        {"modules of 2 px", {2, 6, 0, 0, 0}},
        {"modules of 1.5 px", {1.5, 4.5, 0, 0, 0}},
        {"modules of 1.6 px, rotated", {1.6, 5, 2, 0, 0}},
        {"rows 2 px high", {2, 2, 0, 0, 0}},
        {"ink spread", {3, 9, 0, 0, 0.8}},
    };
    for (const char* symbol : {"m_level2", "m_level5"}) {
        const Matrix m = LoadMatrix(symbol);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(symbol) + " " + c.Name);
            ExpectReadAsPrinted(symbol, m, c.P);
        }
    }
}

// A thick stroke of ink over the top rows' right end that runs on over the
// top of the stop pattern and beyond it, as a pen mark does: the stop bar's
// top end is lost in the stroke, and the codewords under it are erasures.
TEST(Pdf417Distortion, StrokeOverTheTopRowsAndTheStopBar) {
    for (const char* symbol : {"m_level2", "m_level4", "m_level5"}) {
        const Matrix m = LoadMatrix(symbol);
        const Pose pose{3, 9, 0, 0, 0};
        BitImage image = Render(m, pose);
        const double w = m.Width * pose.Module;
        const double h = static_cast<double>(m.Rows.size()) * pose.RowHeight;
        const double half = (image.Width - 1) / 2.0;
        const double left = half - w / 2;
        const double top = half - h / 2;
        // From the last data column's second row to four rows above the
        // top right corner, one and a half rows thick.
        const double x0 = left + w - 40 * pose.Module;
        const double y0 = top + 1 * pose.RowHeight;
        const double x1 = left + w + 8 * pose.Module;
        const double y1 = top - 4 * pose.RowHeight;
        const double thickness = 1.5 * pose.RowHeight;
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                const double t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / ((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
                if (t < 0 || t > 1) continue;
                const double dx = x - (x0 + t * (x1 - x0));
                const double dy = y - (y0 + t * (y1 - y0));
                if (dx * dx + dy * dy <= thickness * thickness / 4) image.SetBlack(x, y);
            }
        }
        SCOPED_TRACE(symbol);
        const std::vector<std::string> texts = ReadTexts(image);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], Text(symbol));
    }
}

// Start bars under two bytes wide cover a whole byte of the seed scan only
// at some positions along a row: small images are searched at the others
// too, so the symbol reads wherever it lies.
TEST(Pdf417Distortion, NarrowStartBarsAtEveryPositionInAByte) {
    for (const Pose& pose : {Pose{1.6, 5, 0, 0, 0}, Pose{1, 3, 0, 0, 0}}) {
        const Matrix m = LoadMatrix("m_level4");
        const BitImage symbol = Render(m, pose);
        for (int offset = 0; offset < 8; ++offset) {
            BitImage image(symbol.Width + 8, symbol.Height);
            for (int y = 0; y < symbol.Height; ++y) {
                for (int x = 0; x < symbol.Width; ++x) {
                    if (symbol.IsBlack(x, y)) image.SetBlack(x + offset, y);
                }
            }
            SCOPED_TRACE("module " + std::to_string(pose.Module) + " offset " + std::to_string(offset));
            ExpectTextsOf(image, "m_level4");
        }
    }
}

// Whole rows at the top or the bottom left blank, start and stop patterns
// and indicators included: the bars look shorter than the symbol, and the
// rows the indicators count are found again where the readable ones lie.
TEST(Pdf417Distortion, RowsMissingAtTopOrBottom) {
    const struct {
        const char* Name;
        std::vector<int> Rows;  // negative: from the bottom
        Pose P;
    } cases[] = {{"top two", {0, 1}, Pose{}},
                 {"bottom two", {-1, -2}, Pose{}},
                 {"two at each end", {0, 1, -1, -2}, Pose{}},
                 {"top two, rotated and in perspective", {0, 1}, Pose{2, 6, 5, 0.1, 0}},
                 {"top two, in perspective", {0, 1}, Pose{3, 9, 0, 0.12, 0}}};
    for (const char* symbol : {"m_level4", "m_level5"}) {
        for (const auto& c : cases) {
            Matrix m = LoadMatrix(symbol);
            const int rows = static_cast<int>(m.Rows.size());
            for (int r : c.Rows) {
                for (auto& bit : m.Rows[static_cast<std::size_t>((r + rows) % rows)]) bit = 0;
            }
            SCOPED_TRACE(std::string(symbol) + " " + c.Name);
            ExpectReadAsPrinted(symbol, m, c.P);
        }
    }
}

// Ink over the top end of the start or the stop bar that runs on above the
// symbol moves that corner up; with a blot over the right indicators of
// the middle rows as well, the rows are read only once the corners are put
// where the row numbers the readable indicators carry place them.
TEST(Pdf417Distortion, InkOverABarEndAndTheRightSide) {
    struct Blot {
        double X0, Y0, X1, Y1;  // modules from the left edge, rows from the top
    };
    const Blot middleRight{-22, 4.9, 11, 8.2};  // from the right edge
    const struct {
        const char* Name;
        Blot B;
        bool FromRight;
    } ends[] = {{"start bar", {-4.5, -4, 14, 0.7}, false}, {"stop bar", {-15.5, -4.5, 4.5, 0.7}, true}};
    for (const char* symbol : {"m_level4", "m_level5"}) {
        const Matrix m = LoadMatrix(symbol);
        const Pose pose{3, 9, 0, 0, 0};
        for (const auto& end : ends) {
            BitImage image = Render(m, pose);
            const double half = (image.Width - 1) / 2.0;
            const double left = half - m.Width * pose.Module / 2;
            const double right = half + m.Width * pose.Module / 2;
            const double top = half - static_cast<double>(m.Rows.size()) * pose.RowHeight / 2;
            auto blot = [&](const Blot& b, double origin) {
                for (int y = static_cast<int>(top + b.Y0 * pose.RowHeight); y < top + b.Y1 * pose.RowHeight; ++y) {
                    for (int x = static_cast<int>(origin + b.X0 * pose.Module); x < origin + b.X1 * pose.Module; ++x) {
                        if (x >= 0 && y >= 0 && x < image.Width && y < image.Height) image.SetBlack(x, y);
                    }
                }
            };
            blot(end.B, end.FromRight ? right : left);
            blot(middleRight, right);
            SCOPED_TRACE(std::string(symbol) + " " + end.Name);
            const std::vector<std::string> texts = ReadTexts(image);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], Text(symbol));
        }
    }
}

}  // namespace
}  // namespace talv::pdf417

namespace talv::pdf417 {
namespace {

// The start pattern gone: cut off with the left row indicator, or blotted
// out with ink.  The stop pattern and the right indicator alone find it.
TEST(Pdf417Distortion, StartPatternCutOrBlotted) {
    enum class Harm { Cut, Blot, BlotWithIndicator };
    struct Case {
        const char* Name;
        Harm H;
    } const harms[] = {{"cut", Harm::Cut}, {"blotted", Harm::Blot}, {"blotted with indicator", Harm::BlotWithIndicator}};
    for (const char* symbol : {"m_level2", "m_level5"}) {
        for (const Case& harm : harms) {
            Matrix m = LoadMatrix(symbol);
            for (auto& row : m.Rows) {
                if (harm.H == Harm::Cut) {
                    row.erase(row.begin(), row.begin() + 34);
                } else {
                    const int end = harm.H == Harm::Blot ? 17 : 34;
                    for (int x = 0; x < end; ++x) row[static_cast<std::size_t>(x)] = 1;
                }
            }
            if (harm.H == Harm::Cut) m.Width -= 34;
            for (double angle : {0.0, 5.0, -5.0, 180.0}) {
                SCOPED_TRACE(std::string(symbol) + " " + harm.Name + " at " + std::to_string(angle));
                ExpectReadAsPrinted(symbol, m, Pose{3, 9, angle, 0, 0});
            }
        }
    }
}

// Cut into the first data column as well: its codewords are erasures, which
// the stronger level corrects.
TEST(Pdf417Distortion, StartPatternAndADataColumnCut) {
    Matrix m = LoadMatrix("m_level5");
    for (auto& row : m.Rows) row.erase(row.begin(), row.begin() + 51);
    m.Width -= 51;
    for (double angle : {0.0, 180.0}) {
        SCOPED_TRACE(angle);
        ExpectReadAsPrinted("m_level5", m, Pose{3, 9, angle, 0, 0});
    }
}

}  // namespace
}  // namespace talv::pdf417
