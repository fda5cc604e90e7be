// Numeric parameters by id and the parameter strings of -Key=value items.
#pragma once

#include <cstdint>

#include "talvbarcd.h"

namespace talv::api {

// Parameter ids.
inline constexpr std::int32_t kParmStatistics = 8;
inline constexpr std::int32_t kParmTermCodesOpt = 180;
inline constexpr std::int32_t kParmThroughput = 295;
inline constexpr std::int32_t kParmFilterMask = 300;
inline constexpr std::int32_t kParmCode32 = 301;
inline constexpr std::int32_t kParmAccepted = 334;
inline constexpr std::int32_t kParmMainPath = 397;
inline constexpr std::int32_t kParmDumps = 398;
inline constexpr std::int32_t kParmTraceLevel = 399;

int SetParm(std::int32_t id, const std::int32_t* value);
int GetParm(std::uint32_t id, void* out);

// Parameter strings and keys and values hold at most this many characters;
// longer ones are cut there.
inline constexpr int kMaxParmString = 1999;

int SetParmStr(const char* parameters, BarcodeRequest* request);
int GetParmStr(char* out, std::int32_t size, const BarcodeRequest* request);

// One -Key=value item.  The item carries the tokenizer's cursor from one
// call to the next, so every parse owns its position; the first call of a
// parse passes first = true.
struct ParmItem {
    char Key[kMaxParmString + 1];
    char Value[kMaxParmString + 1];
    const char* Cursor = nullptr;
};
void NextParmItem(const char* text, bool first, ParmItem& item);

}  // namespace talv::api
