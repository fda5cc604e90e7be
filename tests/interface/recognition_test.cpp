#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interface/readers.h"
#include "interface/recognition.h"
#include "interface/statistics.h"
#include "qrcode/qr_data.h"
#include "runtime/tracked_alloc.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

using linear::CodeEntry;
using linear::RecognitionState;

// What a fake reader saw and what it reports.
struct FakeEntry {
    std::uint32_t type;
    std::string name;
    std::string text;
    double angle = 0.0;
    int whiteBars = 0;
    int confidence = 77;
    int checkOk = 1;
};

struct Scene {
    std::vector<FakeEntry> entries;
    int linearResult = 0;
    int linearCalls = 0;
    RecognitionState seenState{};
    std::vector<unsigned char> seenPixels;
    int seenBytesPerLine = 0;
    std::vector<int> modes;
    std::vector<int> twoDimensionalResults;  // per pass; default 0
    std::vector<std::string> nodeTexts;      // reported in every pass
    int unknownCutOuts = 0;
    void (*duringCall)() = nullptr;          // what the host does while the reader runs
};
Scene g_scene;

char* TrackedText(const std::string& text, std::size_t size) {
    auto* buffer = static_cast<char*>(runtime::TrackedAlloc(size));
    std::memcpy(buffer, text.data(), std::min(text.size(), size));
    return buffer;
}

int FakeLinear(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList) {
    ++g_scene.linearCalls;
    if (g_scene.duringCall != nullptr) g_scene.duringCall();
    g_scene.seenState = *state;
    g_scene.seenPixels.assign(image->Pixels, image->Pixels + image->BufferSize);
    g_scene.seenBytesPerLine = image->BytesPerLine;
    for (int i = 0; i < g_scene.unknownCutOuts && unknownList != nullptr; ++i) {
        unknownList[i].Pixels = static_cast<std::uint8_t*>(runtime::TrackedAlloc(64));
    }
    // Long texts need a larger text buffer than the engine's default.
    state->MaxRuns = 8000;
    state->Entries = runtime::TrackedAllocArray<CodeEntry>(g_scene.entries.size() + 1);
    state->EntryCount = 0;
    for (const FakeEntry& fake : g_scene.entries) {
        CodeEntry& entry = state->Entries[state->EntryCount++];
        entry.SymbologyType = fake.type;
        std::strncpy(entry.SymbologyName, fake.name.c_str(), sizeof entry.SymbologyName - 1);
        entry.Text = TrackedText(fake.text, state->MaxRuns / 2);
        entry.AngleDeg = fake.angle;
        entry.WhiteBars = static_cast<std::uint16_t>(fake.whiteBars);
        entry.Confidence = static_cast<std::uint16_t>(fake.confidence);
        entry.CheckOk = fake.checkOk;
        for (int c = 0; c < 8; ++c) {
            entry.CornersBlack[c] = static_cast<std::uint16_t>(10 + c);
            entry.CornersWhite[c] = static_cast<std::uint16_t>(60000 + c);
        }
    }
    return g_scene.linearResult;
}

image::SymbolNode* MakeNodes() {
    image::SymbolNode* head = nullptr;
    image::SymbolNode** tail = &head;
    for (const std::string& text : g_scene.nodeTexts) {
        auto* node = static_cast<image::SymbolNode*>(runtime::TrackedAlloc(sizeof(image::SymbolNode)));
        node->TextLength = static_cast<std::int32_t>(text.size());
        node->Text = reinterpret_cast<std::uint8_t*>(TrackedText(text, text.size() + 1));
        node->Auxiliary = runtime::TrackedAlloc(16);
        node->Angle = 44.6f;
        for (int c = 0; c < 8; ++c) node->Corners[c] = -c;
        *tail = node;
        tail = &node->Next;
    }
    return head;
}

int PassResult() {
    const std::size_t pass = g_scene.modes.size() - 1;
    return pass < g_scene.twoDimensionalResults.size() ? g_scene.twoDimensionalResults[pass] : 0;
}

int FakePdf417(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t mode,
               image::SymbolNode** out) {
    g_scene.modes.push_back(mode);
    const int result = PassResult();
    *out = result < 0 ? nullptr : MakeNodes();
    return result < 0 ? result : static_cast<int>(g_scene.nodeTexts.size());
}

int FakeDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                   std::int32_t bitsPerPixel, std::int32_t mode, std::int32_t minimumLeg, image::SymbolNode** out) {
    EXPECT_EQ(minimumLeg, 16);
    return FakePdf417(pixels, width, height, bytesPerLine, bitsPerPixel, mode, out);
}

// As the PDF-417 fake; every second node is a Micro QR symbol.
int FakeQrCode(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
               std::int32_t bitsPerPixel, std::int32_t mode, image::SymbolNode** out) {
    const int result = FakePdf417(pixels, width, height, bytesPerLine, bitsPerPixel, mode, out);
    int index = 0;
    for (image::SymbolNode* node = *out; node != nullptr; node = node->Next, ++index) {
        node->MessageFlags = index % 2 == 1 ? qrcode::kMicroFlag : 0;
    }
    return result;
}

int FakePostNet(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t bitsPerPixel,
                std::int32_t mode, postnet::PostNetCandidate** out) {
    EXPECT_EQ(bitsPerPixel, 1);
    g_scene.modes.push_back(mode);
    postnet::PostNetCandidate* head = nullptr;
    for (auto it = g_scene.nodeTexts.rbegin(); it != g_scene.nodeTexts.rend(); ++it) {
        auto* candidate = static_cast<postnet::PostNetCandidate*>(runtime::TrackedAlloc(sizeof(postnet::PostNetCandidate)));
        std::strncpy(candidate->Text, it->c_str(), sizeof candidate->Text - 1);
        candidate->TextLength = static_cast<std::int32_t>(it->size());
        candidate->Angle = 180.0f;
        candidate->Decoded = 1;
        candidate->Next = head;
        head = candidate;
    }
    *out = head;
    return 0;
}

class RecognitionTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_scene = Scene{};
        api::ActiveReaders() = {&FakeLinear, &FakePdf417, &FakeDataMatrix, &FakePostNet, &FakeQrCode};
        image_ = testing::BitImage(64, 4, 10);
        for (std::size_t i = 0; i < image_.Pixels.size(); ++i) image_.Pixels[i] = static_cast<unsigned char>(i * 7);
        request_ = BarcodeRequest{};
        request_.ImageWidth = image_.Width;
        request_.ImageHeight = image_.Height;
        request_.ImageBytesPerLine = image_.BytesPerLine;
        request_.ImagePixels = image_.Pixels.data();
        request_.ImageBitsPerPixel = 1;
        request_.ResultCapacity = 4;
        full_.assign(8, BarcodeResult{});
        compact_.assign(8, BarcodeResultCompact{});
    }

    std::int32_t RunFull(std::int32_t selector = 3) {
        std::memcpy(full_.data(), &selector, sizeof selector);
        return TALV_ProcessBarcode(&request_, full_.data());
    }
    std::int32_t RunCompact(std::int32_t selector = 0) {
        std::memcpy(compact_.data(), &selector, sizeof selector);
        return TALV_ProcessBarcode(&request_, compact_.data());
    }
    static void SetOption(std::int32_t id, std::int32_t value) { TALV_SetParm(id, &value); }
    void TraceOn() { SetOption(399, 1); }
    bool Traced(const std::string& line) const {
        for (const auto& l : testing::Capture().DebugLines) {
            if (l == line) return true;
        }
        return false;
    }

    testing::BitImage image_;
    BarcodeRequest request_{};
    std::vector<BarcodeResult> full_;
    std::vector<BarcodeResultCompact> compact_;
};

TEST_F(RecognitionTest, FullLayoutReceivesEveryField) {
    g_scene.entries = {{0x1000, "EAN 13", "4006381333931", 89.6, 0, 93, 1},
                       {0x20, std::string("Stra\x94") + "e", "x", 359.4, 1, 40, 0}};
    ASSERT_EQ(RunFull(), 0);
    ASSERT_EQ(request_.ResultCount, 2);
    const BarcodeResult& first = full_[0];
    EXPECT_EQ(first.Corners[0], 10) << "the selector word is overwritten";
    EXPECT_EQ(first.Corners[7], 17);
    EXPECT_EQ(first.SymbologyType, 0x1000u);
    EXPECT_STREQ(first.SymbologyName, "EAN 13");
    EXPECT_STREQ(first.Text, "4006381333931");
    EXPECT_EQ(first.TextLength, 14);
    EXPECT_EQ(first.Confidence, 93);
    EXPECT_EQ(first.Angle, 90);
    EXPECT_EQ(first.CheckOk, 1);
    EXPECT_EQ(first.WhiteBars, 0);
    const BarcodeResult& second = full_[1];
    EXPECT_EQ(second.Corners[0], 60000) << "white-bar corners, widened without sign";
    EXPECT_EQ(second.Angle, 359);
    EXPECT_EQ(second.WhiteBars, 1);
    EXPECT_EQ(second.CheckOk, 0);
    EXPECT_STREQ(second.SymbologyName, "Stra\xf6" "e") << "code page 437 letters are shown in code page 1252";
    EXPECT_EQ(g_scene.seenPixels, image_.Pixels);
}

