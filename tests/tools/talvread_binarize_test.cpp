// talvread's local thresholds and the order of the automatic retries.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "binarize.h"

namespace talvread {
namespace {

// A page of vertical bars drawn from a width string (bar first), with each
// edge softened over one pixel as a lens does; the rest of the page is paper.
Page bar_page(const std::vector<int>& widths, int module, int paper, int ink, int margin) {
    std::vector<int> profile;
    profile.insert(profile.end(), std::size_t(margin), paper);
    for (std::size_t i = 0; i < widths.size(); ++i)
        profile.insert(profile.end(), std::size_t(widths[i] * module), i % 2 ? paper : ink);
    profile.insert(profile.end(), std::size_t(margin), paper);
    const int w = int(profile.size()), h = 60;
    Page page = make_page(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel takes a quarter of each neighbour: edges spread over a pixel.
            const int left = profile[std::size_t(std::max(0, x - 1))], right = profile[std::size_t(std::min(w - 1, x + 1))];
            page.pixels[std::size_t(y) * page.stride + std::size_t(x)] = uint8_t((left + 2 * profile[std::size_t(x)] + right + 2) / 4);
        }
    return page;
}

std::vector<int> runs_of_row(const Page& bits, int y) {
    std::vector<int> runs;
    bool colour = false;  // white first
    int length = 0;
    for (int x = 0; x < bits.width; ++x) {
        if (bits.black(x, y) != colour) {
            runs.push_back(length);
            colour = !colour;
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);
    return runs;
}

TEST(TalvreadLocalThreshold, CentredKeepsEveryElementAndItsWidth) {
    // The page is 60 rows high: an eighth of it would be a window of 7 pixels,
    // and even one of 15 sees mostly ink beside the wide bar; the centred
    // threshold keeps its window to at least 21.
    const std::vector<int> widths = {1, 1, 2, 3, 1, 1, 4, 1, 1, 2, 2, 2, 1, 3, 1, 1, 1};
    struct Case {
        int module, paper, ink, tolerance;
    } cases[] = {
        {2, 230, 30, 1},   // print on paper
        {2, 200, 150, 1},  // a dim photo
        {3, 230, 60, 1},
        // Faint bars, 20 levels of contrast: the softened edges of a wide bar
        // are nearer the margin than those of a narrow one.
        {3, 180, 160, 2},
    };
    for (const Case& c : cases) {
        const Page bits = binarize_adaptive(bar_page(widths, c.module, c.paper, c.ink, 40), LocalBias::Centred);
        const std::vector<int> runs = runs_of_row(bits, 30);
        ASSERT_EQ(runs.size(), widths.size() + 2) << "module " << c.module << " ink " << c.ink;
        for (std::size_t i = 0; i < widths.size(); ++i)
            EXPECT_NEAR(runs[i + 1], widths[i] * c.module, c.tolerance) << "element " << i << " module " << c.module << " ink " << c.ink;
    }
    // The dark threshold sits too far under the mean to see the faint bars.
    const Page dark = binarize_adaptive(bar_page(widths, 3, 180, 160, 40), LocalBias::Dark);
    EXPECT_EQ(runs_of_row(dark, 30).size(), 1u);
}

TEST(TalvreadLocalThreshold, NoisyAndGradedPaperStaysWhite) {
    // Paper with sensor noise under light falling off across the page (by half
    // at the steepest), to its very edges: no mark may appear anywhere.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int slope : {0, 1}) {
        const int w = 240, h = 120;
        Page page = make_page(w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page.pixels[std::size_t(y) * page.stride + std::size_t(x)] =
                    uint8_t(std::clamp(240 - slope * x / 2 + noise(random), 0, 255));
        const Page bits = binarize_adaptive(page, LocalBias::Centred);
        int black = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                black += bits.black(x, y);
        EXPECT_EQ(black, 0) << "slope " << slope;
    }
}

TEST(TalvreadLocalThreshold, AutoRetriesInOrderOnlyWhileNothingIsRead) {
    // Faint bars under light falling off to the right: the five thresholds
    // give different pages, which tell the readings apart.
    Page grey = bar_page({2, 1, 1, 3, 2, 1, 1, 2}, 3, 230, 200, 30);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            grey.pixels[std::size_t(y) * grey.stride + std::size_t(x)] -= uint8_t(x / 2);
    const Page otsu = to_bilevel(grey, {BinarizeMethod::Otsu});
    const Page centred = binarize_adaptive(grey, LocalBias::Centred);
    const Page dark = binarize_adaptive(grey, LocalBias::Dark);
    const int t = otsu_threshold(histogram(grey));
    const Page darker = binarize_fixed(grey, t - 32);
    const Page lighter = binarize_fixed(grey, t + 32);
    ASSERT_NE(otsu.pixels, centred.pixels);
    ASSERT_NE(otsu.pixels, dark.pixels);
    ASSERT_NE(centred.pixels, dark.pixels);
    ASSERT_NE(darker.pixels, otsu.pixels);
    ASSERT_NE(lighter.pixels, otsu.pixels);
    struct Case {
        BinarizeMethod method;
        int stands_at;  // the reading that finds a code (0-based); 9: none does
        std::vector<const Page*> read;
    } cases[] = {
        {BinarizeMethod::Auto, 0, {&otsu}},
        {BinarizeMethod::Auto, 1, {&otsu, &centred}},
        {BinarizeMethod::Auto, 2, {&otsu, &centred, &dark}},
        {BinarizeMethod::Auto, 3, {&otsu, &centred, &dark, &darker}},
        {BinarizeMethod::Auto, 9, {&otsu, &centred, &dark, &darker, &lighter}},
        {BinarizeMethod::Otsu, 9, {&otsu}},
        {BinarizeMethod::Adaptive, 9, {&centred}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> seen;
        const Page last = read_bilevel(grey, {c.method}, [&](const Page& bits) {
            seen.push_back(bits.pixels);
            return int(seen.size()) - 1 == c.stands_at;
        });
        ASSERT_EQ(seen.size(), c.read.size()) << int(c.method) << " " << c.stands_at;
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], c.read[i]->pixels) << int(c.method) << " reading " << i;
        EXPECT_EQ(last.pixels, seen.back());
    }
    // A 1-bit page is read once, as it is, whatever the method.
    const Page bits = centred;
    int readings = 0;
    read_bilevel(bits, {}, [&](const Page&) { return ++readings, false; });
    EXPECT_EQ(readings, 1);
}

}  // namespace
}  // namespace talvread
