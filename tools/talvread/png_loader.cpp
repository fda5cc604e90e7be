// PNG through libpng's simplified reading interface, which does its own
// checking of the file and reports errors as text instead of long jumps.
#include "image_loader.h"

#if defined(TALVREAD_HAVE_PNG)
#include <png.h>
#endif

namespace talvread {

#if defined(TALVREAD_HAVE_PNG)

bool have_png() { return true; }

std::string decode_png(const uint8_t* data, std::size_t size, const PageSink& sink) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return std::string("bad PNG file: ") + image.message;
    if (std::string reason = check_dimensions(image.width, image.height); !reason.empty()) {
        png_image_free(&image);
        return reason;
    }
    // Grey with alpha: transparent parts are laid on white paper below, as
    // libpng would otherwise compose them onto black.
    image.format = PNG_FORMAT_GA;
    std::vector<uint8_t> buffer(std::size_t(image.width) * image.height * 2);
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
        return std::string("bad PNG file: ") + image.message;
    Page page = make_page(int(image.width), int(image.height), false);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        const unsigned grey = buffer[2 * i], alpha = buffer[2 * i + 1];
        page.pixels[i] = uint8_t((grey * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    sink(std::move(page));
    return {};
}

#else

bool have_png() { return false; }

std::string decode_png(const uint8_t*, std::size_t, const PageSink&) {
    return "this talvread was built without PNG support";
}

#endif

}  // namespace talvread