TEST_F(RecognitionTest, CompactLayoutCutsTextsAt100Bytes) {
    g_scene.entries = {{0x800, "Code 128", std::string(150, 'A'), 0.0}, {0x800, "Code 128", "short", 0.0}};
    ASSERT_EQ(RunCompact(7), 0);
    ASSERT_EQ(request_.ResultCount, 2);
    EXPECT_EQ(compact_[0].Corners[0], 10);
    EXPECT_EQ(std::string(compact_[0].Text, 100), std::string(100, 'A')) << "no terminator inside the field";
    EXPECT_EQ(compact_[0].Confidence, 77);
    EXPECT_STREQ(compact_[0].SymbologyName, "Code 128");
    EXPECT_STREQ(compact_[1].Text, "short");
    for (int i = 5; i < 100; ++i) EXPECT_EQ(compact_[1].Text[i], '\0');
    EXPECT_EQ(compact_[2].Corners[0], 0) << "records beyond the count stay untouched";
}

TEST_F(RecognitionTest, SelectorStaysWhenNothingIsFound) {
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(full_[0].Corners[0], 3);
    ASSERT_EQ(RunCompact(5), 0);
    EXPECT_EQ(compact_[0].Corners[0], 5);
    EXPECT_EQ(request_.ResultCount, 0);
}

TEST_F(RecognitionTest, RequestDefaultsAreWrittenBackAndCopied) {
    request_.Reserved40 = request_.Reserved44 = request_.Reserved56 = request_.Reserved60 = 9;
    request_.Analyse = 0;
    request_.RoiLeft = 0x10005;
    request_.MinLines = 6;
    request_.BarColour = 1;
    request_.Orientation = 0;
    request_.ResultCapacity = 70;
    full_.resize(70);
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.SymbologyMask, 0x7FFFFu);
    EXPECT_EQ(request_.DecodeLines, 30);
    EXPECT_EQ(request_.Reserved1, 20);
    EXPECT_EQ(request_.Reserved2, 1);
    EXPECT_EQ(request_.Reserved3, 100);
    EXPECT_EQ(request_.Reserved4, 1);
    EXPECT_EQ(request_.Analyse, 1);
    EXPECT_EQ(request_.Reserved40 + request_.Reserved44 + request_.Reserved56 + request_.Reserved60, 0);
    const RecognitionState& state = g_scene.seenState;
    EXPECT_EQ(state.SymbologyMask, 0x7FFFFu);
    EXPECT_EQ(state.RoiLeft, 5) << "low 16 bits";
    EXPECT_EQ(state.MinLines, 6);
    EXPECT_EQ(state.MaxLines, 10) << "0 keeps the engine default";
    EXPECT_EQ(state.BarColour, 1);
    EXPECT_EQ(state.Orientation, 0);
    EXPECT_EQ(state.MaxEntries, 70);
    EXPECT_EQ(state.ShowAll, 0);
}

TEST_F(RecognitionTest, EngineDefaultsLeaveRequestAndStateAlone) {
    request_.UseEngineDefaults = 1;
    request_.BarColour = 1;
    request_.ResultCapacity = 100;
    full_.resize(100);
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.SymbologyMask, 0u);
    EXPECT_EQ(request_.DecodeLines, 0);
    const RecognitionState& state = g_scene.seenState;
    EXPECT_EQ(state.SymbologyMask, 0xFFFFFFFFu);
    EXPECT_EQ(state.BarColour, 2);
    EXPECT_EQ(state.Orientation, 2);
    EXPECT_EQ(state.MaxEntries, 50);
    EXPECT_EQ(state.ShowAll, 1);
}

