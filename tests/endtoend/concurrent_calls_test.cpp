// Recognition calls on several threads at once, each with its own image,
// request and result array, must give exactly what the same calls give one
// after another: nothing a call changes may be shared with another call.
//
// TALV_THREAD_CALLS sets the calls per thread (the suite's default is a few
// hundred; the ThreadSanitizer build runs fewer, see .ci/run).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "interface/recognition.h"
#include "interface/statistics.h"
#include "runtime/tracked_alloc.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

constexpr int kThreads = 8;
constexpr int kDefaultCallsPerThread = 300;
// Fixtures taken from each folder: enough to mix every reader's paths.
constexpr std::size_t kPerFolder = 6;

struct Call {
    std::string Name;
    testing::BitImage Image;
    testing::Recognition How;
    testing::Recognised Serial;
};

testing::Recognition HowFor(const std::string& folder) {
    testing::Recognition how;
    how.Capacity = 8;
    how.BarColour = 0;  // both colours: the 2-D readers run twice
    if (folder == "pdf417") how.Mask = 0x80000;
    else if (folder == "datamatrix") how.Mask = 0x200000;
    else if (folder == "postnet") how.Mask = 0x400000;
    else if (folder == "qrcode") how.Mask = 0x800000;
    else how.Mask = 0;  // every linear symbology, both orientations
    return how;
}

// A few fixtures of every reader's folders, in a fixed order.
std::vector<Call> MixedCalls() {
    const char* folders[] = {"code128", "code25", "linear", "retail", "pdf417", "datamatrix", "postnet", "qrcode"};
    std::vector<Call> calls;
    for (const char* folder : folders) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(testing::FixturePath(folder))) {
            if (entry.path().extension() == ".pbm") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        // Spread over the folder rather than its first names.
        const std::size_t step = std::max<std::size_t>(1, files.size() / kPerFolder);
        for (std::size_t i = 0; i < files.size(); i += step) {
            Call call;
            call.Name = std::string(folder) + "/" + files[i].filename().string();
            call.Image = testing::LoadPbm(files[i].string());
            call.How = HowFor(folder);
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

bool SameRead(const testing::Recognised& a, const testing::Recognised& b) {
    if (a.Code != b.Code || a.Results.size() != b.Results.size()) return false;
    // Whole records: corners, angles, names, texts and what follows them.
    return a.Results.empty() || std::memcmp(a.Results.data(), b.Results.data(),
                                            a.Results.size() * sizeof(BarcodeResult)) == 0;
}

int CallsPerThread() {
    const char* text = std::getenv("TALV_THREAD_CALLS");
    const int calls = text != nullptr ? std::atoi(text) : kDefaultCallsPerThread;
    return calls > 0 ? calls : kDefaultCallsPerThread;
}

class ConcurrentCalls : public testing::LibraryTest {};

TEST_F(ConcurrentCalls, GiveTheSerialResults) {
    std::vector<Call> calls = MixedCalls();
    ASSERT_GE(calls.size(), 20u);
    int reading = 0;
    for (Call& call : calls) {
        call.Serial = testing::RecogniseImage(call.Image, call.How);
        ASSERT_EQ(call.Serial.Code, 0) << call.Name;
        reading += call.Serial.Results.empty() ? 0 : 1;
    }
    // The mix must exercise the readers, not only their empty paths.
    EXPECT_GE(reading, static_cast<int>(calls.size()) / 2);

    const std::size_t blocksBefore = runtime::TrackedLiveBlocks();
    const std::int32_t callsBefore = api::GlobalCounters().Calls;
    const std::int32_t reportedBefore = api::GlobalCounters().TotalReported;
    const std::int64_t countedBefore = api::GlobalStatistics().TotalCount;
    const int perThread = CallsPerThread();
    std::atomic<int> mismatches{0};
    std::atomic<int> firstMismatch{-1};
    std::atomic<std::int64_t> reported{0};
    std::atomic<bool> done{false};
    // A host reads the statistics and sets a parameter that leaves every
    // result as it is while the calls run.
    std::thread host([&] {
        char text[512];
        BarcodeRequest request{};
        while (!done) {
            TALV_GetParm(8, text);
            TALVSetParmStr("-max_skew=45", &request);
            TALVGetParmStr(text, sizeof text, &request);
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Each thread walks the mix in its own order, so different
                // readers overlap.
                const std::size_t index = (static_cast<std::size_t>(t) * 7 + static_cast<std::size_t>(i) * (2 * t + 1)) %
                                          calls.size();
                const Call& call = calls[index];
                // Each call gets its own copy of the image, as a host's would be.
                const testing::BitImage image = call.Image;
                reported += static_cast<std::int64_t>(call.Serial.Results.size());
                if (!SameRead(testing::RecogniseImage(image, call.How), call.Serial)) {
                    ++mismatches;
                    int none = -1;
                    firstMismatch.compare_exchange_strong(none, static_cast<int>(index));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    done = true;
    host.join();
    EXPECT_EQ(mismatches.load(), 0) << "first on " << calls[static_cast<std::size_t>(std::max(firstMismatch.load(), 0))].Name;
    EXPECT_EQ(runtime::TrackedLiveBlocks(), blocksBefore) << "every call releases what it took";
    // Every call is counted once, with its results.
    EXPECT_EQ(api::GlobalCounters().Calls - callsBefore, kThreads * perThread);
    EXPECT_EQ(api::GlobalCounters().TotalReported - reportedBefore, reported.load());
    EXPECT_EQ(api::GlobalStatistics().TotalCount - countedBefore, reported.load());
}

}  // namespace
}  // namespace talv
