/*
 * Carries one recognition call from the host's request to the host's result array. ProcessBarcode
 * takes a snapshot of the settings, then picks the legacy path, the main path writing straight
 * into full records, or the main path with a temporary array that is copied into compact records.
 * Both paths take in the image, create an engine state and run the filter stage, in that order;
 * only the main path then runs a reader, chosen by the state's mask. The reader branches share
 * request.ResultCount as the next free result slot, and process-wide counters collect totals
 * across calls.
 */
#include "interface/recognition.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "datamatrix/datamatrix_reader.h"
#include "interface/filter_stage.h"
#include "image/image.h"
#include "image/symbol_node.h"
#include "interface/parameters.h"
#include "interface/readers.h"
#include "interface/small_exports.h"
#include "interface/statistics.h"
#include "linear/read_barcode.h"
#include "linear/recognition_state.h"
#include "pdf417/pdf417_reader.h"
#include "platform/platform.h"
#include "postnet/postnet_reader.h"
#include "qrcode/qr_data.h"
#include "qrcode/qrcode_reader.h"
#include "runtime/settings.h"
#include "runtime/shared_constants.h"
#include "runtime/trace.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"
#include "tiff/tiff_writer.h"

namespace talv::api {

using image::ImgHnd;
using linear::RecognitionState;
using runtime::GlobalSettings;
using runtime::TraceLine;
using runtime::TrackedAlloc;
using runtime::TrackedFree;

namespace {

using runtime::bits::kAllLinearLegacy;
using runtime::bits::kAllLinearMain;
// These masks are compared with the whole symbology mask, not tested bit by bit, when a reader is
// chosen. A mask that combines one of them with another bit therefore goes to the linear reader.
constexpr std::uint32_t kPdf417Mask = runtime::bits::kBitPdf417;
constexpr std::uint32_t kDataMatrixMask = runtime::bits::kBitDataMatrix;
constexpr std::uint32_t kPostNetMask = runtime::bits::kBitPostNet;
constexpr std::uint32_t kCode32Bit = runtime::bits::kBitCode32;
constexpr std::uint32_t kQrCodeMask = runtime::bits::kBitQrCode;
// One byte less than BarcodeResult::Text holds (3120), which leaves room for the terminator
// SetText adds.
constexpr std::int32_t kMaxTextBytes = 3119;
constexpr int kDataMatrixMinimumLeg = 16;

// Selects the default mask, the rules for copying the region and capacity, and whether a failed
// bitmap read is traced.
enum class Path { Main, Legacy };

// Keeps the low 16 bits, because the engine state holds 16-bit fields. Values outside that range
// wrap: -1 becomes 65535 and 65536 becomes 0.
std::uint16_t Low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

// The reader's angle plus 0.5, truncated toward zero.
std::int32_t RoundAngle(double degrees) {
    // 44.5 gives 45, but truncation makes negative angles move up: -10.2 becomes -9.7 and then -9.
    // The checks below come before the cast because converting a NaN, an infinity or an
    // out-of-range double to an integer is undefined.
    const double value = degrees + 0.5;
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The format must hold exactly one conversion, and it must take a long. A line longer than the
// buffer is cut by snprintf.
void TraceFormatted(const char* format, long value) {
    char line[runtime::kTraceLineSize];
    std::snprintf(line, sizeof line, format, value);
    TraceLine(line);
}

void TraceNoRoom(std::int32_t found, std::int32_t capacity) {
    char line[runtime::kTraceLineSize];
    // The casts match %hd and %ld, so a count above 32767 is not shown as its true value.
    std::snprintf(line, sizeof line, "I found %hd Barcodes, but I have only room for %ld !",
                  static_cast<short>(found), static_cast<long>(capacity));
    TraceLine(line);
}

// Writes into the caller's own record, so the host sees the filled-in values after the call. Zero
// means "not set" for the fields tested here, while Reserved4 and Analyse become 1 whatever the
// caller passed.
void ApplyRequestDefaults(BarcodeRequest& request, Path path) {
    request.Reserved40 = 0;
    request.Reserved44 = 0;
    request.Reserved56 = 0;
    request.Reserved60 = 0;
    if (request.DecodeLines == 0) request.DecodeLines = 30;
    if (request.Reserved1 == 0) request.Reserved1 = 20;
    // The default mask is the one value here that depends on the path.
    if (request.SymbologyMask == 0) request.SymbologyMask = path == Path::Main ? kAllLinearMain : kAllLinearLegacy;
    if (request.Reserved2 == 0) request.Reserved2 = 1;
    if (request.Reserved3 == 0) request.Reserved3 = 100;
    request.Reserved4 = 1;
    request.Analyse = 1;
}

void CopyRequestToState(const BarcodeRequest& request, RecognitionState& state, Path path) {
    // On the main path a mask of PDF417 alone keeps the region that the state was initialised
    // with; the caller's region is ignored.
    if (path == Path::Legacy || request.SymbologyMask != kPdf417Mask) {
        state.RoiLeft = Low16(request.RoiLeft);
        state.RoiTop = Low16(request.RoiTop);
        state.RoiRight = Low16(request.RoiRight);
        state.RoiBottom = Low16(request.RoiBottom);
    }
    // Zero keeps the limit from InitRecognitionState; ApplyRequestDefaults does not fill these two
    // fields.
    if (request.MinLines != 0) state.MinLines = Low16(request.MinLines);
    if (request.MaxLines != 0) state.MaxLines = Low16(request.MaxLines);
    state.DecodeLines = Low16(request.DecodeLines);
    state.Reserved1 = Low16(request.Reserved1);
    // The mask is copied at full width. Cutting it to 16 bits like its neighbours would lose the
    // high symbology bits.
    state.SymbologyMask = request.SymbologyMask;
    state.ShowAll = Low16(request.ShowAll);
    state.Reserved2 = Low16(request.Reserved2);
    state.Reserved3 = Low16(request.Reserved3);
    state.BarColour = Low16(request.BarColour);
    state.Reserved4 = Low16(request.Reserved4);
    state.Orientation = Low16(request.Orientation);
    state.Analyse = Low16(request.Analyse);
    const std::uint16_t capacity = Low16(request.ResultCapacity);
    // The main path can only raise the engine's entry limit, so a small result array does not
    // shorten the search; surplus entries are dropped when results are copied. The legacy path
    // takes the caller's value even when it is lower.
    if (path == Path::Legacy || capacity > state.MaxEntries) state.MaxEntries = capacity;
}

// Geometry a buffer can be built from: positive width, rows that hold the
// width, and a byte count that fits 32 bits.  Zero rows or zero bytes per
// line are left to the allocator, which refuses an empty buffer.
bool UsableGeometry(std::int32_t width, std::int32_t height, std::int32_t bytesPerLine) {
    if (width <= 0 || height < 0 || bytesPerLine < 0) return false;
    if (height == 0 || bytesPerLine == 0) return true;
    // Rows hold one bit per pixel, rounded up to whole bytes: a width of 17 needs (17 + 7) / 8 = 3
    // bytes. The 64-bit sum keeps a width near the 32-bit limit from overflowing.
    if (bytesPerLine < (static_cast<long long>(width) + 7) / 8) return false;
    // Multiplied in 64 bits, so 70000 rows of 40000 bytes come out as 2800000000 and are refused
    // instead of wrapping.
    return static_cast<long long>(height) * bytesPerLine <= std::numeric_limits<std::int32_t>::max();
}

// Takes the caller's bitmap or raw buffer into a new image record.
std::int32_t TakeImageIn(const BarcodeRequest& request, Path path, image::ImageOwner& out) {
    // Emptied first, so the caller finds no old image in it when an error is returned.
    out.reset();
    // A bitmap handle takes precedence: when it is set, the raw image fields of the request are
    // not looked at.
    if (request.Bitmap != nullptr) {
        platform::BitmapDescription description;
        const std::int32_t got = platform::QueryBitmap(request.Bitmap, description);
        // A short answer means the description is not completely filled, so none of its fields may
        // be used.
        if (got < platform::kBitmapDescriptionSize) {
            TraceFormatted("ERR: GetObject got only %ld bytes ", got);
            return TALV_ERR_BITMAP_UNREADABLE;
        }
        if (description.Planes != 1 || description.BitsPerPixel != 1) {
            TraceLine("ERR: BITMAP associated with the handle has to be binary !");
            return TALV_ERR_NOT_BINARY;
        }
        if (!UsableGeometry(description.Width, description.Height, description.WidthBytes)) {
            return TALV_ERR_BAD_REQUEST;
        }
        // Held in a local owner until the bits are read, so a failed read frees the buffer and
        // leaves out empty.
        image::ImageOwner image(
            image::CreateImage(description.Width, description.Height, description.WidthBytes));
        if (image == nullptr) return TALV_ERR_NO_MEMORY;
        const std::int32_t copied = platform::ReadBitmapBits(
            request.Bitmap, static_cast<std::int32_t>(image->BufferSize), image->Pixels);
        if (copied == 0) {
            if (path == Path::Main) TraceLine("ERR: GetBitmapBits failed !");
            return TALV_ERR_NOT_BINARY;
        }
        out = std::move(image);
        return 0;
    }
    if (request.ImageBitsPerPixel != 1) {
        TraceLine("ERR: BITMAP associated with the handle has to be binary !");
        return TALV_ERR_NOT_BINARY;
    }
    if (!UsableGeometry(request.ImageWidth, request.ImageHeight, request.ImageBytesPerLine)) {
        return TALV_ERR_BAD_REQUEST;
    }
    const bool empty = request.ImageHeight == 0 || request.ImageBytesPerLine == 0;
    // Null pixels pass only for an empty image, which ends at the allocation below and never
    // reaches the copy.
    if (request.ImagePixels == nullptr && !empty) return TALV_ERR_BAD_REQUEST;
    out.reset(image::CreateImage(request.ImageWidth, request.ImageHeight, request.ImageBytesPerLine));
    if (out == nullptr) return TALV_ERR_NO_MEMORY;
    // The caller's buffer must hold BufferSize bytes. Negation and filtering later work on this
    // copy, so the host's pixels stay as they were.
    std::memcpy(out->Pixels, request.ImagePixels, out->BufferSize);
    return 0;
}

// Bytes of a DOS code page 437 name shown in the Windows code page 1252.
unsigned char ToWindowsCodePage(unsigned char c) {
    // Seven byte values are mapped, for example 129 to 252, and the rest pass unchanged. No result
    // is zero, so a converted name keeps its length.
    switch (c) {
        case 129: return 252;
        case 132: return 228;
        case 142: return 196;
        case 148: return 246;
        case 153: return 214;
        case 154: return 220;
        case 225: return 223;
        default: return c;
    }
}

// Clearing the whole field and copying at most size - 1 characters guarantees a terminator and
// leaves no bytes of an earlier result behind.
void SetName(BarcodeResult& result, const char* name) {
    std::memset(result.SymbologyName, 0, sizeof result.SymbologyName);
    std::strncpy(result.SymbologyName, name, sizeof result.SymbologyName - 1);
}

// Copies length bytes of text (zero bytes inside are kept) and a terminator.
void SetText(BarcodeResult& result, const void* text, std::int32_t length) {
    // Missing text or a negative length becomes an empty string, which is reported with TextLength
    // 1.
    if (text == nullptr || length < 0) length = 0;
    if (length > kMaxTextBytes) length = kMaxTextBytes;
    if (length > 0) std::memcpy(result.Text, text, static_cast<std::size_t>(length));
    result.Text[length] = '\0';
    // TextLength includes the terminator: five bytes of text give 6. Hosts need it for texts that
    // contain zero bytes, where strlen would stop early.
    result.TextLength = length + 1;
}

// Turns one engine entry into a full result record. The entry keeps separate corner sets for white
// and black bars, and WhiteBars decides which one is valid for this read.
void CopyLinearEntry(const linear::CodeEntry& entry, const RecognitionState& state, const runtime::Settings& settings,
                     BarcodeResult& result) {
    const std::uint16_t* corners = entry.WhiteBars != 0 ? entry.CornersWhite : entry.CornersBlack;
    // Copied one by one because the 16-bit corners widen to the larger elements of the result; a
    // memcpy would pack two into one.
    for (int i = 0; i < 8; ++i) result.Corners[i] = corners[i];
    result.SymbologyType = entry.SymbologyType;
    result.Confidence = entry.Confidence;
    result.Angle = RoundAngle(entry.AngleDeg);
    result.CheckOk = entry.CheckOk;
    result.WhiteBars = entry.WhiteBars;
    std::memcpy(result.SymbologyName, entry.SymbologyName, sizeof result.SymbologyName);
    // The name is copied as a fixed-size block, so the last byte is forced to zero in case the
    // source fills the field.
    result.SymbologyName[sizeof result.SymbologyName - 1] = '\0';
    for (char& c : result.SymbologyName) {
        if (c == '\0') break;
        // Going through unsigned char lets bytes above 127 match the table even where char is
        // signed.
        c = static_cast<char>(ToWindowsCodePage(static_cast<unsigned char>(c)));
    }
    // Never read past the entry's text buffer.
    std::int32_t length = 0;
    if (entry.Text != nullptr) {
        const std::size_t bound = std::min<std::size_t>(kMaxTextBytes, linear::EntryTextCapacity(state));
        length = static_cast<std::int32_t>(strnlen(entry.Text, bound));
    }
    SetText(result, entry.Text, length);
    // Conversion needs the option, exactly the Code 32 type and a six-character text; other texts
    // are reported as read.
    if ((settings.OptionWord & runtime::kOptionCode32) != 0 && result.SymbologyType == kCode32Bit &&
        length == 6) {
        // The nine digits (or the error text) replace the six characters read:
        // the length follows the text.
        ConvertCode32(result.Text);
        // Nine digits give TextLength 10 in place of the 7 that SetText stored.
        result.TextLength = static_cast<std::int32_t>(std::strlen(result.Text)) + 1;
    }
}

// Runs the linear reader and copies its entries into the free result slots. An error code is
// traced but does not end the branch, so entries found before the error are still reported.
void RunLinearBranch(ImgHnd* image, RecognitionState& state, ImgHnd* unknownList, const runtime::Settings& settings,
                     BarcodeRequest& request, BarcodeResult* results) {
    const int code = ActiveReaders().Linear(image, &state, unknownList);
    if (code != 0 && code != linear::kRoiExhausted) {
        TraceFormatted("Fehler %ld in ReadBarCode aufgetreten!\n", code);
    }
    int k = 0;
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        const linear::CodeEntry& entry = state.Entries[i];
        // Each "?" entry releases the next cut-out in list order. This happens before the filter
        // below, so an entry that is not reported still claims its cut-out.
        if (entry.Text != nullptr && std::strcmp(entry.Text, "?") == 0 && k < linear::kUnknownListSize &&
            unknownList != nullptr && unknownList[k].Pixels != nullptr) {
            TrackedFree(unknownList[k].Pixels);
            // Cleared so that the destructor of UnknownList does not free the same pixels again.
            unknownList[k].Pixels = nullptr;
            ++k;
        }
        // Entries without a symbology are reported only when ShowAll is set.
        if (state.ShowAll == 0 && entry.SymbologyType == 0) continue;
        // With capacity 2 and three reportable entries, the third is traced and dropped, and
        // ResultCount stays 2. A negative capacity drops them all.
        if (request.ResultCount < request.ResultCapacity) {
            CopyLinearEntry(entry, state, settings, results[request.ResultCount]);
            ++request.ResultCount;
        } else {
            TraceNoRoom(request.ResultCount, request.ResultCapacity);
        }
    }
}

// Runs one of the three matrix readers, with DataMatrix as the fallback when the mask is neither
// PDF417 nor QR. Results of a second pass are appended to those of the first, without looking for
// duplicates.
void RunTwoDimensionalBranch(const ImgHnd& image, const RecognitionState& state, BarcodeRequest& request,
                             BarcodeResult* results) {
    const bool pdf417 = state.SymbologyMask == kPdf417Mask;
    const bool qrcode = state.SymbologyMask == kQrCodeMask;
    // Ink 0 (mode 3) first, then ink 1 (mode 1).
    int modes[2] = {0, 0};
    int passes = 0;
    // BarColour 0 searches for both inks. A value above 2 makes no pass, so the call succeeds with
    // no results.
    switch (state.BarColour) {
        case 0: modes[0] = 3; modes[1] = 1; passes = 2; break;
        case 1: modes[0] = 1; passes = 1; break;
        case 2: modes[0] = 3; passes = 1; break;
        default: break;
    }
    for (int pass = 0; pass < passes; ++pass) {
        image::SymbolList list;
        const int found =
            qrcode   ? ActiveReaders().QrCode(image.Pixels, image.Width, image.Height, image.BytesPerLine, 1,
                                              modes[pass], list.out())
            : pdf417 ? ActiveReaders().Pdf417(image.Pixels, image.Width, image.Height, image.BytesPerLine, 1,
                                              modes[pass], list.out())
                     : ActiveReaders().DataMatrix(image.Pixels, image.Width, image.Height, image.BytesPerLine, 1,
                                                  modes[pass], kDataMatrixMinimumLeg, list.out());
        // A reader error also cancels the remaining pass, but results already copied from an
        // earlier pass stay.
        if (found < 0) break;
        for (const image::SymbolNode* node = list.head(); node != nullptr; node = node->Next) {
            // A DataMatrix node whose blocks or data did not check is no read.
            const bool sound = pdf417 || node->Status == 0;
            // Surplus symbols are dropped without a trace line, unlike in the linear branch.
            if (sound && request.ResultCount < request.ResultCapacity) {
                BarcodeResult& result = results[request.ResultCount];
                std::memcpy(result.Corners, node->Corners, sizeof result.Corners);
                result.SymbologyType = qrcode ? kQrCodeMask : pdf417 ? kPdf417Mask : kDataMatrixMask;
                result.Confidence = 0;
                result.Angle = RoundAngle(node->Angle);
                result.CheckOk = 1;
                result.WhiteBars = 0;
                const bool micro = qrcode && (node->MessageFlags & qrcode::kMicroFlag) != 0;
                // Both QR variants share one symbology type, so only the name tells the host that
                // a Micro QR Code was read.
                SetName(result, qrcode ? (micro ? "Micro QR Code" : "QR Code") : pdf417 ? "PDF-417" : "DataMatrix");
                SetText(result, node->Text, node->TextLength);
                ++request.ResultCount;
            }
        }
    }
}

// Always searches with mode 1, whatever BarColour says. The reader's return value is not used; the
// candidate list alone decides what is reported.
void RunPostNetBranch(const ImgHnd& image, BarcodeRequest& request, BarcodeResult* results) {
    postnet::PostNetCandidate* list = nullptr;
    ActiveReaders().PostNet(image.Pixels, image.Width, image.Height, image.BytesPerLine, 1, 1, &list);
    while (list != nullptr) {
        postnet::PostNetCandidate* candidate = list;
        // The link is read before the candidate is freed at the end of the loop body.
        list = candidate->Next;
        if (request.ResultCount < request.ResultCapacity) {
            BarcodeResult& result = results[request.ResultCount];
            std::memcpy(result.Corners, candidate->Corners, sizeof result.Corners);
            result.SymbologyType = kPostNetMask;
            result.Confidence = 0;
            result.Angle = RoundAngle(candidate->Angle);
            result.CheckOk = 1;
            result.WhiteBars = 0;
            SetName(result, "PostNet");
            // The text is inline: never read past its 12 bytes.
            const std::int32_t length = std::min<std::int32_t>(candidate->TextLength, sizeof candidate->Text);
            SetText(result, candidate->Text, length);
            ++request.ResultCount;
        }
        // Runs for dropped candidates too, since this branch owns the whole list.
        TrackedFree(candidate);
    }
}

// The cut-outs of undecoded codes the linear reader leaves; those that no
// "?" entry claimed are released with the list, not leaked.
struct UnknownList {
    runtime::TrackedArray<ImgHnd> Images{static_cast<std::size_t>(linear::kUnknownListSize)};
    UnknownList() = default;
    // A copy would own the same pixel buffers and free them a second time.
    UnknownList(const UnknownList&) = delete;
    UnknownList& operator=(const UnknownList&) = delete;
    ~UnknownList() {
        // Only the pixel buffers are freed here; the array itself goes when the member is
        // destroyed, after this body has run.
        for (ImgHnd& cutOut : Images) {
            if (cutOut.Pixels != nullptr) TrackedFree(cutOut.Pixels);
        }
    }
};

// The linear engine's state, released with FreeRecognitionState.
struct StateRelease {
    // Takes the place of a plain delete because the record comes from TrackedAlloc. unique_ptr
    // does not call it for a null pointer.
    void operator()(RecognitionState* state) const { linear::FreeRecognitionState(state); }
};
using StateOwner = std::unique_ptr<RecognitionState, StateRelease>;

void AppendResultList(const BarcodeRequest& request, const BarcodeResult* results, std::int32_t dump,
                      std::int32_t call) {
    // Opened for appending, so lists of successive calls add up in the current directory. If the
    // file cannot be opened the list is skipped and the call still succeeds.
    std::FILE* file = std::fopen("barcres.txt", "a");
    if (file == nullptr) return;
    for (std::int32_t i = 0; i < request.ResultCount; ++i) {
        // Dump 12 is written as b0000012, the same stem as its TIFF file. %s ends at the first
        // zero byte, so a text containing one appears shortened.
        std::fprintf(file, "b%7.7d\t%d\t%s\t%s\n", dump, call, results[i].Text, results[i].SymbologyName);
    }
    std::fclose(file);
}

// The linear engine's state for one call, with the call's skew limit.
StateOwner CreateState(const runtime::Settings& settings, std::int32_t& code) {
    StateOwner state(static_cast<RecognitionState*>(TrackedAlloc(sizeof(RecognitionState))));
    if (state == nullptr) {
        code = TALV_ERR_NO_MEMORY;
        return state;
    }
    code = linear::InitRecognitionState(state.get());
    // Returning null destroys the local owner, so a state whose initialisation failed also goes
    // through FreeRecognitionState. Callers can rely on a null result coming with a nonzero code.
    if (code != 0) return nullptr;
    state->StoredSkewLimit = settings.StoredSkewLimit;
    return state;
}

// Performs a full call and fills an array of full records, which must have room for
// request.ResultCapacity of them.
std::int32_t RunMainPath(const runtime::Settings& settings, BarcodeRequest& request, BarcodeResult* results) {
    CallCounters& counters = GlobalCounters();
    const std::int32_t start = platform::ProcessClockMs();
    // Taken before the image is checked, so calls that fail are counted as well.
    const std::int32_t call = ++counters.Calls;
    // When UseEngineDefaults is set, the search settings stay as InitRecognitionState made them;
    // the image and the result capacity still come from the request.
    const bool useRequest = request.UseEngineDefaults == 0;
    if (useRequest) ApplyRequestDefaults(request, Path::Main);

    // The call's dump number is taken when the dump is written, so that
    // concurrent calls never share one.
    const bool perCallDumps = (settings.OptionWord & runtime::kOptionPerCallDumps) != 0;
    std::int32_t dump = 0;
    {
        // Everything the call takes is released at the end of this block,
        // before the call is counted.
        image::ImageOwner image;
        std::int32_t code = TakeImageIn(request, Path::Main, image);
        if (code != 0) return code;
        // Negation comes before the dumps and filtering after them, so the dumped files show the
        // negated but unfiltered image.
        if ((settings.OptionWord & runtime::kOptionNegative) != 0) image::NegateImage(image.get());
        if ((settings.OptionWord & runtime::kOptionDumpImages) != 0) {
            tiff::WriteTiffG4("c:\\bctest.tif", image.get(), nullptr);
        }
        if (perCallDumps) {
            // The post-increment makes the first dump b0000000.tif and gives concurrent calls
            // different numbers.
            dump = counters.Dumps++;
            char name[32];
            std::snprintf(name, sizeof name, "b%7.7d.tif", dump);
            tiff::WriteTiffG4(name, image.get(), nullptr);
        }

        const StateOwner state = CreateState(settings, code);
        if (state == nullptr) return code;
        if (useRequest) CopyRequestToState(request, *state, Path::Main);
        RunFilterStage(image.get(), settings.FilterMask, false, settings.OptionWord);
        UnknownList unknownList;

        request.ResultCount = 0;
        // The state's mask decides, not the request's, because with engine defaults the request's
        // mask is never copied.
        if (state->SymbologyMask == kPdf417Mask || state->SymbologyMask == kDataMatrixMask ||
            state->SymbologyMask == kQrCodeMask) {
            RunTwoDimensionalBranch(*image, *state, request, results);
        } else if (state->SymbologyMask == kPostNetMask) {
            RunPostNetBranch(*image, request, results);
        } else {
            RunLinearBranch(image.get(), *state, unknownList.Images.get(), settings, request, results);
        }
    }

    if (perCallDumps) AppendResultList(request, results, dump, call);
    // Measured after the block above, so the time includes releasing the image and state and
    // writing the result list.
    UpdateThroughput(request.ResultCount, ElapsedMs(start, platform::ProcessClockMs()));
    counters.TotalReported += request.ResultCount;
    return 0;
}

// Takes in and filters the image like the main path, but applies neither negation nor per-call
// dumps and writes no result records.
std::int32_t RunLegacyPath(const runtime::Settings& settings, BarcodeRequest& request) {
    CallCounters& counters = GlobalCounters();
    const std::int32_t start = platform::ProcessClockMs();
    ++counters.Calls;
    const bool useRequest = request.UseEngineDefaults == 0;
    if (useRequest) ApplyRequestDefaults(request, Path::Legacy);

    image::ImageOwner image;
    std::int32_t code = TakeImageIn(request, Path::Legacy, image);
    if (code != 0) return code;
    if ((settings.OptionWord & runtime::kOptionDumpImages) != 0) {
        tiff::WriteTiffG4("c:\\bctest.tif", image.get(), nullptr);
    }

    StateOwner state = CreateState(settings, code);
    if (state == nullptr) return code;
    if (useRequest) CopyRequestToState(request, *state, Path::Legacy);
    RunFilterStage(image.get(), settings.FilterMask, true, settings.OptionWord);

    // No reader runs on this path.  A negative capacity leaves ResultCount
    // as the caller had it, so the statistics count the call as 0 results.
    std::int32_t reported = 0;
    if (request.ResultCapacity >= 0) {
        request.ResultCount = 0;
    } else {
        TraceNoRoom(0, request.ResultCapacity);
    }
    // Released by hand before the clock is read, so the elapsed time includes the release, as on
    // the main path.
    state.reset();
    image.reset();
    UpdateThroughput(reported, ElapsedMs(start, platform::ProcessClockMs()));
    counters.TotalReported += reported;
    return 0;
}

// Shortens a full record to the compact layout, which has no TextLength field. A text of 150
// characters keeps its first 100, and a text with a zero byte inside ends there.
void ToCompact(const BarcodeResult& full, BarcodeResultCompact& compact) {
    std::memcpy(compact.Corners, full.Corners, sizeof compact.Corners);
    compact.SymbologyType = full.SymbologyType;
    std::memset(compact.SymbologyName, 0, sizeof compact.SymbologyName);
    std::memcpy(compact.SymbologyName, full.SymbologyName,
                strnlen(full.SymbologyName, sizeof compact.SymbologyName - 1));
    // A bounded copy of 100 bytes: zero-padded, no terminator for long texts.
    std::memset(compact.Text, 0, sizeof compact.Text);
    std::memcpy(compact.Text, full.Text, strnlen(full.Text, sizeof compact.Text));
    compact.Confidence = full.Confidence;
    compact.Angle = full.Angle;
    compact.CheckOk = full.CheckOk;
    compact.WhiteBars = full.WhiteBars;
}

}  // namespace

// The order must follow the members of Readers. Pdf417 and QrCode have the same signature, so
// swapping those two would still compile.
Readers LibraryReaders() {
    return {&linear::ReadBarCode, &pdf417::ReadPdf417, &datamatrix::ReadDataMatrix, &postnet::ReadPostNet,
            &qrcode::ReadQrCode};
}

// Returns the one shared table, created on first use. Nothing here guards an assignment to it, so
// readers must be replaced while no call is running.
Readers& ActiveReaders() {
    static Readers readers = LibraryReaders();
    return readers;
}

CallCounters& GlobalCounters() {
    static CallCounters counters;
    return counters;
}

std::int32_t ProcessBarcode(BarcodeRequest* request, void* results) {
    if (request == nullptr || results == nullptr) return TALV_ERR_BAD_REQUEST;
    // The settings as they are when the call starts hold for the whole call,
    // whatever other threads set meanwhile.
    const runtime::Settings settings = GlobalSettings().Snapshot();
    // The host's array is not passed on here, so the legacy path leaves it untouched.
    if ((settings.OptionWord & runtime::kOptionMainPath) == 0) return RunLegacyPath(settings, *request);
    std::int32_t selector = 0;
    // The host must store the selector before every call: it shares its bytes with the first
    // corner of the first record, which a reported result overwrites. Copying it with memcpy makes
    // no demand on the alignment of the array.
    std::memcpy(&selector, results, sizeof selector);
    if (selector == kFullLayoutSelector) return RunMainPath(settings, *request, static_cast<BarcodeResult*>(results));

    // Compact layout: the main path fills a temporary array of full records.
    const std::size_t capacity = request->ResultCapacity > 0 ? static_cast<std::size_t>(request->ResultCapacity) : 0;
    // Keeps the byte count below from wrapping. With a 32-bit size_t the limit is 4294967295 /
    // 3216 = 1335499 records.
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(BarcodeResult)) return TALV_ERR_NO_MEMORY;
    auto* full = static_cast<BarcodeResult*>(platform::AllocGlobalBlock(capacity * sizeof(BarcodeResult)));
    if (full == nullptr) return TALV_ERR_NO_MEMORY;
    const std::int32_t code = RunMainPath(settings, *request, full);
    auto* compact = static_cast<BarcodeResultCompact*>(results);
    for (std::int32_t i = 0; i < request->ResultCount && static_cast<std::size_t>(i) < capacity; ++i) {
        // Records are 192 bytes apart in the host's array but 3216 in the temporary one, so each
        // is converted singly.
        ToCompact(full[i], compact[i]);
    }
    platform::FreeGlobalBlock(full);
    return code;
}

// The string is applied to the request first, so its settings are in place before ProcessBarcode
// takes its snapshot. The result of SetParmStr is not looked at, and recognition runs either way.
std::int32_t ProcessBarcodeStr(const char* parameters, BarcodeRequest* request, void* results) {
    if (request == nullptr) return TALV_ERR_BAD_REQUEST;
    SetParmStr(parameters, request);
    return ProcessBarcode(request, results);
}

}  // namespace talv::api