TEST_F(RecognitionTest, CapacityAndShowAll) {
    TraceOn();
    g_scene.entries = {{0x800, "Code 128", "a"}, {0, "Unknown barcode", "?"}, {0x800, "Code 128", "b"},
                       {0x800, "Code 128", "c"}};
    request_.ResultCapacity = 2;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 2);
    EXPECT_STREQ(full_[1].Text, "b") << "undecoded candidates are dropped before the capacity test";
    EXPECT_TRUE(Traced("I found 2 Barcodes, but I have only room for 2 !\n"));
    EXPECT_EQ(testing::Capture().DebugLines.size(), 1u);

    testing::Capture().DebugLines.clear();
    request_.ShowAll = 1;
    request_.ResultCapacity = 8;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 4);
    EXPECT_EQ(full_[1].SymbologyType, 0u);
    EXPECT_STREQ(full_[1].Text, "?");
    EXPECT_TRUE(testing::Capture().DebugLines.empty());
}

TEST_F(RecognitionTest, TextsAreCutAt3119Bytes) {
    g_scene.entries = {{0x800, "Code 128", std::string(3119, 'x')}, {0x800, "Code 128", std::string(3500, 'y')}};
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(full_[0].TextLength, 3120);
    EXPECT_EQ(std::strlen(full_[0].Text), 3119u);
    EXPECT_EQ(full_[1].TextLength, 3120);
    EXPECT_EQ(std::strlen(full_[1].Text), 3119u);
}

// A parameter call made while a recognition runs (from another thread, say)
// applies from the next call on: a call keeps the settings it started with.
TEST_F(RecognitionTest, SettingsHoldFromTheStartOfTheCall) {
    TALVSetParmStr("-max_skew=10", nullptr);
    g_scene.entries = {{0x80, "Code 32", "000001"}};
    g_scene.duringCall = [] {
        std::int32_t off = 0;
        TALV_SetParm(301, &off);
        TALVSetParmStr("-max_skew=20", nullptr);
    };
    ASSERT_EQ(RunFull(), 0);
    EXPECT_STREQ(full_[0].Text, "000000001") << "converted: Code 32 was on when the call started";
    EXPECT_EQ(g_scene.seenState.StoredSkewLimit, 11.0) << "the engine got the skew limit of the call's start";
    g_scene.duringCall = nullptr;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_STREQ(full_[0].Text, "000001");
    EXPECT_EQ(g_scene.seenState.StoredSkewLimit, 21.0);
}

TEST_F(RecognitionTest, Code32Conversion) {
    g_scene.entries = {{0x80, "Code 32", "000001"}, {0x80, "Code 32", "00000Z"}, {0x80, "Code 32", "0000A1"},
                       {0x100, "Code 39", "000001"}, {0x80, "Code 32", "00001"}};
    request_.ResultCapacity = 8;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_STREQ(full_[0].Text, "000000001");
    EXPECT_STREQ(full_[1].Text, "000000031");
    EXPECT_STREQ(full_[2].Text, "Code32 Error");
    EXPECT_STREQ(full_[3].Text, "000001");
    EXPECT_STREQ(full_[4].Text, "00001");
    // The length always follows the text the record holds, converted or not.
    for (int i = 0; i < request_.ResultCount; ++i) {
        EXPECT_EQ(full_[i].TextLength, static_cast<std::int32_t>(std::strlen(full_[i].Text)) + 1) << i;
    }
    SetOption(301, 0);
    ASSERT_EQ(RunFull(), 0);
    EXPECT_STREQ(full_[0].Text, "000001");
}

TEST_F(RecognitionTest, ReaderErrorsAreTracedAndEntriesStillReported) {
    TraceOn();
    g_scene.entries = {{0x800, "Code 128", "a"}};
    g_scene.linearResult = -18;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 1);
    EXPECT_TRUE(Traced("Fehler -18 in ReadBarCode aufgetreten!\n\n"));
    testing::Capture().DebugLines.clear();
    g_scene.linearResult = -1;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_TRUE(testing::Capture().DebugLines.empty()) << "nothing found is not an error";
}

