// talvread's command line, reader split, result copy and output forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_loader.h"
#include "json_validator.h"
#include "options.h"
#include "output.h"
#include "recognize.h"

namespace talvread {
namespace {

// Checks the program's text side without reading any image. The tests follow the order of a run:
// arguments become Options or an error, the symbology mask is split into one mask per reader call,
// a raw BarcodeResult is copied into a Found, and a PageOutcome is printed as JSON or
// tab-separated text. JSON is compared with expected text and also passed through a validator,
// whose own strictness is tested last. The tests share no state; two output tests start from the
// same sample page.
ParseOutcome parse(std::vector<std::string> args) { return parse_options(args); }

TEST(TalvreadOptions, DefaultsReadAllSymbologiesWithAutoThreshold) {
    const ParseOutcome p = parse({"a.pbm"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_EQ(o.inputs, std::vector<std::string>{"a.pbm"});
    EXPECT_EQ(o.symbologies, kAllBits);
    // 0 is also what "both" gives, for the orientation as well as for the bar colour.
    EXPECT_EQ(o.orientation, 0);
    EXPECT_EQ(o.bar_colour, 0);
    EXPECT_FALSE(o.region);
    EXPECT_FALSE(o.show_all);
    EXPECT_EQ(o.decode_lines, 0);
    EXPECT_EQ(o.max_results, 100);
    EXPECT_EQ(o.jobs, 1);
    EXPECT_EQ(o.binarize.method, BinarizeMethod::Auto);
    EXPECT_FALSE(o.json || o.quiet || o.recursive);
}

TEST(TalvreadOptions, EveryOptionInBothSpellings) {
    // A value may follow "=", stand as the next argument, or, as in -j4, follow the letter
    // directly. The value of --params starts with a dash itself and must still be taken as a
    // value, not as an option.
    const ParseOutcome p =
        parse({"--symbology=ean13,code128", "--orientation", "vertical", "--bar-colour=white", "--region",
               "1,2,300,400", "--show-all", "--decode-lines=12", "--max-results", "7", "--params",
               "-ColorOfBar=black -n=1", "--json", "-q", "-r", "-j4", "--binarize=adaptive", "x.tif", "-",
               "--", "--json"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    // ean13 is 0x1000 and code128 is 0x800, so the list gives 0x1800.
    EXPECT_EQ(o.symbologies, 0x1000u | 0x800u);
    EXPECT_EQ(o.orientation, 1);
    EXPECT_EQ(o.bar_colour, 1);
    ASSERT_TRUE(o.region);
    EXPECT_EQ(o.region_bounds[0], 1);
    EXPECT_EQ(o.region_bounds[1], 2);
    EXPECT_EQ(o.region_bounds[2], 300);
    EXPECT_EQ(o.region_bounds[3], 400);
    EXPECT_TRUE(o.show_all);
    EXPECT_EQ(o.decode_lines, 12);
    EXPECT_EQ(o.max_results, 7);
    EXPECT_EQ(o.params, "-ColorOfBar=black -n=1");
    EXPECT_TRUE(o.json && o.quiet && o.recursive);
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.binarize.method, BinarizeMethod::Adaptive);
    // After "--" every argument is a file, also one that looks like an option.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"x.tif", "-", "--json"}));
}

TEST(TalvreadOptions, WordValues) {
    struct Case {
        std::vector<std::string> args;
        int orientation, bar_colour;
    } cases[] = {
        {{"--orientation=both"}, 0, 0},       {{"--orientation=horizontal"}, 2, 0},
        {{"--bar-colour=black"}, 0, 2},       {{"--bar-color=white"}, 0, 1},
        {{"--bar-colour=unknown"}, 0, 0},     {{"--bar-colour", "both"}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // A command line without input is refused, so each case needs a file name before its own
        // option can be judged.
        args.push_back("f");
        const ParseOutcome p = parse(args);
        ASSERT_EQ(p.error, "") << c.args[0];
        EXPECT_EQ(p.options.orientation, c.orientation) << c.args[0];
        EXPECT_EQ(p.options.bar_colour, c.bar_colour) << c.args[0];
    }
}

TEST(TalvreadOptions, ThresholdChoosesFixedBinarisation) {
    ParseOutcome p = parse({"--threshold=90", "f"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.binarize.method, BinarizeMethod::Fixed);
    EXPECT_EQ(p.options.binarize.threshold, 90);
    // Naming fixed beside a threshold agrees with it and passes, whereas otsu beside one is
    // refused in the next test.
    p = parse({"--binarize", "fixed", "--threshold", "200", "f"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.binarize.threshold, 200);
}

TEST(TalvreadOptions, BadCommandLinesAreRefusedWithTheirReason) {
    // One character beyond kMaxParamsLength is the shortest string that has to be refused.
    const std::string long_params(kMaxParamsLength + 1, 'x');
    // Some rules behind the cases: a trailing comma leaves an empty symbology name, which is an
    // error; in the region 5,2,3,4 the first bound lies beyond the third; keys inside --params are
    // matched with their case, so ColorOfBar passes and colorofbar does not; a key without a value
    // is caught at the end of the string, before another key and after a bare "="; standard input
    // can be named only once.
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    } cases[] = {
        {{}, "no input files"},
        {{"--bogus", "f"}, "unknown option --bogus"},
        {{"-x", "f"}, "unknown option -x"},
        {{"f", "--region"}, "--region needs a value"},
        {{"--json=yes", "f"}, "--json takes no value"},
        {{"--symbology=ean13,qr", "f"}, "unknown symbology \"qr\""},
        {{"--symbology=ean13,", "f"}, "unknown symbology \"\""},
        {{"--orientation=diagonal", "f"}, "--orientation takes"},
        {{"--bar-colour=red", "f"}, "--bar-colour takes"},
        {{"--region=1,2,3", "f"}, "--region takes"},
        {{"--region=1,2,3,4,5", "f"}, "--region takes"},
        {{"--region=5,2,3,4", "f"}, "--region takes"},
        {{"--region=1,2,3,70000", "f"}, "--region takes"},
        {{"--region=-1,2,3,4", "f"}, "--region takes"},
        {{"--decode-lines=0", "f"}, "--decode-lines takes"},
        {{"--decode-lines=12x", "f"}, "--decode-lines takes"},
        {{"--max-results=0", "f"}, "--max-results takes"},
        {{"--max-results=10001", "f"}, "--max-results takes"},
        {{"-j0", "f"}, "-j takes"},
        {{"-j", "many", "f"}, "-j takes"},
        {{"--jobs=1000", "f"}, "-j takes"},
        {{"--binarize=magic", "f"}, "--binarize takes"},
        {{"--threshold=300", "f"}, "--threshold takes"},
        {{"--threshold=50", "--binarize=otsu", "f"}, "cannot be combined"},
        {{"--params", long_params, "f"}, "longer than 1999"},
        {{"--params", "-Foo=1", "f"}, "--params: unknown key \"Foo\""},
        {{"--params", "-ColorOfBar=black -colorofbar=white", "f"}, "unknown key \"colorofbar\""},
        {{"--params", "-EnPrF", "f"}, "-EnPrF has no value"},
        {{"--params", "-EnPrF= -n=1", "f"}, "-EnPrF has no value"},
        {{"--params", "-EnPrF -n=1", "f"}, "-EnPrF has no value"},
        {{"--annotate=", "f"}, "--annotate needs a directory"},
        {{"-", "-"}, "standard input"},
    };
    for (const Case& c : cases) {
        const ParseOutcome p = parse(c.args);
        // The first case has no arguments at all, so the message must not touch args[0] there.
        EXPECT_NE(p.error.find(c.message_part), std::string::npos)
            << "args starting " << (c.args.empty() ? "" : c.args[0]) << " gave: " << p.error;
    }
}

TEST(TalvreadOptions, ParameterStringsWithKnownKeysPass) {
    // Inside double quotes a dash starts no new key: -Bogus belongs to the value of SearchBarcode
    // here, though outside the quotes it would be refused as unknown.
    for (const char* text : {"", "-EnPrF=1", "-max_skew=10 -ColorOfBar=black", "-n=1 -200dpi=off -DumpTiff=on",
                             "-SearchBarcode=\"0x1800 -Bogus\" -n=0", "-ImageFilter=0x3 -TermCodesOpt=0x10"})
        EXPECT_EQ(check_params(text), "") << text;
    const ParseOutcome p = parse({"--annotate", "pictures", "f"});
    // Without PNG support --annotate itself is refused, so only that reason is checked and the
    // directory is not looked at.
    if (!have_png()) {
        EXPECT_NE(p.error.find("without PNG support"), std::string::npos) << p.error;
        return;
    }
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.annotate_dir, "pictures");
}

TEST(TalvreadOptions, HelpAndVersionNeedNoFiles) {
    // These set their flag without any file, where other command lines are refused for having no
    // input.
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    const std::string help = help_text();
    for (const char* part : {"--symbology", "--json", "-j N", "Exit status", "ean13", "datalogic25", "postnet",
                             "--version", "--annotate DIR", "Limits: pages up to 65535", "EnPrF", "progress"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(TalvreadSymbologies, NamesGiveTheirBits) {
    // The bits of a list are combined with OR, so a repeated name changes nothing, and names match
    // in either case. "linear" covers the 19 low bits, 0x7FFFF, and so leaves out patchcode at
    // 0x100000, which "all" adds along with the 2D codes and postnet.
    struct Case {
        const char* list;
        uint32_t mask;
    } cases[] = {
        {"ean13", 0x1000},       {"upca", 0x4000},      {"ean8", 0x2000},       {"upce", 0x8000},
        {"addon2", 0x20000},     {"addon5", 0x10000},   {"code128", 0x800},     {"ean128", 0x40000},
        {"code93", 0x400},       {"code39", 0x100},     {"code32", 0x80},       {"codabar", 0x200},
        {"i25", 0x2},            {"industry25", 0x1},   {"iata25", 0x4},        {"matrix25", 0x40},
        {"datalogic25", 0x8},    {"inverted25", 0x10},  {"bcdmatrix", 0x20},    {"patchcode", 0x100000},
        {"pdf417", 0x80000},     {"datamatrix", 0x200000}, {"postnet", 0x400000}, {"linear", 0x7FFFF},
        {"qrcode", 0x800000},
        {"all", 0x7FFFF | 0x100000 | 0x80000 | 0x200000 | 0x400000 | 0x800000},
        {"EAN13,Code39", 0x1100}, {"ean13,ean13", 0x1000},
    };
    for (const Case& c : cases) {
        std::string unknown;
        auto mask = parse_symbologies(c.list, unknown);
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(mask.has_value()) << c.list;
        EXPECT_EQ(*mask, c.mask) << c.list;
    }
    // 24 single symbologies plus "linear" and "all". A new name changes this count and needs a row
    // in the table above.
    EXPECT_EQ(symbology_names().size(), 26u);
}

TEST(TalvreadReaders, OneCallPerReaderLinearFirst) {
    // Linear bits and patchcode share the first call, while 0x80000, 0x200000, 0x400000 and
    // 0x800000 each get a call of their own, in rising order. So 0x81000 splits into 0x1000 and
    // 0x80000, and the full mask starts with 0x7FFFF | 0x100000 = 0x17FFFF. An empty mask still
    // gives one call, with mask 0.
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> calls;
    } cases[] = {
        {0, {0}},
        {0x1000, {0x1000}},
        {0x7FFFF, {0x7FFFF}},
        {0x80000, {0x80000}},
        {0x200000, {0x200000}},
        {0x400000, {0x400000}},
        {0x100000, {0x100000}},
        {0x81000, {0x1000, 0x80000}},
        {0x680000, {0x80000, 0x200000, 0x400000}},
        {0x800000, {0x800000}},
        {kAllBits, {0x17FFFF, 0x80000, 0x200000, 0x400000, 0x800000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader_masks(c.mask), c.calls) << std::hex << c.mask;
    EXPECT_STREQ(reader_name(0x80000), "pdf417");
    EXPECT_STREQ(reader_name(0x200000), "datamatrix");
    EXPECT_STREQ(reader_name(0x400000), "postnet");
    EXPECT_STREQ(reader_name(0x1000), "linear");
    // Mask 0 counts as the linear reader, in line with the single call that an empty mask gives.
    EXPECT_STREQ(reader_name(0), "linear");
}

TEST(TalvreadResults, RecordCopyTrustsTextLengthOnlyInsideTheField) {
    // Zeroed first, so the bytes behind the copied text act as its terminator.
    BarcodeResult record{};
    const int32_t corners[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(record.Corners, corners, sizeof corners);
    record.SymbologyType = 0x200000;
    std::strcpy(record.SymbologyName, "DataMatrix");
    std::memcpy(record.Text, "a\0b", 3);
    // The length counts the terminator: 4 stands for the three bytes a, 0, b and one closing zero,
    // so the copied text is 3 bytes long.
    record.TextLength = 4;
    record.Angle = 90;
    record.CheckOk = 1;
    Found f = found_from_record(record, 2);
    EXPECT_EQ(f.text, std::string("a\0b", 3));  // zero bytes of a 2D code survive
    EXPECT_EQ(f.name, "DataMatrix");
    EXPECT_EQ(f.symbology, 0x200000u);
    EXPECT_EQ(f.corners[7], 8);
    EXPECT_EQ(f.angle, 90);
    EXPECT_TRUE(f.check_ok);
    EXPECT_FALSE(f.white_bars);
    EXPECT_EQ(f.call, 2u);

    // Zero, negative and oversized lengths are not used. The text then ends at its first zero
    // byte, which leaves "a" and loses the b behind it.
    for (int32_t bad : {0, -5, 3121, 1 << 30}) {
        record.TextLength = bad;
        EXPECT_EQ(found_from_record(record, 0).text, "a") << bad;  // falls back to the terminator
    }
    // A name without terminator is cut at its field.
    std::memset(record.SymbologyName, 'N', sizeof record.SymbologyName);
    // The field is 40 bytes, all of them N now, and the copy has to stop there instead of running
    // on into the rest of the record.
    EXPECT_EQ(found_from_record(record, 0).name, std::string(40, 'N'));
}

TEST(TalvreadOutput, JsonStringsAreEscapedAndAlwaysValidUtf8) {
    // Text that is valid UTF-8 as a whole passes unchanged. Otherwise each byte is taken as
    // Latin-1: 0xFC becomes C3 BC. In D3 BE 86 the first two bytes would form a character, but the
    // stray 86 makes the whole text Latin-1, so it comes out as C3 93, C2 BE, C2 86.
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain 123", "\"plain 123\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "\"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xFC\xE4", "\"\xC3\xBC\xC3\xA4\""},               // Latin-1 bytes
        {"\xC3", "\"\xC3\x83\""},                           // cut sequence
        {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},               // overlong form
        {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},   // surrogate
        // A binary text with a well-formed pair among other bytes: all Latin-1.
        {"\xD3\xBE\x86", "\"\xC3\x93\xC2\xBE\xC2\x86\""},
    };
    for (const Case& c : cases) {
        const std::string json = json_string(c.in);
        EXPECT_EQ(json, c.out);
        std::string reason;
        EXPECT_TRUE(testing::valid_json(json, reason)) << json << ": " << reason;
    }
    // Every single byte value gives valid JSON.
    std::string all;
    // The bytes from 0x80 on are no valid UTF-8 in this order, so the string takes the Latin-1
    // route and also covers all control characters.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    std::string reason;
    EXPECT_TRUE(testing::valid_json(json_string(all), reason)) << reason;
}

TEST(TalvreadOutput, TextFieldsStayOnOneLine) {
    EXPECT_EQ(text_field("ABC 12"), "ABC 12");
    // The backslash is doubled, so a real tab, written as \t, stays distinct from a backslash
    // followed by the letter t.
    EXPECT_EQ(text_field("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e");
    // An escape byte sent raw could steer a terminal; it is printed as the visible text \x1b
    // instead. The explicit length keeps the leading zero.
    EXPECT_EQ(text_field(std::string("\0\x1b[2J", 5)), "\\x00\\x1b[2J");
    EXPECT_EQ(text_field("\xC3\xBC"), "\xC3\xBC");
}

// Two calls with one result each. A result's call is an index into calls: b names the second one,
// and that is where its printed time of 2.25 ms comes from.
PageOutcome sample_outcome() {
    PageOutcome outcome;
    outcome.calls.push_back({0x1000, 0, 1, 1.5});
    outcome.calls.push_back({0x80000, 0, 1, 2.25});
    Found a;
    a.symbology = 0x1000;
    a.name = "EAN 13";
    a.text = "5901234123457";
    a.check_ok = true;
    a.confidence = 100;
    // Gives 0, 10, up to 70, which the JSON prints as the four pairs [0,10], [20,30], [40,50] and
    // [60,70].
    for (int i = 0; i < 8; ++i)
        a.corners[i] = 10 * i;
    Found b;
    b.symbology = 0x80000;
    b.name = "PDF-417";
    b.text = "line\nbreak \"quoted\" \xFF";
    b.angle = -90;
    b.call = 1;
    outcome.results = {a, b};
    return outcome;
}

TEST(TalvreadOutput, JsonLineHoldsPageCallsAndResults) {
    const PageInfo info{"dir/scan \"1\".tif", 3, 640, 480};
    const std::string line = json_line(info, sample_outcome());
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The first newline found is also the last character, so a page takes exactly one line
    // although one result text contains a line break.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    std::string reason;
    EXPECT_TRUE(testing::valid_json(line, reason)) << line << reason;
    // The page's elapsed_ms is the sum over its calls, 1.5 + 2.25 = 3.750. The mask 0x1000 is
    // printed in decimal as 4096, and the lone byte 0xFF appears as C3 BF.
    for (const char* part :
         {"\"file\":\"dir/scan \\\"1\\\".tif\"", "\"page\":3", "\"width\":640", "\"height\":480", "\"code\":0",
          "\"elapsed_ms\":3.750", "{\"reader\":\"linear\",\"mask\":4096,\"code\":0,\"count\":1,\"elapsed_ms\":1.500}",
          "\"reader\":\"pdf417\"", "\"symbology\":4096", "\"name\":\"EAN 13\"", "\"text\":\"5901234123457\"",
          "\"check\":true", "\"confidence\":100", "\"angle\":0", "\"white_bars\":false",
          "\"corners\":[[0,10],[20,30],[40,50],[60,70]],\"elapsed_ms\":1.500", "\"angle\":-90",
          "\"text\":\"line\\nbreak \\\"quoted\\\" \xC3\xBF\"", "\"check\":false", "\"elapsed_ms\":2.250}]}"})
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;

    PageOutcome empty;
    empty.calls.push_back({0x7FFFF, 0, 0, 0});
    const std::string none = json_line(info, empty);
    EXPECT_TRUE(testing::valid_json(none, reason)) << none << reason;
    // A page without results still carries the member, as an empty array.
    EXPECT_NE(none.find("\"results\":[]"), std::string::npos);
}

TEST(TalvreadOutput, FirstFailingCallGivesThePageCode) {
    PageOutcome outcome;
    outcome.calls = {{0x1000, 0, 0, 1}, {0x80000, 902, 0, 1}, {0x200000, 100, 0, 1}};
    // The first nonzero code in call order wins, 902 here and not the later 100, while the times
    // of all three calls add up to 3.
    EXPECT_EQ(outcome.code(), 902);
    EXPECT_DOUBLE_EQ(outcome.elapsed_ms(), 3.0);
}

TEST(TalvreadOutput, TextLinesAndErrorsAndSummary) {
    const PageInfo info{"a\tb.pbm", 2, 1, 1};
    // The fields are file, page, symbology name and text, split by tabs, so a tab inside the file
    // name has to be escaped. The byte 0xFF passes through unchanged here, unlike in JSON.
    EXPECT_EQ(text_lines(info, sample_outcome()),
              "a\\tb.pbm\t2\tEAN 13\t5901234123457\n"
              "a\\tb.pbm\t2\tPDF-417\tline\\nbreak \"quoted\" \xFF\n");
    EXPECT_EQ(text_lines(info, PageOutcome{}), "");
    std::string reason;
    const std::string error = json_error_line("x.tif", 0, "bad \"TIFF\"");
    // Page 0 means the error concerns the whole file, and the page member is left out; page 4
    // below is printed.
    EXPECT_EQ(error, "{\"file\":\"x.tif\",\"error\":\"bad \\\"TIFF\\\"\"}\n");
    EXPECT_TRUE(testing::valid_json(error, reason));
    EXPECT_EQ(json_error_line("x.tif", 4, "e"), "{\"file\":\"x.tif\",\"page\":4,\"error\":\"e\"}\n");
    EXPECT_EQ(summary_text(1, 1, 1, 0.5), "1 file, 1 page, 1 code, 0.50 s");
    // Only a count of exactly 1 takes the singular, so 0 reads "0 pages".
    EXPECT_EQ(summary_text(3, 0, 12, 12.345), "3 files, 0 pages, 12 codes, 12.35 s");
    // 125.4 seconds are shown as minutes and seconds, 2:05, and the rate is rounded to one
    // decimal.
    EXPECT_EQ(progress_text(12, 40, 9, 23.44, 125.4), "12/40 files, 9 codes, 23.4 pages/s, 2:05 left");
    // A negative remaining time is shown as 0:00.
    EXPECT_EQ(progress_text(1, 6, 1, 0.5, -3), "1/6 files, 1 code, 0.5 pages/s, 0:00 left");
}

TEST(TalvreadJsonValidator, RefusesWhatIsNotJson) {
    // The output tests above rely on this strictness. Refused are, among others, a trailing comma,
    // a leading zero, a raw control byte, a byte that is no UTF-8, a second value after the first
    // and a lone surrogate escape.
    for (const char* bad : {"", "{", "{\"a\":1,}", "[1 2]", "{'a':1}", "01", "1.", "\"\x01\"", "\"\\x\"",
                            "\"\xFF\"", "{} {}", "nul", "\"\\ud800\"", "-", "[1e]"}) {
        std::string reason;
        EXPECT_FALSE(testing::valid_json(bad, reason)) << bad;
    }
    for (const char* good : {"{}", "[]", "0", "-1.5e+3", "\"\\u00fc\\ud83d\\ude00\"", " {\"a\":[true,false,null]} "}) {
        std::string reason;
        EXPECT_TRUE(testing::valid_json(good, reason)) << good << reason;
    }
}

}  // namespace
}  // namespace talvread
