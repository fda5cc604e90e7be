// WebP through libwebp, decoded to RGBA and turned grey with the same
// luminance weights as the PNM and TIFF readers.  Transparent parts are taken
// as lying on white paper.
#include "image_loader.h"

#if defined(TALVREAD_HAVE_WEBP)
#include <webp/decode.h>

#include <memory>
#endif

namespace talvread {

#if defined(TALVREAD_HAVE_WEBP)

namespace {

struct WebPRelease {
    void operator()(uint8_t* block) const { WebPFree(block); }
};

}  // namespace

bool have_webp() { return true; }

std::string decode_webp(const uint8_t* data, std::size_t size, const PageSink& sink) {
    int width = 0, height = 0;
    if (!WebPGetInfo(data, size, &width, &height))
        return "bad WebP file";
    if (std::string reason = check_dimensions(uint64_t(width), uint64_t(height)); !reason.empty())
        return reason;
    std::unique_ptr<uint8_t, WebPRelease> rgba(WebPDecodeRGBA(data, size, &width, &height));
    if (!rgba)
        return "bad WebP file";
    Page page = make_page(width, height, false);
    const uint8_t* in = rgba.get();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = page.pixels.data() + std::size_t(y) * page.stride;
        for (int x = 0; x < width; ++x, in += 4) {
            const unsigned alpha = in[3];
            const unsigned luma = (299u * in[0] + 587u * in[1] + 114u * in[2] + 500u) / 1000u;
            // Composed onto white: luma * a + 255 * (1 - a).
            row[x] = uint8_t((luma * alpha + 255u * (255u - alpha) + 127u) / 255u);
        }
    }
    sink(std::move(page));
    return {};
}

#else

bool have_webp() { return false; }

std::string decode_webp(const uint8_t*, std::size_t, const PageSink&) {
    return "this talvread was built without WebP support";
}

#endif

}  // namespace talvread
