// Symbol-character decoding by width tries.
//
// A decoder cuts the data part of a width string into groups of E elements
// and walks each group through the trie of its symbology, one width digit at
// a time.  A node is K consecutive entries (K width classes); the entry for
// digit d sits at node + (d - '1').  Inside the trie an entry is the index of
// the next node, at the last level it is the symbol value + 1; 0 means that
// no character starts with the digits read so far.  The root is at entry 0,
// so 0 can never be a child reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talv::symbologies {

// Alternative codes, one byte per element beside a width string.
inline constexpr std::uint8_t kAltNarrower = 1;       // may be one class narrower
inline constexpr std::uint8_t kAltNarrowerInUse = 2;  // walker only
inline constexpr std::uint8_t kAltWider = 3;          // may be one class wider
inline constexpr std::uint8_t kAltWiderInUse = 4;     // walker only
inline constexpr std::uint8_t kAltNone = 6;

// A character status of this or more means "no character".
inline constexpr std::uint16_t kNoCharacter = 100;
inline constexpr int kMaxTrieDepth = 10;

struct WidthTrie {
    const std::uint16_t* Entries;
    std::uint16_t Size;     // entries in use
    std::uint8_t Classes;   // K
    std::uint8_t Depth;     // E, elements per character
};

// Status below kNoCharacter: a character of value Value, found with Status
// elements switched to their alternative width.
struct CharResult {
    std::uint16_t Value;
    std::uint16_t Status;
};

using CharDecoder = CharResult (*)(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives);

// The group must be a character as it stands.  Value is 0 when it is not.
CharResult DecodeCharExact(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives);

// Depth first over the alternatives of uncertain elements, latest element
// first; the first complete path wins.  The caller's strings are not changed.
// Without alternatives (null) this is the exact walk.
CharResult DecodeCharCorrecting(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives);

// Walks one group with the correcting walker when correcting, else with the
// exact one.
CharResult DecodeChar(const char* digits, const WidthTrie& trie, const std::uint8_t* alternatives, bool correcting);

// Keeps every width digit within 1..classes (2 or 4) and removes the
// alternatives that would leave that range; up to the NUL of widths.
void ClampWidthClasses(char* widths, std::uint8_t* alternatives, int classes);

// trunc(100.5 - 100 * corrections / denominator), never below 0.
std::uint16_t CorrectedConfidence(unsigned corrections, unsigned denominator);

// ---- Compile-time construction -------------------------------------------

// A trie with room for the worst case (no shared prefixes); Size says how
// much of it is used.
template <std::size_t Classes, std::size_t Depth, std::size_t Count>
struct TrieStorage {
    static_assert(Classes >= 2 && Classes <= 4 && Depth >= 1 && Depth <= kMaxTrieDepth);
    static constexpr std::size_t kCapacity = Classes * (1 + Count * (Depth - 1));
    static_assert(kCapacity < 65535);
    std::array<std::uint16_t, kCapacity> Entries{};
    std::uint16_t Size = 0;

    constexpr WidthTrie View() const {
        return WidthTrie{Entries.data(), Size, static_cast<std::uint8_t>(Classes), static_cast<std::uint8_t>(Depth)};
    }
};

namespace trie_detail {
// Not a constant expression: reaching it stops the compilation.
inline void BadCharacterTable() {}
}  // namespace trie_detail

// Builds the trie of a character table: pattern i has value i.  `lowest` is
// the pattern character of the narrowest class ('1' for width digits, '0'
// for the wide/narrow notation).  A pattern of the wrong length, a digit out
// of range or a duplicate pattern stops the compilation.
template <std::size_t Classes, std::size_t Depth, std::size_t Count>
constexpr TrieStorage<Classes, Depth, Count> BuildTrie(const std::array<std::string_view, Count>& patterns,
                                                       char lowest = '1') {
    TrieStorage<Classes, Depth, Count> trie;
    std::size_t used = Classes;  // the root
    for (std::size_t value = 0; value < Count; ++value) {
        const std::string_view pattern = patterns[value];
        if (pattern.size() != Depth) trie_detail::BadCharacterTable();
        std::size_t node = 0;
        for (std::size_t i = 0; i < Depth; ++i) {
            const int c = pattern[i] - lowest;
            if (c < 0 || c >= static_cast<int>(Classes)) trie_detail::BadCharacterTable();
            const std::size_t slot = node + static_cast<std::size_t>(c);
            if (i + 1 == Depth) {
                if (trie.Entries[slot] != 0) trie_detail::BadCharacterTable();
                trie.Entries[slot] = static_cast<std::uint16_t>(value + 1);
            } else {
                if (trie.Entries[slot] == 0) {
                    trie.Entries[slot] = static_cast<std::uint16_t>(used);
                    used += Classes;
                }
                node = trie.Entries[slot];
            }
        }
    }
    trie.Size = static_cast<std::uint16_t>(used);
    return trie;
}

// The exact walk, usable at compile time: value + 1, or 0 for no character.
constexpr std::uint16_t WalkTrie(const WidthTrie& trie, std::string_view digits, char lowest = '1') {
    if (digits.size() != trie.Depth) return 0;
    std::uint16_t node = 0;
    for (char d : digits) {
        const int c = d - lowest;
        if (c < 0 || c >= trie.Classes || node + c >= trie.Size) return 0;
        node = trie.Entries[node + c];
        if (node == 0) return 0;
    }
    return node;
}

// True when every pattern of the table walks to its own value.
template <std::size_t Count>
constexpr bool TrieMatchesTable(const WidthTrie& trie, const std::array<std::string_view, Count>& patterns,
                                char lowest = '1') {
    for (std::size_t value = 0; value < Count; ++value) {
        if (WalkTrie(trie, patterns[value], lowest) != value + 1) return false;
    }
    return true;
}

}  // namespace talv::symbologies
