#include "qrcode/qr_decode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qrcode/qr_data.h"
#include "qrcode/qr_layout.h"
#include "qrcode/qr_reed_solomon.h"

namespace talv::qrcode {

namespace {

// Corrects a block: errors only first, then with the least certain
// codewords as erasures (those with the most unsure modules first).  Four
// check codewords are kept beyond what the erasures and errors spend: with
// the budget spent on erasures nearly any word would "correct", with four
// left a wrong block passes about once in 4e9.  As many erasures as that
// leaves, then two fewer to leave room for one error.
bool CorrectWithErasures(std::uint8_t* block, const std::uint8_t* unsure, int n, int k, int budget) {
    // Every attempt starts from the same block: its syndromes once.
    RsSyndromes syndromes;
    ComputeSyndromes(block, n, k, syndromes);
    if (CorrectBlockWith(block, n, k, syndromes, nullptr, 0, budget) >= 0) return true;
    int order[kMaxBlockLength];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (unsure[i] != 0) order[count++] = i;
    }
    // Stable by position among equals; at most 255 entries.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && unsure[order[j - 1]] < unsure[order[j]]; --j) std::swap(order[j - 1], order[j]);
    }
    constexpr int kKept = 4;
    const int most = std::min(count, budget - kKept);
    for (int erased = most; erased > 0 && erased >= most - 2; erased -= 2) {
        if (CorrectBlockWith(block, n, k, syndromes, order, erased, budget - kKept) >= 0) return true;
    }
    return false;
}

void SetDescription(image::SymbolNode* node, int version, int level, bool micro) {
    node->MessageWords[kWordVersion] = version;
    node->MessageWords[kWordLevel] = level;
    if (micro) node->MessageFlags |= kMicroFlag;
}

void ClearResult(image::SymbolNode* node) {
    node->MessageFlags = 0;
    for (auto& word : node->MessageWords) word = 0;
}

}  // namespace

int ReadQrHeader(const QrMatrix& m) {
    const int size = m.Size;
    if (size < 21 || size > kMaxSize || (size - 17) % 4 != 0) return -1;
    const int version = (size - 17) / 4;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ReadFormatBits(m, first, second);
    const int format = DecodeFormat(first, second, kFormatMask);
    if (format < 0) return -1;
    if (version >= 7) {
        ReadVersionBits(m, first, second);
        if (DecodeVersion(first, second) != version) return -1;
    }
    return format;
}

bool DecodeQrMatrix(const QrMatrix& m, QrDecodeWork& work, image::SymbolNode* node) {
    const int format = ReadQrHeader(m);
    if (format < 0) return false;
    const int version = (m.Size - 17) / 4;
    const int level = LevelFromFormatBits(format >> 3);
    const int pattern = format & 7;

    MarkFunctionModules(version, false, work.Function);
    const int total = TotalCodewords(version);
    if (ReadCodewords(m, work.Function, false, pattern, total, -1, work.Codewords, work.Unsure) != total) return false;

    const QrBlockLayout& layout = kBlockTable[version - 1][level];
    const int blocks = layout.Blocks1 + layout.Blocks2;
    const int ec = layout.EcPerBlock;
    const int budget = ec - ProtectionCodewords(version, level);
    int dataOffset = 0;
    std::uint8_t unsure[256];
    for (int b = 0; b < blocks; ++b) {
        const int dataCount = b < layout.Blocks1 ? layout.Data1 : layout.Data2;
        const int n = dataCount + ec;
        // Data codewords are interleaved block by block; the longer blocks
        // have their last data codeword after the others' ends.
        for (int i = 0; i < dataCount; ++i) {
            const int index = i < layout.Data1 ? i * blocks + b : layout.Data1 * blocks + (b - layout.Blocks1);
            work.Block[i] = work.Codewords[index];
            unsure[i] = work.Unsure[index];
        }
        const int dataTotal = layout.Blocks1 * layout.Data1 + layout.Blocks2 * layout.Data2;
        for (int i = 0; i < ec; ++i) {
            const int index = dataTotal + i * blocks + b;
            work.Block[dataCount + i] = work.Codewords[index];
            unsure[dataCount + i] = work.Unsure[index];
        }
        if (!CorrectWithErasures(work.Block, unsure, n, ec, budget)) return false;
        std::memcpy(work.Data + dataOffset, work.Block, static_cast<std::size_t>(dataCount));
        dataOffset += dataCount;
    }
    ClearResult(node);
    if (DecodeStream(work.Data, dataOffset, 8 * dataOffset, version, false, node) != kStreamComplete) return false;
    SetDescription(node, version, level, false);
    return true;
}

bool DecodeMicroMatrix(const QrMatrix& m, QrDecodeWork& work, image::SymbolNode* node) {
    const int size = m.Size;
    if (size < MicroSize(1) || size > MicroSize(4) || size % 2 == 0) return false;
    const int version = (size - 9) / 2;
    const int format = DecodeFormat(ReadMicroFormatBits(m), ReadMicroFormatBits(m), kMicroFormatMask);
    if (format < 0) return false;
    const QrMicroSymbol& symbol = kMicroSymbols[format >> 2];
    if (symbol.Version != version) return false;
    const int pattern = format & 3;

    MarkFunctionModules(version, true, work.Function);
    const int n = symbol.Codewords + symbol.EcCodewords;
    const int shortIndex = version == 1 || version == 3 ? symbol.Codewords - 1 : -1;
    if (ReadCodewords(m, work.Function, true, pattern, n, shortIndex, work.Codewords, work.Unsure) != n) return false;
    if (!CorrectWithErasures(work.Codewords, work.Unsure, n, symbol.EcCodewords, 2 * symbol.Correctable)) return false;
    ClearResult(node);
    if (DecodeStream(work.Codewords, symbol.Codewords, symbol.DataBits, version, true, node) != kStreamComplete) {
        return false;
    }
    SetDescription(node, version, symbol.Level, true);
    return true;
}

}  // namespace talv::qrcode
