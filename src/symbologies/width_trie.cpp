#include "symbologies/width_trie.h"

#include <cmath>

namespace talv::symbologies {

namespace {

// The entry for one digit at a node; a digit outside the trie's classes or a
// slot outside the table is a dead end.
std::uint16_t Step(const WidthTrie& trie, std::uint16_t node, char digit) {
    const int c = digit - '1';
    if (c < 0 || c >= trie.Classes) return 0;
    const std::size_t slot = static_cast<std::size_t>(node) + static_cast<std::size_t>(c);
    if (slot >= trie.Size) return 0;
    return trie.Entries[slot];
}

bool InUse(std::uint8_t code) { return code == kAltNarrowerInUse || code == kAltWiderInUse; }

// Takes an alternative back: 2 becomes 1 with the digit raised by one, 4
// becomes 3 with the digit lowered by one.
void Undo(char& digit, std::uint8_t& code) {
    code = static_cast<std::uint8_t>(code - 1);
    digit = static_cast<char>(digit + 2 - code);
}

}  // namespace

CharResult DecodeCharExact(const char* digits, const WidthTrie& trie, const std::uint8_t* /*alternatives*/) {
    std::uint16_t node = 0;
    for (int i = 0; i < trie.Depth; ++i) {
        const std::uint16_t entry = Step(trie, node, digits[i]);
        if (entry == 0) return CharResult{0, kNoCharacter};
        node = entry;
    }
    return CharResult{static_cast<std::uint16_t>(node - 1), 0};
}

CharResult DecodeCharCorrecting(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives) {
    if (alternatives == nullptr) return DecodeCharExact(digits, trie, nullptr);
    const int depth = trie.Depth;
    if (depth <= 0 || depth > kMaxTrieDepth) return CharResult{0, kNoCharacter};

    // The walk switches elements in place; it works on copies so that the
    // caller's strings stay as they are.  Codes other than 1 and 3 offer
    // nothing to try.
    char digit[kMaxTrieDepth];
    std::uint8_t alt[kMaxTrieDepth];
    std::uint16_t stack[kMaxTrieDepth] = {};
    for (int i = 0; i < depth; ++i) {
        digit[i] = digits[i];
        const std::uint8_t code = alternatives[i];
        alt[i] = (code == kAltNarrower || code == kAltWider) ? code : kAltNone;
    }

    std::uint16_t node = 0;
    int i = 0;
    bool failed = false;
    for (;;) {
        const std::uint16_t entry = Step(trie, node, digit[i]);
        if (entry != 0) {
            stack[i] = node;
            node = entry;
            if (++i == depth) break;
            continue;
        }
        // Dead end: walk back to the latest element with an untried
        // alternative, taking back the ones in use on the way.
        while (i > 0 && alt[i] != kAltNarrower && alt[i] != kAltWider) {
            if (alt[i] != kAltNone) Undo(digit[i], alt[i]);
            --i;
            node = stack[i];
        }
        if (alt[i] != kAltNarrower && alt[i] != kAltWider) {
            failed = true;
            break;
        }
        digit[i] = static_cast<char>(digit[i] + alt[i] - 2);
        alt[i] = static_cast<std::uint8_t>(alt[i] + 1);
    }

    std::uint16_t switched = 0;
    for (int j = 0; j < depth; ++j) {
        if (InUse(alt[j])) ++switched;
    }
    const std::uint16_t status = failed ? static_cast<std::uint16_t>(kNoCharacter + switched) : switched;
    return CharResult{static_cast<std::uint16_t>(node - 1), status};
}

CharResult DecodeChar(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives, bool correcting) {
    return correcting ? DecodeCharCorrecting(digits, trie, alternatives) : DecodeCharExact(digits, trie, alternatives);
}

void ClampWidthClasses(char* widths, std::uint8_t* alternatives, int classes) {
    if (widths == nullptr || alternatives == nullptr) return;
    const char top = classes == 2 ? '2' : '4';
    for (std::size_t i = 0; widths[i] != '\0'; ++i) {
        char& w = widths[i];
        std::uint8_t& a = alternatives[i];
        if (w > top) {
            w = top;
            if (a == kAltWider) a = kAltNone;
        }
        if (w == top && a == kAltWider) a = kAltNone;
        if (w == '1' && a == kAltNarrower) a = kAltNone;
    }
}

std::uint16_t CorrectedConfidence(unsigned corrections, unsigned denominator) {
    if (denominator == 0) return corrections == 0 ? 100 : 0;
    const double value = 100.5 - 100.0 * corrections / denominator;
    if (value <= 0.0) return 0;
    return static_cast<std::uint16_t>(value);
}

}  // namespace talv::symbologies