TEST_F(RecognitionTest, UnknownCutOutsAreReleased) {
    g_scene.entries = {{0, "Unknown barcode", "?"}, {0x800, "Code 128", "a"}};
    g_scene.unknownCutOuts = 3;  // more cut-outs than "?" entries must not leak
    request_.ShowAll = 1;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 2);
}

TEST_F(RecognitionTest, NegativeImageOption) {
    TALVSetParmStr("-n=1", &request_);
    ASSERT_EQ(RunFull(), 0);
    for (std::size_t i = 0; i < image_.Pixels.size(); ++i) {
        ASSERT_EQ(g_scene.seenPixels[i], static_cast<unsigned char>(~image_.Pixels[i])) << i;
    }
    EXPECT_EQ(image_.Pixels[1], 7) << "the caller's buffer is never written";
}

TEST_F(RecognitionTest, ReaderChosenByExactMask) {
    const struct {
        std::uint32_t mask;
        int linearCalls;
        std::vector<int> modes;
    } cases[] = {{0x80000, 0, {3, 1}}, {0x200000, 0, {3, 1}}, {0x400000, 0, {1}}, {0x80001, 1, {}},
                 {0x280000, 1, {}}, {0, 1, {}}, {0x800000, 0, {3, 1}}, {0x800001, 1, {}}};
    for (const auto& c : cases) {
        g_scene = Scene{};
        request_.SymbologyMask = c.mask;
        ASSERT_EQ(RunFull(), 0);
        EXPECT_EQ(g_scene.linearCalls, c.linearCalls) << std::hex << c.mask;
        EXPECT_EQ(g_scene.modes, c.modes) << std::hex << c.mask;
    }
}

TEST_F(RecognitionTest, TwoDimensionalPassesByBarColour) {
    const struct {
        std::int32_t colour;
        std::vector<int> modes;
    } cases[] = {{0, {3, 1}}, {1, {1}}, {2, {3}}, {3, {}}, {7, {}}};
    request_.SymbologyMask = 0x200000;
    for (const auto& c : cases) {
        g_scene = Scene{};
        request_.BarColour = c.colour;
        ASSERT_EQ(RunFull(), 0);
        EXPECT_EQ(g_scene.modes, c.modes) << c.colour;
    }
}

TEST_F(RecognitionTest, TwoDimensionalResultsAreCopiedByLength) {
    g_scene.nodeTexts = {std::string("a\0b", 3), "second", "third"};
    request_.SymbologyMask = 0x80000;
    request_.RoiLeft = 33;
    request_.BarColour = 2;
    request_.ResultCapacity = 2;
    ASSERT_EQ(RunFull(), 0);
    ASSERT_EQ(request_.ResultCount, 2) << "the third node is released unreported";
    EXPECT_EQ(full_[0].SymbologyType, 0x80000u);
    EXPECT_STREQ(full_[0].SymbologyName, "PDF-417");
    EXPECT_EQ(full_[0].TextLength, 4);
    EXPECT_EQ(std::memcmp(full_[0].Text, "a\0b\0", 4), 0);
    EXPECT_EQ(full_[0].Angle, 45);
    EXPECT_EQ(full_[0].CheckOk, 1);
    EXPECT_EQ(full_[0].Confidence, 0);
    EXPECT_EQ(full_[0].Corners[3], -3);
    EXPECT_STREQ(full_[1].Text, "second");
}

TEST_F(RecognitionTest, QrCodeResultsAreNamedBySymbolKind) {
    g_scene.nodeTexts = {"qr", "micro", "dropped"};
    request_.SymbologyMask = 0x800000;
    request_.BarColour = 1;
    request_.ResultCapacity = 2;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(g_scene.modes, (std::vector<int>{1}));
    ASSERT_EQ(request_.ResultCount, 2) << "the third node is released unreported";
    EXPECT_EQ(full_[0].SymbologyType, 0x800000u);
    EXPECT_STREQ(full_[0].SymbologyName, "QR Code");
    EXPECT_STREQ(full_[0].Text, "qr");
    EXPECT_EQ(full_[1].SymbologyType, 0x800000u);
    EXPECT_STREQ(full_[1].SymbologyName, "Micro QR Code");
    EXPECT_EQ(full_[1].TextLength, 6);
    EXPECT_EQ(full_[1].Angle, 45);
    EXPECT_EQ(full_[1].CheckOk, 1);
    EXPECT_EQ(full_[1].Confidence, 0);
    EXPECT_EQ(full_[1].Corners[5], -5);
}

