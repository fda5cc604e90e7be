// What every completed recognition call must leave in its result records,
// whatever the image: shared by the recognition fuzz target and the soak test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "talvbarcd.h"

namespace talv::fuzz {

// Checks a caller may switch off while a known reader fault is being fixed
// elsewhere (see fuzz/findings/README.md).
struct RecordRules {
    bool Confidence = true;  // 0..100
    bool Corners = true;     // inside the image, edges included (fitted outlines: see below)
};

struct CallShape {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Capacity = 0;   // records the array holds
    bool Compact = false;
    bool ShowAll = false;
    std::uint8_t Sentinel = 0;   // the byte every record was filled with before the call
};

namespace detail {

constexpr std::uint32_t kFittedOutlines = 0x80000 | 0x200000 | 0x400000;  // PDF-417, DataMatrix, PostNet

template <class Record>
const char* CheckCommon(const Record& r, const CallShape& shape, const RecordRules& rules) {
    if (std::memchr(r.SymbologyName, '\0', sizeof r.SymbologyName) == nullptr) return "name without terminator";
    if (rules.Confidence && (r.Confidence < 0 || r.Confidence > 100)) return "confidence outside 0..100";
    if (r.CheckOk != 0 && r.CheckOk != 1) return "CheckOk neither 0 nor 1";
    if (r.WhiteBars != 0 && r.WhiteBars != 1) return "WhiteBars neither 0 nor 1";
    const std::uint32_t type = r.SymbologyType;
    if (type == 0 && !shape.ShowAll) return "undecoded candidate reported without ShowAll";
    if ((type & (type - 1)) != 0) return "more than one symbology bit";
    if (rules.Corners) {
        // The two-dimensional outlines are fitted to the symbol's edges and a
        // PostNet outline is widened by the first bar's width at both ends, so
        // a symbol that touches the image's edge reaches a module or a bar
        // beyond it (far less than 1/32 of the image).  Linear outlines are
        // traced on the image itself.
        const bool fitted = (type & kFittedOutlines) != 0;
        const std::int32_t slack = fitted ? std::max(shape.Width, shape.Height) / 32 + 2 : 0;
        for (int i = 0; i < 8; i += 2) {
            if (r.Corners[i] < -slack || r.Corners[i] > shape.Width + slack) return "corner x outside the image";
            if (r.Corners[i + 1] < -slack || r.Corners[i + 1] > shape.Height + slack) {
                return "corner y outside the image";
            }
        }
    }
    return nullptr;
}

inline bool Untouched(const void* record, std::size_t size, std::uint8_t sentinel) {
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != sentinel) return false;
    }
    return true;
}

template <class Record>
const char* CheckArray(std::int32_t count, const Record* records, const CallShape& shape, const RecordRules& rules) {
    for (std::int32_t i = 0; i < shape.Capacity; ++i) {
        const Record& r = records[i];
        if (i >= count) {
            // Word 0 of record 0 is the layout selector the caller wrote.
            const std::size_t skip = i == 0 ? 4 : 0;
            if (!Untouched(reinterpret_cast<const std::uint8_t*>(&r) + skip, sizeof r - skip, shape.Sentinel)) {
                return "record written beyond the count";
            }
            continue;
        }
        if (const char* problem = CheckCommon(r, shape, rules)) return problem;
        if constexpr (std::is_same_v<Record, BarcodeResult>) {
            if (r.TextLength < 1 || r.TextLength > static_cast<std::int32_t>(sizeof r.Text)) {
                return "text length outside 1..3120";
            }
            if (r.Text[r.TextLength - 1] != '\0') return "text not terminated at its length";
        }
    }
    return nullptr;
}

}  // namespace detail

// nullptr when the records are sound, else what is wrong.  shape.Capacity
// records are looked at: those from the count on must be untouched.
inline const char* CheckRecords(const BarcodeRequest& request, const void* results, const CallShape& shape,
                                const RecordRules& rules = {}) {
    const std::int32_t count = request.ResultCount;
    if (count < 0 || count > (shape.Capacity > 0 ? shape.Capacity : 0)) return "result count beyond the capacity";
    if (shape.Compact) {
        return detail::CheckArray(count, static_cast<const BarcodeResultCompact*>(results), shape, rules);
    }
    return detail::CheckArray(count, static_cast<const BarcodeResult*>(results), shape, rules);
}

// The records of a call on stderr, for a failed check.
inline void PrintRecords(const BarcodeRequest& request, const void* results, bool compact, std::int32_t width,
                         std::int32_t height) {
    std::fprintf(stderr, "image %dx%d mask 0x%x: %d records\n", width, height, request.SymbologyMask,
                 request.ResultCount);
    for (std::int32_t i = 0; i < request.ResultCount; ++i) {
        const auto* full = static_cast<const BarcodeResult*>(results) + i;
        const auto* small = static_cast<const BarcodeResultCompact*>(results) + i;
        const std::int32_t* corners = compact ? small->Corners : full->Corners;
        const std::uint32_t type = compact ? small->SymbologyType : full->SymbologyType;
        const std::int32_t confidence = compact ? small->Confidence : full->Confidence;
        std::fprintf(stderr, "  type 0x%x confidence %d corners", type, confidence);
        for (int k = 0; k < 8; ++k) std::fprintf(stderr, " %d", corners[k]);
        std::fprintf(stderr, "\n");
    }
}

}  // namespace talv::fuzz
