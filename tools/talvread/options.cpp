/*
 * Turns the command line into an Options value, or into one message saying why it cannot be used.
 * parse_options walks the arguments once, checks values as it meets them and stops at the first
 * error; rules that involve several options wait until the walk is over. The symbology table and
 * the parameter key list each serve both the checking of values and the help text, so a new entry
 * is accepted and listed together. check_params only inspects the library's parameter string and
 * does not alter it.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "image_loader.h"

namespace talvread {

// Names must be written in lower case, because parse_symbologies lowers the user's text and then
// compares exactly. The table's order is the order in which --help lists them. The entries
// "linear" and "all" stand for groups of bits, so "linear,ean13" gives the same mask as "linear"
// alone.
const std::vector<SymbologyName>& symbology_names() {
    static const std::vector<SymbologyName> names = {
        {"ean13", 0x1000},       {"upca", 0x4000},        {"ean8", 0x2000},
        {"upce", 0x8000},        {"addon2", 0x20000},     {"addon5", 0x10000},
        {"code128", 0x800},      {"ean128", 0x40000},     {"code93", 0x400},
        {"code39", 0x100},       {"code32", 0x80},        {"codabar", 0x200},
        {"i25", 0x2},            {"industry25", 0x1},     {"iata25", 0x4},
        {"matrix25", 0x40},      {"datalogic25", 0x8},    {"inverted25", 0x10},
        {"bcdmatrix", 0x20},     {"patchcode", kPatchcodeBit}, {"pdf417", kPdf417Bit},
        {"datamatrix", kDataMatrixBit}, {"postnet", kPostNetBit}, {"linear", kLinearBits},
        {"qrcode", kQrCodeBit},
        {"all", kAllBits},
    };
    return names;
}

// Splits at commas and ORs the bits of each name: "ean13,QRCode" gives 0x1000 | 0x800000 =
// 0x801000. Empty names are looked up like others and fail, so an empty list, "ean13," and
// "ean13,,upca" are all refused. Spaces are not trimmed. On failure, unknown receives the name in
// lower case.
std::optional<uint32_t> parse_symbologies(const std::string& list, std::string& unknown) {
    uint32_t mask = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        auto found = std::find_if(symbology_names().begin(), symbology_names().end(),
                                  [&](const SymbologyName& s) { return name == s.name; });
        if (found == symbology_names().end()) {
            unknown = name;
            return std::nullopt;
        }
        mask |= found->bits;
        if (comma == std::string::npos)
            return mask;
        // With a trailing comma, start equals the list's length; substr allows that and yields the
        // empty name, which is then refused.
        start = comma + 1;
    }
}

namespace {

// Accepts a decimal number only if it fills the whole text and lies from low to high, both
// included. from_chars skips no blanks and takes no plus sign, so " 5", "+5" and "5px" all fail,
// as does a number too large for int. On failure, value keeps what it held.
bool parse_int(const std::string& text, int low, int high, int& value) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || text.empty() || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Reads exactly four numbers: "10,20,300,400" gives left 10, top 20, right 300, bottom 400. The
// bounds are written as they are read, so after a failure the array may be partly changed and must
// not be used.
bool parse_region(const std::string& text, int bounds[4]) {
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not, which
        // refuses both "1,2,3" and "1,2,3,4,5".
        if ((i < 3) != (comma != std::string::npos))
            return false;
        if (!parse_int(text.substr(start, comma - start), 0, 65535, bounds[i]))
            return false;
        // After the fourth number comma is npos and this sum wraps to 0, but the loop ends before
        // start is used again.
        start = comma + 1;
    }
    // Strict comparison refuses rectangles of no width or height, such as "10,20,10,400".
    return bounds[0] < bounds[2] && bounds[1] < bounds[3];
}

// Tells options that need a value from unknown ones before a value is taken, so a mistyped option
// is reported as unknown and not as lacking a value. An option added to the chain in parse_options
// that takes a value must be listed here too, or it is refused as unknown.
bool is_value_option(const std::string& name) {
    for (const char* known : {"--symbology", "--symbologies", "--orientation", "--bar-colour", "--bar-color",
                              "--region", "--decode-lines", "--max-results", "--params", "-j", "--jobs", "--annotate",
                              "--binarize", "--binarise", "--threshold"})
        if (name == known)
            return true;
    return false;
}

std::string range(int low, int high) { return std::to_string(low) + " to " + std::to_string(high); }

}  // namespace

// Keys are compared exactly, case included: "orientation" is not accepted for "Orientation".
const std::vector<std::string>& parameter_keys() {
    static const std::vector<std::string> keys = {"SearchBarcode", "Orientation", "ColorOfBar", "ShowBarcodes",
                                                  "max_skew",      "n",           "DumpTiff",   "200dpi",
                                                  "ImageFilter",   "TermCodesOpt", "EnPrF"};
    return keys;
}

namespace {

std::string parameter_key_list() {
    std::string keys;
    for (const std::string& k : parameter_keys())
        keys += (keys.empty() ? "" : ", ") + k;
    return keys;
}

// The words of text in lines of at most 80 characters, each indented.
std::string wrapped(const std::string& text, std::size_t indent) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. With an indent of 25 and 50 characters in the line,
        // a word of 4 fits exactly (25 + 50 + 1 + 4 = 80) and one of 5 starts a new line. A word
        // too long for any line gets a line to itself and is not split.
        if (!line.empty() && indent + line.size() + 1 + word.size() > 80) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty())
        out += std::string(indent, ' ') + line + "\n";
    return out;
}

}  // namespace

// Returns at the first item that is wrong. An empty text holds no item and passes. In "-EnPrF=1
// -n=2" the first round takes the key between positions 0 and 6, moves past the value to the space
// at 8, and the next round finds the second item at 9.
std::string check_params(const std::string& text) {
    // Items are read as the library reads them: each begins at a '-', its
    // key runs to the '=', its value to the next space or, quoted, to the
    // closing quote.  The library passes over what it does not know, so a
    // mistyped key would go unnoticed without this check.
    std::size_t at = 0;
    for (;;) {
        at = text.find('-', at);
        if (at == std::string::npos)
            return {};
        const std::size_t eq = text.find('=', at + 1);
        std::string key = text.substr(at + 1, eq == std::string::npos ? std::string::npos : eq - at - 1);
        // "-EnPrF -n=1": the library would read the key "EnPrF -n"; the
        // word before the space is what the user meant.
        const bool spaced = key.find(' ') != std::string::npos;
        key = key.substr(0, key.find(' '));
        // The key is checked before the value, so a mistyped key without a value is reported as
        // unknown.
        if (std::find(parameter_keys().begin(), parameter_keys().end(), key) == parameter_keys().end()) {
            return "--params: unknown key \"" + key + "\" (keys: " + parameter_key_list() + ")";
        }
        // A space inside the key means that the '=' found belongs to a later item. The other cases
        // are no '=' at all, an '=' that ends the text, and one followed directly by a space. Past
        // this test, text[eq + 1] exists and can be read below.
        if (spaced || eq == std::string::npos || eq + 1 >= text.size() || text[eq + 1] == ' ')
            return "--params: -" + key + " has no value (write -" + key + "=VALUE)";
        // The search for the next '-' resumes only behind the value, so the hyphen in "-n=-5" does
        // not begin an item.
        at = eq + 1;
        if (text[at] == '"') {
            // A quoted value ends at the next quote that is not escaped.
            for (++at; at < text.size() && text[at] != '"'; ++at)
                if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '"')
                    ++at;
        } else {
            at = text.find(' ', at);
            if (at == std::string::npos)
                return {};
        }
    }
}

namespace {

}  // namespace

// A later option replaces an earlier one of the same kind: "--symbology ean13 --symbology qrcode"
// looks for QR Code alone. After a failure, options holds whatever was read up to then, so callers
// must test error first.
ParseOutcome parse_options(const std::vector<std::string>& args) {
    ParseOutcome out;
    Options& o = out.options;
    auto fail = [&](const std::string& message) {
        out.error = message;
        return out;
    };
    bool binarize_given = false, threshold_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--") {
            // Everything after "--" is an input, even when it begins with a hyphen, which lets a
            // file called "-scan.png" be named.
            o.inputs.insert(o.inputs.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            o.inputs.push_back(arg);  // "-" (standard input) lands here too
            continue;
        }
        // Long options take "--name=value" or "--name value"; -j takes
        // "-j4" or "-j 4".
        std::string name = arg, value;
        bool has_value = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first '=' splits, so "--params=-n=5" gives the name "--params" and the
            // value "-n=5".
            if (std::size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                has_value = true;
            }
        } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
            name = "-j";
            value = arg.substr(2);
            has_value = true;
        }
        // Uses the value joined to the option, else the next argument, and advances i so that the
        // loop does not read that argument again. The next argument is taken even if it begins
        // with '-', as a --params string does.
        auto take_value = [&]() -> bool {
            if (has_value)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        // Refuses a joined value, so "--json=no" is an error and does not switch JSON on. Short
        // flags cannot be run together: "-qr" matches no name and ends as an unknown option.
        auto flag = [&](bool& target) -> bool {
            if (has_value)
                return false;
            target = true;
            return true;
        };
        if (name == "-h" || name == "--help") {
            if (!flag(o.help))
                return fail(name + " takes no value");
        } else if (name == "--version") {
            if (!flag(o.version))
                return fail(name + " takes no value");
        } else if (name == "--json") {
            if (!flag(o.json))
                return fail(name + " takes no value");
        } else if (name == "-q" || name == "--quiet") {
            if (!flag(o.quiet))
                return fail(name + " takes no value");
        } else if (name == "-r" || name == "--recursive") {
            if (!flag(o.recursive))
                return fail(name + " takes no value");
        } else if (name == "--show-all") {
            if (!flag(o.show_all))
                return fail(name + " takes no value");
        } else if (!is_value_option(name)) {
            return fail("unknown option " + name);
        } else if (!take_value()) {
            return fail(name + " needs a value");
        } else if (name == "--symbology" || name == "--symbologies") {
            std::string unknown;
            auto mask = parse_symbologies(value, unknown);
            if (!mask)
                return fail("unknown symbology \"" + unknown + "\" (see --help)");
            // Replaces the default of all symbologies; it does not add to it.
            o.symbologies = *mask;
        } else if (name == "--orientation") {
            // These words are matched exactly, in lower case, unlike symbology names. The numbers
            // are those the request's Orientation field is given in main.
            if (value == "both")
                o.orientation = 0;
            else if (value == "vertical")
                o.orientation = 1;
            else if (value == "horizontal")
                o.orientation = 2;
            else
                return fail("--orientation takes both, vertical or horizontal");
        } else if (name == "--bar-colour" || name == "--bar-color") {
            if (value == "both" || value == "unknown")
                o.bar_colour = 0;
            else if (value == "white")
                o.bar_colour = 1;
            else if (value == "black")
                o.bar_colour = 2;
            else
                return fail("--bar-colour takes both, white or black");
        } else if (name == "--region") {
            if (!parse_region(value, o.region_bounds))
                return fail("--region takes x1,y1,x2,y2 with 0 <= x1 < x2 <= 65535 and 0 <= y1 < y2 <= 65535");
            // Set only after all four bounds have passed, because this flag is what makes main
            // copy them into the request.
            o.region = true;
        } else if (name == "--decode-lines") {
            if (!parse_int(value, 1, 65535, o.decode_lines))
                return fail("--decode-lines takes a number from " + range(1, 65535));
        } else if (name == "--max-results") {
            if (!parse_int(value, 1, kMaxResultsLimit, o.max_results))
                return fail("--max-results takes a number from " + range(1, kMaxResultsLimit));
        } else if (name == "--params") {
            // The length is counted in bytes; exactly kMaxParamsLength still passes.
            if (value.size() > kMaxParamsLength)
                return fail("--params is longer than " + std::to_string(kMaxParamsLength) + " characters");
            if (std::string problem = check_params(value); !problem.empty())
                return fail(problem);
            o.params = value;
        } else if (name == "--annotate") {
            if (value.empty())
                return fail("--annotate needs a directory");
            // Asked here so that a build without PNG refuses the option at once, before any page
            // is read.
            if (!have_png())
                return fail("--annotate writes PNG files, but this talvread was built without PNG support");
            // The directory is only noted here; main creates it.
            o.annotate_dir = value;
        } else if (name == "-j" || name == "--jobs") {
            if (!parse_int(value, 1, kMaxJobs, o.jobs))
                return fail("-j takes a number of worker processes from " + range(1, kMaxJobs));
        } else if (name == "--binarize" || name == "--binarise") {
            if (value == "auto")
                o.binarize.method = BinarizeMethod::Auto;
            else if (value == "otsu")
                o.binarize.method = BinarizeMethod::Otsu;
            else if (value == "adaptive")
                o.binarize.method = BinarizeMethod::Adaptive;
            else if (value == "fixed")
                o.binarize.method = BinarizeMethod::Fixed;
            else
                return fail("--binarize takes auto, otsu, adaptive or fixed");
            binarize_given = true;
        } else if (name == "--threshold") {
            // Values below the threshold are black, so 0 makes nothing black, and 256 is needed to
            // make even grey 255 black.
            if (!parse_int(value, 0, 256, o.binarize.threshold))
                return fail("--threshold takes a grey value from " + range(0, 256));
            threshold_given = true;
        }
    }
    // Checked after the loop so that the order of the two options does not matter. binarize_given
    // tells an explicit "--binarize auto", which conflicts with a threshold, from the default
    // Auto, which does not.
    if (threshold_given) {
        if (binarize_given && o.binarize.method != BinarizeMethod::Fixed)
            return fail("--threshold sets a fixed threshold; it cannot be combined with --binarize " +
                        std::string(o.binarize.method == BinarizeMethod::Adaptive ? "adaptive"
                                    : o.binarize.method == BinarizeMethod::Otsu ? "otsu" : "auto"));
        // A threshold by itself is enough to choose the fixed method.
        o.binarize.method = BinarizeMethod::Fixed;
    }
    // --help and --version need no input, but a wrong option anywhere before "--" still fails,
    // since the loop has already returned by then.
    if (!o.help && !o.version && o.inputs.empty())
        return fail("no input files (use - for standard input)");
    // The first reading uses standard input up. The count also covers a "-" given after "--".
    if (std::count(o.inputs.begin(), o.inputs.end(), std::string("-")) > 1)
        return fail("standard input (-) can be read only once");
    return out;
}

// Limits, names, keys and formats are taken from the same constants and functions that the program
// uses, so the text follows when they change.
std::string help_text() {
    std::string names;
    for (const SymbologyName& s : symbology_names())
        names += std::string(names.empty() ? "" : ", ") + s.name;
    std::string text =
        "Usage: talvread [options] file|directory|- ...\n"
        "Reads the barcodes of image files and prints one line per code found.\n"
        "\n"
        "Input (this build reads " + supported_formats() + "):\n"
        "  -                      read the image (every page of it) from standard input\n"
        "  -r, --recursive        descend into subdirectories of directory arguments\n"
        "  --binarize METHOD      grey and colour pages: auto (default: otsu, then adaptive,\n"
        "                         then a darker local threshold, then Otsu's -32 and\n"
        "                         +32, while nothing is found),\n"
        "                         otsu, adaptive or fixed\n"
        "  --threshold N          fixed threshold: grey values below N are black (0-256)\n"
        "\n"
        "Recognition:\n"
        "  --symbology LIST       comma list of: " + names + "\n"
        "                         (default all; linear codes, PDF-417, DataMatrix,\n"
        "                         PostNet and QR Code are read by separate calls whose\n"
        "                         results are merged)\n"
        "  --orientation O        both (default), vertical or horizontal\n"
        "  --bar-colour C         both (default), white (white bars on black) or black\n"
        "  --region x1,y1,x2,y2   look only inside this rectangle\n"
        "  --show-all             also report linear candidates that could not be decoded\n"
        "  --decode-lines N       decoding lines per linear code (library default 30)\n"
        "  --max-results N        at most N results per page (default 100)\n"
        "  --params \"-Key=value ...\"  parameter string for the library, applied after\n"
        "                         the options above\n"
        + wrapped("(keys: " + parameter_key_list() + "; an unknown key is an error; -EnPrF=1 shows the "
                  "library's trace on standard error)", 25) +
        "\n"
        "Output:\n"
        "  (default)              one line per code: file, page, symbology, text (tab-separated)\n"
        "  --json                 JSON Lines: one object per page with its results\n"
        "  --annotate DIR         also write each page to DIR as PNG with every symbol found\n"
        "                         outlined and labelled (red; --show-all candidates blue)\n"
        "  -q, --quiet            print nothing; only the exit status tells\n"
        "  -j N, --jobs N         read with N worker processes; output stays in input order\n"
        "  -h, --help             print this text\n"
        "  --version              print the version and the formats this build reads\n"
        "\n"
        "A progress line (files, codes, pages per second, time left) is shown on standard\n"
        "error when it is a terminal and more than " + std::to_string(kProgressMinFiles) + " files are read.\n"
        "\n"
        + wrapped("Limits: pages up to " + std::to_string(kMaxDimension) + " pixels a side and " +
                      std::to_string(kMaxPixels) + " pixels, files up to " + std::to_string(kMaxInputBytes >> 20) +
                      " MB and " + std::to_string(kMaxPages) + " pages, --params up to " +
                      std::to_string(kMaxParamsLength) + " characters.", 0) +
        "\n"
        "Exit status: 0 when a code was found, 1 when none was, 2 when a file could not be\n"
        "read (also an image over the limits) or an option was wrong.\n";
    // Only PNG and TIFF are named here; the list of formats near the top of the text covers the
    // others.
    if (!have_png() || !have_tiff())
        text += "\nThis build was made without " +
                std::string(!have_png() && !have_tiff() ? "PNG and TIFF" : !have_png() ? "PNG" : "TIFF") +
                " support (libpng or libtiff was not found).\n";
    return text;
}

}  // namespace talvread