TEST_F(RecognitionTest, FailingTwoDimensionalPassSkipsTheRest) {
    g_scene.nodeTexts = {"dm"};
    g_scene.twoDimensionalResults = {0, -1};
    request_.SymbologyMask = 0x200000;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 1);
    EXPECT_STREQ(full_[0].SymbologyName, "DataMatrix");

    g_scene = Scene{};
    g_scene.nodeTexts = {"dm"};
    g_scene.twoDimensionalResults = {-1};
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 0);
    EXPECT_EQ(g_scene.modes, (std::vector<int>{3}));
}

TEST_F(RecognitionTest, PostNetResults) {
    g_scene.nodeTexts = {"123455", "987654321"};
    request_.SymbologyMask = 0x400000;
    ASSERT_EQ(RunFull(), 0);
    ASSERT_EQ(request_.ResultCount, 2);
    EXPECT_EQ(full_[0].SymbologyType, 0x400000u);
    EXPECT_STREQ(full_[0].SymbologyName, "PostNet");
    EXPECT_STREQ(full_[1].Text, "987654321");
    EXPECT_EQ(full_[1].TextLength, 10);
    EXPECT_EQ(full_[0].Angle, 180);
}

TEST_F(RecognitionTest, ImageIntakeFailures) {
    TraceOn();
    request_.ImageBitsPerPixel = 8;
    request_.ResultCount = 55;
    EXPECT_EQ(RunFull(), 902);
    EXPECT_EQ(request_.ResultCount, 55);
    EXPECT_EQ(request_.SymbologyMask, 0x7FFFFu) << "the defaults are written before intake";
    EXPECT_TRUE(Traced("ERR: BITMAP associated with the handle has to be binary !\n"));

    const struct {
        std::int32_t width, height, bytesPerLine, expected;
    } cases[] = {
        {64, 0, 8, 100},       // no bytes: the allocator refuses
        {64, 4, 0, 100},
        {-1, 4, 8, 900},
        {64, -4, 8, 900},
        {64, 4, -8, 900},
        {0, 4, 8, 900},
        {65, 4, 8, 900},       // rows shorter than the width
        {64, 0x10000, 0x10000, 900},  // more bytes than 32 bits count
    };
    for (const auto& c : cases) {
        testing::Capture().MessageBoxes.clear();
        request_.ImageBitsPerPixel = 1;
        request_.ImageWidth = c.width;
        request_.ImageHeight = c.height;
        request_.ImageBytesPerLine = c.bytesPerLine;
        EXPECT_EQ(RunFull(), c.expected) << c.width << "x" << c.height << "/" << c.bytesPerLine;
        EXPECT_EQ(testing::Capture().MessageBoxes.size(), c.expected == 100 ? 1u : 0u);
    }
    EXPECT_EQ(g_scene.linearCalls, 0);
    request_.ImageWidth = 8;
    request_.ImageHeight = 1;
    request_.ImageBytesPerLine = 1;
    request_.ImagePixels = nullptr;
    EXPECT_EQ(RunFull(), 900);
    EXPECT_EQ(TALV_ProcessBarcode(nullptr, full_.data()), 900);
    EXPECT_EQ(TALV_ProcessBarcode(&request_, nullptr), 900);
}

std::int32_t ShortQuery(void*, platform::BitmapDescription&) { return 10; }
std::int32_t NoBits(void*, std::int32_t, void*) { return 0; }

