// JPEG through libjpeg, decoded straight to grey.  libjpeg reports fatal
// errors through a long jump; the jump target is set before anything that
// owns memory is created, and the decompressor is destroyed on every path.
#include "image_loader.h"

#if defined(TALVREAD_HAVE_JPEG)
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#endif

namespace talvread {

#if defined(TALVREAD_HAVE_JPEG)

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->base.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr) {}  // warnings (corrupt data recovered) stay quiet

}  // namespace

bool have_jpeg() { return true; }

std::string decode_jpeg(const uint8_t* data, std::size_t size, const PageSink& sink) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.output_message = on_message;
    // Everything the jump may skip over is plain data: the page is built only
    // after the header is read, and it is filled row by row below.
    Page page;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::string("bad JPEG file: ") + errors.message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (std::string reason = check_dimensions(info.image_width, info.image_height); !reason.empty()) {
        jpeg_destroy_decompress(&info);
        return reason;
    }
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    page = make_page(int(info.output_width), int(info.output_height), false);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = page.pixels.data() + std::size_t(info.output_scanline) * page.stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    sink(std::move(page));
    return {};
}

#else

bool have_jpeg() { return false; }

std::string decode_jpeg(const uint8_t*, std::size_t, const PageSink&) {
    return "this talvread was built without JPEG support";
}

#endif

}  // namespace talvread
