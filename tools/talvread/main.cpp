// talvread: reads the barcodes of image files with the talvbarcd library,
// through its public interface only, as any host would.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch.h"
#include "image_loader.h"
#include "options.h"
#include "output.h"
#include "recognize.h"
#include "talvbarcd.h"

namespace {

// Maps the parsed options onto the one settings object that serves the whole batch. Values are
// copied without further checks, because parse_options has already held them to their ranges.
talvread::RecognizeSettings settings_from(const talvread::Options& options) {
    talvread::RecognizeSettings settings;
    BarcodeRequest& r = settings.request;
    r.SymbologyMask = options.symbologies;
    r.Orientation = options.orientation;
    r.BarColour = options.bar_colour;
    // Without --region the Roi fields keep the values RecognizeSettings starts them with; the
    // zeros in region_bounds are placeholders, not a rectangle.
    if (options.region) {
        r.RoiLeft = options.region_bounds[0];
        r.RoiTop = options.region_bounds[1];
        r.RoiRight = options.region_bounds[2];
        r.RoiBottom = options.region_bounds[3];
    }
    r.ShowAll = options.show_all ? 1 : 0;
    r.DecodeLines = options.decode_lines;
    settings.max_results = options.max_results;
    // The raw parameter string comes last so that it can override the
    // friendly options; its global settings hold for every later call.
    if (!options.params.empty())
        TALVSetParmStr(options.params.c_str(), &r);
    return settings;
}

}  // namespace

// The order is options, annotate directory, input list, batch, summary. The status is 2 for a bad
// option, an empty input list or a failed input, else 0 when a code was found and 1 when none was.
int main(int argc, char** argv) {
    // Taken first, so the time in the summary also covers option parsing and directory listing.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const talvread::ParseOutcome parsed = talvread::parse_options(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "talvread: %s\nTry 'talvread --help' for more information.\n", parsed.error.c_str());
        return 2;
    }
    const talvread::Options& options = parsed.options;
    if (options.help) {
        std::fputs(talvread::help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("talvread %s (reads %s)\n", TALVREAD_VERSION, talvread::supported_formats().c_str());
        return 0;
    }
    // An unusable directory ends the run here, before the batch does any work. One that already
    // exists is accepted, since create_directories reports no error for it.
    if (!options.annotate_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.annotate_dir, ec);
        if (ec || !std::filesystem::is_directory(options.annotate_dir, ec)) {
            std::fprintf(stderr, "talvread: --annotate: cannot make the directory %s%s%s\n",
                         options.annotate_dir.c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
            return 2;
        }
    }
    const talvread::RecognizeSettings settings = settings_from(options);
    const std::vector<talvread::Input> inputs = talvread::expand_inputs(options.inputs, options.recursive);
    if (inputs.empty()) {
        std::fputs("talvread: no image files found\n", stderr);
        return 2;
    }
    const talvread::BatchTotals totals = talvread::run_batch(inputs, options, settings);
    if (!options.quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "talvread: %s\n",
                     talvread::summary_text(totals.files, totals.pages, totals.codes, seconds).c_str());
    }
    // Failure outranks success: a run with 5 codes and 1 failure still returns 2.
    if (totals.failed > 0)
        return 2;
    return totals.codes > 0 ? 0 : 1;
}