TEST_F(RecognitionTest, BitmapIntake) {
    TraceOn();
    testing::BitImage picture(20, 3, 4);
    picture.SetBlack(19, 2);
    TALV_BitmapInfo bitmap{0, 20, 3, 4, 1, 1, picture.Pixels.data()};
    request_.Bitmap = &bitmap;
    request_.ImageBitsPerPixel = 8;  // ignored for bitmaps
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(g_scene.seenPixels, picture.Pixels);
    EXPECT_EQ(g_scene.seenBytesPerLine, 4);

    bitmap.Planes = 2;
    EXPECT_EQ(RunFull(), 902);
    bitmap.Planes = 1;
    bitmap.BitsPerPixel = 4;
    EXPECT_EQ(RunFull(), 902);
    EXPECT_TRUE(Traced("ERR: BITMAP associated with the handle has to be binary !\n"));
    bitmap.BitsPerPixel = 1;
    bitmap.WidthBytes = 2;
    EXPECT_EQ(RunFull(), 900);
    bitmap.WidthBytes = 4;

    platform::Hooks hooks = platform::CurrentHooks();
    hooks.QueryBitmap = &ShortQuery;
    platform::SetHooks(hooks);
    EXPECT_EQ(RunFull(), 901);
    EXPECT_TRUE(Traced("ERR: GetObject got only 10 bytes \n"));

    hooks.QueryBitmap = nullptr;
    hooks.ReadBitmapBits = &NoBits;
    platform::SetHooks(hooks);
    testing::Capture().DebugLines.clear();
    EXPECT_EQ(RunFull(), 902);
    EXPECT_TRUE(Traced("ERR: GetBitmapBits failed !\n"));
    testing::Capture().DebugLines.clear();
    SetOption(397, 0);
    EXPECT_EQ(RunFull(), 902);
    EXPECT_TRUE(testing::Capture().DebugLines.empty()) << "the legacy path fails silently";
}

TEST_F(RecognitionTest, LegacyPathRunsNoReader) {
    TraceOn();
    SetOption(397, 0);
    g_scene.entries = {{0x800, "Code 128", "a"}};
    request_.ResultCount = 9;
    ASSERT_EQ(RunCompact(), 0);
    EXPECT_EQ(request_.ResultCount, 0);
    EXPECT_EQ(request_.SymbologyMask, 0x3FFFFu);
    EXPECT_EQ(g_scene.linearCalls, 0);
    EXPECT_EQ(compact_[0].Corners[0], 0);

    request_.ResultCapacity = -1;
    request_.ResultCount = 9;
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(request_.ResultCount, 9);
    EXPECT_TRUE(Traced("I found 0 Barcodes, but I have only room for -1 !\n"));
    EXPECT_EQ(api::GlobalStatistics().TotalCount, 0) << "an untouched count is not counted as results";
}

TEST_F(RecognitionTest, NegativeCapacityOnTheCompactPathWritesNothing) {
    g_scene.entries = {{0x800, "Code 128", "a"}};
    request_.ResultCapacity = -5;
    ASSERT_EQ(RunCompact(1), 0);
    EXPECT_EQ(request_.ResultCount, 0);
    EXPECT_EQ(compact_[0].Corners[0], 1);
}

std::string ReadFile(const char* name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(RecognitionTest, ResultListAndDumpCounter) {
    std::remove("barcres.txt");
    SetOption(398, 2);
    g_scene.entries = {{0x800, "Code 128", "first"}, {0x1000, "EAN 13", "4006381333931"}};
    ASSERT_EQ(RunFull(), 0);
    g_scene.entries = {{0x800, "Code 128", "again"}};
    ASSERT_EQ(RunCompact(), 0);
    EXPECT_EQ(ReadFile("barcres.txt"),
              "b0000000\t1\tfirst\tCode 128\n"
              "b0000000\t1\t4006381333931\tEAN 13\n"
              "b0000001\t2\tagain\tCode 128\n");
    EXPECT_EQ(api::GlobalCounters().Dumps, 2);
    EXPECT_EQ(api::GlobalCounters().TotalReported, 3);
    SetOption(398, 0);
    ASSERT_EQ(RunFull(), 0);
    EXPECT_EQ(api::GlobalCounters().Dumps, 2);
    std::remove("barcres.txt");
    std::remove("b0000000.tif");
    std::remove("b0000001.tif");
}

TEST_F(RecognitionTest, ParameterStringCall) {
    g_scene.entries = {{0x800, "Code 128", "a"}};
    std::int32_t selector = 3;
    std::memcpy(full_.data(), &selector, sizeof selector);
    ASSERT_EQ(TALV_ProcessBarcodeStr("-SearchBarcode=0x800 -ColorOfBar=white", &request_, full_.data()), 0);
    EXPECT_EQ(g_scene.seenState.SymbologyMask, 0x800u);
    EXPECT_EQ(g_scene.seenState.BarColour, 1);
    EXPECT_EQ(request_.ResultCount, 1);
    EXPECT_EQ(api::GlobalStatistics().TotalCount, 1);
}

}  // namespace
}  // namespace talv
