#include "datamatrix/dm_blocks.h"

#include "datamatrix/dm_reed_solomon.h"

namespace talv::datamatrix {

int CorrectBlocks(const DmSizeRow& size, std::uint8_t* codewords) {
    const int total = TotalCodewords(size);
    const int blocks = size.Blocks;
    if (blocks == 1) return CorrectBlock(codewords, total, size.CheckCodewords);
    // Block j holds codewords j, j + B, j + 2B, ... of the whole sequence,
    // data and check codewords alike.  With 144 x 144 the first eight blocks
    // carry one data codeword more than the last two, so there the check
    // codewords of block j start at position 1558 + (j + 2) mod 10, not at
    // 1558 + j: the interleaving runs on cyclically over all 2178 codewords.
    const int data = DataCodewords(size);
    const int check = size.CheckCodewords / blocks;
    // Every block must correct: one that does not leaves wrong data
    // codewords wherever its positions fall in the sequence.
    int status = kBlockClean;
    std::uint8_t block[255];
    int places[255];
    for (int j = 0; j < blocks; ++j) {
        const int dataInBlock = data / blocks + (j < data % blocks ? 1 : 0);
        const int n = dataInBlock + check;
        if (n > 255) return kBlockRefused;
        for (int i = 0; i < n; ++i) {
            places[i] = j + i * blocks;
            if (places[i] >= total) return kBlockRefused;
            block[i] = codewords[places[i]];
        }
        const int blockStatus = CorrectBlock(block, n, check);
        if (status == kBlockClean) status = blockStatus;
        for (int i = 0; i < n; ++i) codewords[places[i]] = block[i];
    }
    return status;
}

}  // namespace talv::datamatrix
