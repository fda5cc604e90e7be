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
    // Transparent parts lie on white paper; without a background libpng
    // would compose them onto black.
    image.format = PNG_FORMAT_GRAY;
    const png_color white = {255, 255, 255};
    Page page = make_page(int(image.width), int(image.height), false);
    if (!png_image_finish_read(&image, &white, page.pixels.data(), png_int_32(page.stride), nullptr))
        return std::string("bad PNG file: ") + image.message;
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
