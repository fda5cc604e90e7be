// talvbarcd._core: the recognition call for Python.  It goes through the
// library's C interface only, and reads and binarises pages with talvread's
// own loaders and binariser, so a page read from Python gives what talvread
// gives.  Arguments arrive already checked by the Python layer; what is
// checked again here is everything an index or a length depends on.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "batch.h"
#include "binarize.h"
#include "image.h"
#include "image_loader.h"
#include "options.h"
#include "recognize.h"
#include "talvbarcd.h"

namespace py = pybind11;

namespace {

// The library's settings, counters and statistics are process-wide and its
// calls must not overlap: one lock serialises every call into it.  It is
// always taken with the GIL released, so a thread waiting for it never
// blocks the interpreter.
std::mutex& library_lock() {
    static std::mutex lock;
    return lock;
}

// Everything one read() asks for, as plain values.
struct ReadOptions {
    uint32_t symbologies = talvread::kAllBits;
    int orientation = 0;
    int bar_colour = 0;
    std::vector<int> region;  // empty or left, top, right, bottom
    bool show_all = false;
    int decode_lines = 0;
    int min_lines = 0;
    int max_lines = 0;
    int max_results = 100;
    int binarize = 3;  // 0 Otsu, 1 adaptive, 2 fixed, 3 auto (talvread's default)
    int threshold = 128;
    // Parameter-string items applied for this call only; the process-wide
    // settings they touch are put back afterwards.
    std::string params;
};

talvread::RecognizeSettings settings_from(const ReadOptions& wanted) {
    talvread::RecognizeSettings settings;
    BarcodeRequest& r = settings.request;
    r.SymbologyMask = wanted.symbologies;
    r.Orientation = wanted.orientation;
    r.BarColour = wanted.bar_colour;
    if (wanted.region.size() == 4) {
        r.RoiLeft = wanted.region[0];
        r.RoiTop = wanted.region[1];
        r.RoiRight = wanted.region[2];
        r.RoiBottom = wanted.region[3];
    }
    r.ShowAll = wanted.show_all ? 1 : 0;
    r.DecodeLines = wanted.decode_lines;
    r.MinLines = wanted.min_lines;
    r.MaxLines = wanted.max_lines;
    settings.max_results = std::clamp(wanted.max_results, 1, talvread::kMaxResultsLimit);
    return settings;
}

talvread::BinarizeSettings binarize_from(const ReadOptions& wanted) {
    talvread::BinarizeSettings b;
    b.method = wanted.binarize == 1   ? talvread::BinarizeMethod::Adaptive
               : wanted.binarize == 2 ? talvread::BinarizeMethod::Fixed
               : wanted.binarize == 3 ? talvread::BinarizeMethod::Auto
                                    : talvread::BinarizeMethod::Otsu;
    b.threshold = std::clamp(wanted.threshold, 0, 256);
    return b;
}

// The process-wide settings that a parameter string can change, in a form
// that can be written back exactly (the skew limit to the tenth of a degree
// the library reports).
struct ProcessSettings {
    int32_t filter = 0;
    int32_t main_path = 1;
    int32_t dumps = 0;
    int32_t trace = 0;
    int32_t term_codes = 0;
    bool negative = false;
    std::string skew_item;  // "-max_skew=…", empty for the default limit
};

std::string parameter_text() {
    std::vector<char> text(4096, '\0');
    BarcodeRequest scratch{};
    if (TALVGetParmStr(text.data(), int32_t(text.size()), &scratch) != 0)
        return {};
    text.back() = '\0';
    return text.data();
}

ProcessSettings save_settings() {
    ProcessSettings s;
    TALV_GetParm(300, &s.filter);
    TALV_GetParm(397, &s.main_path);
    TALV_GetParm(398, &s.dumps);
    TALV_GetParm(399, &s.trace);
    TALV_GetParm(180, &s.term_codes);
    const std::string text = parameter_text();
    s.negative = text.find(" -n=1") != std::string::npos;
    if (std::size_t at = text.find(" -max_skew="); at != std::string::npos) {
        const std::size_t end = text.find(' ', at + 1);
        s.skew_item = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    return s;
}

void restore_settings(const ProcessSettings& s) {
    int32_t value = s.filter;
    TALV_SetParm(300, &value);
    value = s.main_path;
    TALV_SetParm(397, &value);
    value = s.dumps;
    TALV_SetParm(398, &value);
    value = s.trace;
    TALV_SetParm(399, &value);
    value = s.term_codes;
    TALV_SetParm(180, &value);
    // A parameter string without a skew item resets the skew limit, so the
    // saved one goes in with the negative-image switch.
    const std::string items = std::string("-n=") + (s.negative ? "1" : "0") + (s.skew_item.empty() ? "" : " ") +
                              s.skew_item;
    BarcodeRequest scratch{};
    TALVSetParmStr(items.c_str(), &scratch);
}

// Applies items to the request and the process-wide settings; the current
// skew limit holds unless the items name one.  Call with the lock held.
void apply_items(const std::string& items, BarcodeRequest& request, const ProcessSettings& current) {
    const std::string text = current.skew_item.empty() ? items : current.skew_item + " " + items;
    if (text.size() > talvread::kMaxParamsLength)
        throw std::length_error("the parameter string is longer than 1999 characters");
    TALVSetParmStr(text.c_str(), &request);
}

// Runs body with the lock held and the call's parameter items in force,
// restoring the process-wide settings afterwards.
template <typename Body>
void with_call_settings(const ReadOptions& wanted, talvread::RecognizeSettings& settings, Body&& body) {
    std::lock_guard<std::mutex> hold(library_lock());
    if (wanted.params.empty()) {
        body();
        return;
    }
    const ProcessSettings saved = save_settings();
    apply_items(wanted.params, settings.request, saved);
    try {
        body();
    } catch (...) {
        restore_settings(saved);
        throw;
    }
    restore_settings(saved);
}

struct PageRead {
    int page = 1;
    int width = 0;
    int height = 0;
    int32_t code = 0;
    std::vector<talvread::Found> results;
};

// One 1-bit page in the library's convention, read in place: one call per
// reader, results merged in reader order as talvread merges them.
PageRead recognize_bits(const void* pixels, int width, int height, std::size_t stride, const ReadOptions& wanted,
                        int page_number) {
    PageRead page;
    page.page = page_number;
    page.width = width;
    page.height = height;
    talvread::RecognizeSettings settings = settings_from(wanted);
    const int capacity = settings.max_results;
    auto records = std::vector<BarcodeResult>(std::size_t(capacity));
    with_call_settings(wanted, settings, [&] {
        for (uint32_t mask : talvread::reader_masks(settings.request.SymbologyMask)) {
            BarcodeRequest request = settings.request;
            request.Bitmap = nullptr;
            request.ImageWidth = width;
            request.ImageHeight = height;
            request.ImageBytesPerLine = int32_t(stride);
            request.ImagePixels = pixels;  // never written by the library
            request.ImageBitsPerPixel = 1;
            request.SymbologyMask = mask;
            request.ResultCount = 0;
            request.ResultCapacity = capacity;
            std::memset(records.data(), 0, sizeof(BarcodeResult) * records.size());
            const int32_t full_layout = 3;  // the first word selects the full record layout
            std::memcpy(records.data(), &full_layout, sizeof full_layout);
            const int32_t code = TALV_ProcessBarcode(&request, records.data());
            if (code != 0 && page.code == 0)
                page.code = code;
            const int32_t count = code == 0 ? std::clamp(request.ResultCount, 0, capacity) : 0;
            for (int32_t i = 0; i < count && page.results.size() < std::size_t(capacity); ++i)
                page.results.push_back(talvread::found_from_record(records[std::size_t(i)], 0));
        }
    });
    return page;
}

// A loaded grey, colour or 1-bit page, made 1-bit as talvread makes it (with
// auto, read a second time with the local threshold when Otsu's page gives
// nothing).
PageRead recognize_loaded(talvread::Page&& page, const ReadOptions& wanted, int page_number) {
    PageRead read;
    talvread::read_bilevel(std::move(page), binarize_from(wanted), [&](const talvread::Page& bits) {
        read = recognize_bits(bits.pixels.data(), bits.width, bits.height, bits.stride, wanted, page_number);
        return !read.results.empty() || read.code != 0;
    });
    return read;
}

py::tuple result_tuple(const talvread::Found& f, int page) {
    py::tuple corners(4);
    for (std::size_t c = 0; c < 4; ++c)
        corners[c] = py::make_tuple(f.corners[2 * c], f.corners[2 * c + 1]);
    return py::make_tuple(f.symbology, py::bytes(f.name), py::bytes(f.text), f.check_ok, f.confidence, f.angle,
                          f.white_bars, corners, page);
}

py::tuple page_tuple(const PageRead& p) {
    py::list results;
    for (const talvread::Found& f : p.results)
        results.append(result_tuple(f, p.page));
    return py::make_tuple(p.page, p.width, p.height, p.code, results);
}

// A contiguous byte buffer that holds at least `needed` bytes.
py::buffer_info byte_buffer(const py::buffer& data, std::size_t needed) {
    py::buffer_info info = data.request();
    if (info.itemsize != 1)
        throw py::type_error("the pixel buffer must hold single bytes");
    std::size_t size = 1;
    for (py::ssize_t extent : info.shape)
        size *= std::size_t(extent);
    // Only a C-contiguous buffer has its bytes where the request says.
    py::ssize_t expected = 1;
    for (std::size_t d = info.ndim; d-- > 0;) {
        if (info.shape[d] > 1 && info.strides[d] != expected)
            throw py::value_error("the pixel buffer must be C-contiguous");
        expected *= info.shape[d];
    }
    if (size < needed)
        throw py::value_error("the pixel buffer holds " + std::to_string(size) + " bytes, " +
                              std::to_string(needed) + " are needed");
    return info;
}

void check_size(int width, int height) {
    if (width < 0 || height < 0)
        throw py::value_error("negative image size");
    if (std::string reason = talvread::check_dimensions(uint64_t(width), uint64_t(height)); !reason.empty())
        throw py::value_error(reason);
}

// One 1-bit page held by the caller, in the library's convention; the
// library reads it in place.
py::tuple read_packed(const py::buffer& data, int width, int height, std::size_t stride, const ReadOptions& wanted) {
    check_size(width, height);
    if (stride < (std::size_t(width) + 7) / 8 || stride > std::size_t(INT32_MAX) / std::size_t(height))
        throw py::value_error("row stride " + std::to_string(stride) + " does not fit a width of " +
                              std::to_string(width));
    py::buffer_info info = byte_buffer(data, stride * std::size_t(height));
    PageRead page;
    {
        py::gil_scoped_release release;
        page = recognize_bits(info.ptr, width, height, stride, wanted, 1);
    }
    return page_tuple(page);
}

// One page of 8-bit grey (0 black), binarised as talvread does.
py::tuple read_grey(const py::buffer& data, int width, int height, const ReadOptions& wanted) {
    check_size(width, height);
    py::buffer_info info = byte_buffer(data, std::size_t(width) * std::size_t(height));
    PageRead page;
    {
        py::gil_scoped_release release;
        talvread::Page grey;
        grey.width = width;
        grey.height = height;
        grey.bilevel = false;
        grey.stride = std::size_t(width);
        const auto* first = static_cast<const uint8_t*>(info.ptr);
        grey.pixels.assign(first, first + grey.stride * std::size_t(height));
        page = recognize_loaded(std::move(grey), wanted, 1);
    }
    return page_tuple(page);
}

// Every page of an image file.  Returns the pages read and the reason
// reading stopped (empty when the whole file was read).
py::tuple read_path(const std::string& path, const ReadOptions& wanted) {
    std::vector<PageRead> pages;
    std::string reason;
    {
        py::gil_scoped_release release;
        std::vector<uint8_t> bytes;
        reason = talvread::read_input(path, bytes);
        if (reason.empty())
            reason = talvread::decode_image(bytes, [&](talvread::Page&& page) {
                pages.push_back(recognize_loaded(std::move(page), wanted, int(pages.size()) + 1));
            });
    }
    py::list out;
    for (const PageRead& p : pages)
        out.append(page_tuple(p));
    return py::make_tuple(out, reason);
}

// talvread's JSON Lines for one file, exactly as `talvread --json` writes
// them (errors included in their line).
std::string file_json(const std::string& path, const ReadOptions& wanted) {
    py::gil_scoped_release release;
    talvread::Options options;
    options.json = true;
    options.binarize = binarize_from(wanted);
    talvread::RecognizeSettings settings = settings_from(wanted);
    talvread::FileReport report;
    with_call_settings(wanted, settings, [&] { report = talvread::process_file({path, {}}, options, settings); });
    return report.out;
}

py::dict get_settings() {
    ProcessSettings s;
    {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> hold(library_lock());
        s = save_settings();
    }
    py::dict d;
    d["image_filter"] = uint32_t(s.filter);
    d["negative"] = s.negative;
    d["max_skew"] = s.skew_item.empty() ? py::object(py::none()) : py::object(py::str(s.skew_item.substr(10)));
    d["legacy_path"] = s.main_path == 0;
    d["trace"] = s.trace;
    return d;
}

void set_items(const std::string& items) {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(library_lock());
    BarcodeRequest scratch{};
    apply_items(items, scratch, save_settings());
}

std::string statistics_text() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(library_lock());
    std::vector<char> text(4096, '\0');
    TALV_GetParm(8, text.data());
    text.back() = '\0';
    return text.data();
}

void reset_statistics(int32_t throughput_limit) {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(library_lock());
    TALV_SetParm(295, &throughput_limit);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled part of talvbarcd; use the functions of the talvbarcd package.";
    py::class_<ReadOptions>(m, "ReadOptions")
        .def(py::init<>())
        .def_readwrite("symbologies", &ReadOptions::symbologies)
        .def_readwrite("orientation", &ReadOptions::orientation)
        .def_readwrite("bar_colour", &ReadOptions::bar_colour)
        .def_readwrite("region", &ReadOptions::region)
        .def_readwrite("show_all", &ReadOptions::show_all)
        .def_readwrite("decode_lines", &ReadOptions::decode_lines)
        .def_readwrite("min_lines", &ReadOptions::min_lines)
        .def_readwrite("max_lines", &ReadOptions::max_lines)
        .def_readwrite("max_results", &ReadOptions::max_results)
        .def_readwrite("binarize", &ReadOptions::binarize)
        .def_readwrite("threshold", &ReadOptions::threshold)
        .def_readwrite("params", &ReadOptions::params);
    m.def("read_packed", &read_packed);
    m.def("read_grey", &read_grey);
    m.def("read_path", &read_path);
    m.def("file_json", &file_json);
    m.def("get_settings", &get_settings);
    m.def("set_items", &set_items);
    m.def("statistics", &statistics_text);
    m.def("reset_statistics", &reset_statistics);
    m.def("expand_inputs", [](const std::vector<std::string>& arguments, bool recursive) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const talvread::Input& input : talvread::expand_inputs(arguments, recursive))
            out.emplace_back(input.path, input.error);
        return out;
    });
    m.def("supported_formats", &talvread::supported_formats);
    m.attr("MAX_DIMENSION") = talvread::kMaxDimension;
    m.attr("MAX_PIXELS") = talvread::kMaxPixels;
    m.attr("MAX_RESULTS") = talvread::kMaxResultsLimit;
    m.attr("MAX_PARAMS_LENGTH") = talvread::kMaxParamsLength;
}
