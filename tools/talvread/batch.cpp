/*
 * Reads a list of inputs and prints their results in input order, either in this process or spread
 * over forked workers. process_file gathers one input's output text, error text and counts in a
 * FileReport, which emit prints and adds to the totals. run_workers gets the same reports through
 * pipes, each as a FrameHeader followed by the two texts. run_batch chooses between the two ways;
 * on Windows the plain loop is the only one.
 */
#include "batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "annotate.h"
#include "binarize.h"
#include "image_loader.h"
#include "output.h"

#if !defined(_WIN32)
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvread {

namespace {

#if !defined(_WIN32)
// While the library's trace is on, its lines (written to standard error)
// are caught for the time of one page, so that they reach standard error
// marked with the file and page and in input order, also from workers and
// never through the progress line.
class TraceCapture {
public:
    explicit TraceCapture(bool on) {
        if (!on)
            return;
        // Text still buffered belongs to the real standard error and has to leave before
        // descriptor 2 is moved.
        std::fflush(stderr);
        file_ = std::tmpfile();
        // Without a temporary file nothing is redirected, and the trace goes straight to standard
        // error.
        if (file_ == nullptr)
            return;
        // saved_ keeps the real standard error open while descriptor 2 points at the file. If
        // either step fails, everything is undone and file_ becomes null, which tells finish that
        // there is nothing to restore.
        saved_ = ::dup(2);
        if (saved_ < 0 || ::dup2(::fileno(file_), 2) < 0) {
            if (saved_ >= 0)
                ::close(saved_);
            saved_ = -1;
            std::fclose(file_);
            file_ = nullptr;
        }
    }
    // Two copies would both restore and close the same descriptor.
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    // Harmless after an explicit finish, since file_ is null by then; on an early exit it puts
    // standard error back.
    ~TraceCapture() { finish(); }

    // Restores standard error and returns what was written meanwhile (at
    // most kMaxTrace bytes).
    std::string finish() {
        std::string text;
        if (file_ == nullptr)
            return text;
        // Must come before descriptor 2 is switched back, or buffered trace text would land on the
        // real standard error instead of in the file.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // The duplicated descriptor shares its file offset with file_, so the position is at the
        // end of the trace by now.
        std::rewind(file_);
        char chunk[4096];
        // kMaxTrace is 256 chunks of 4096 bytes and fread fills every chunk but the last, so
        // testing the size before the append does not let the text exceed it.
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0 && text.size() < kMaxTrace;)
            text.append(chunk, got);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    static constexpr std::size_t kMaxTrace = std::size_t(1) << 20;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};
#else
// Catches nothing but has the same interface, so process_file needs no platform branch; the empty
// text adds no messages.
class TraceCapture {
public:
    explicit TraceCapture(bool) {}
    std::string finish() { return {}; }
};
#endif

// Each trace line as a message of its own: "talvread: FILE: page N: LINE".
std::string trace_messages(const std::string& trace, const std::string& where) {
    std::string out;
    std::size_t start = 0;
    while (start < trace.size()) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos)
            end = trace.size();
        // Empty lines are dropped, and a last line without a newline still gets one: "a\n\nb"
        // gives two messages.
        if (end > start)
            out += "talvread: " + where + ": " + trace.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace

FileReport process_file(const Input& input, const Options& options, const RecognizeSettings& settings) {
    FileReport report;
    const std::string shown = input.path == "-" ? std::string("-") : input.path;
    auto fail = [&](const std::string& message) {
        report.failed = true;
        // report.pages counts the pages handed over so far, so a decoding error is put down to the
        // next one: after two pages it names page 3. Before the first page the number is 0 and the
        // text leaves it out.
        const int page = report.pages > 0 ? int(report.pages) + 1 : 0;
        report.err += "talvread: " + shown + ": " + (page ? "page " + std::to_string(page) + ": " : "") + message + "\n";
        if (options.json && !options.quiet)
            report.out += json_error_line(shown, page, message);
    };
    if (!input.error.empty()) {
        fail(input.error);
        return report;
    }
    std::vector<uint8_t> bytes;
    if (std::string reason = read_input(input.path, bytes); !reason.empty()) {
        fail(reason);
        return report;
    }
    // Runs once for each decoded page. If decoding fails later, the output of the pages before it
    // stays in the report.
    std::string reason = decode_image(bytes, [&](Page&& page) {
        ++report.pages;
        // The size is noted before square_pixels, which may change the page; the dimensions read
        // after that call are the resampled ones.
        PageInfo info{shown, int(report.pages), page.width, page.height};
        const SquarePixels factors = square_pixels(page);
        if (factors.resampled()) {
            info.resampled_width = page.width;
            info.resampled_height = page.height;
        }
        const std::string where = shown + ": page " + std::to_string(report.pages);
        TraceCapture capture(trace_enabled());
        PageOutcome outcome;
        bool first = true;
        // The callback may run more than once for a page, and a later reading replaces the earlier
        // outcome. It answers true as soon as a reading has results or a nonzero code.
        const Page bits = read_bilevel(std::move(page), options.binarize, [&](const Page& bilevel) {
            PageOutcome reading = recognize_page(bilevel, settings);
            if (!first) {
                // The time of both readings is the page's time.
                reading.calls.insert(reading.calls.begin(), outcome.calls.begin(), outcome.calls.end());
                // The earlier calls now stand in front, so call numbers move up by their count:
                // after two earlier calls, 0 becomes 2.
                for (Found& found : reading.results)
                    found.call += outcome.calls.size();
            }
            first = false;
            outcome = std::move(reading);
            return !outcome.results.empty() || outcome.code() != 0;
        });
        report.err += trace_messages(capture.finish(), where);
        report.codes += long(outcome.results.size());
        if (!options.annotate_dir.empty()) {
            const std::string path = annotation_path(options.annotate_dir, shown, int(report.pages));
            if (std::string problem = write_png(annotate_page(bits, outcome.results), path); !problem.empty()) {
                // A picture that cannot be written marks the file as failed, but its results are
                // still reported below.
                report.failed = true;
                report.err += "talvread: " + where + ": " + problem + "\n";
            }
        }
        // The annotation shows the bits as they were read; the reported corners
        // are on the file's own pixel grid.
        if (factors.resampled())
            for (Found& found : outcome.results)
                for (int c = 0; c < 4; ++c) {
                    // With a factor of 2, a corner at 301 becomes 150.5 and is rounded to 151.
                    found.corners[2 * c] = int32_t(std::lround(found.corners[2 * c] / factors.x_factor));
                    found.corners[2 * c + 1] = int32_t(std::lround(found.corners[2 * c + 1] / factors.y_factor));
                }
        // Quiet leaves out only the result text; counts, messages and the annotation are already
        // done.
        if (options.quiet)
            return;
        report.out += options.json ? json_line(info, outcome) : text_lines(info, outcome);
    });
    if (!reason.empty())
        fail(reason);
    return report;
}

namespace {

// The progress line is drawn on standard error when it is a terminal and
// the batch is long enough to want one:
//   "12/40 files, 9 codes, 23.4 pages/s, 0:02 left"
class Progress {
public:
    Progress(std::size_t total, bool enabled)
        : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}
    void clear() {
        if (enabled_ && drawn_) {
            // Goes back to the start of the line and erases to its end, so that ordinary output
            // does not mix with leftovers of the progress text.
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }
    void draw(std::size_t done, const BatchTotals& totals) {
        if (!enabled_ || done == 0)
            return;
        // The floor of one microsecond keeps the pages-per-second division below from dividing by
        // zero.
        const double seconds =
            std::max(1e-6, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
        // Assumes the remaining files take the average time so far: 10 of 40 files in 5 seconds
        // leave 0.5 * 30 = 15 seconds.
        const double left = seconds / double(done) * double(total_ > done ? total_ - done : 0);
        std::fprintf(stderr, "\r%s\033[K", progress_text(done, total_, totals.codes, double(totals.pages) / seconds,
                                                          left).c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    std::size_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    bool drawn_ = false;
};

void emit(const FileReport& report, Progress& progress, BatchTotals& totals) {
    progress.clear();
    std::fwrite(report.out.data(), 1, report.out.size(), stdout);
    // Flushed before the messages are written, so that on a shared terminal a file's results come
    // before its errors.
    std::fflush(stdout);
    std::fwrite(report.err.data(), 1, report.err.size(), stderr);
    ++totals.files;
    totals.pages += report.pages;
    totals.codes += report.codes;
    totals.failed += report.failed ? 1 : 0;
}

bool progress_wanted(std::size_t files, const Options& options) {
#if defined(_WIN32)
    (void)files;
    (void)options;
    return false;
#else
    return !options.quiet && files > kProgressMinFiles && ::isatty(2);
#endif
}

#if !defined(_WIN32)

// Travels as raw bytes. Both ends are the same program after a fork, so layout and byte order
// agree.
struct FrameHeader {
    uint64_t out_size;
    uint64_t err_size;
    int64_t pages;
    int64_t codes;
    int64_t failed;
};

// A pipe may take fewer bytes than offered and a signal may interrupt the call, so it goes on
// until everything is written or an error occurs.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// End of file before size bytes counts as failure, which is how the parent notices that a worker
// has ended early.
bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool read_report(int fd, FileReport& report) {
    FrameHeader header{};
    if (!read_all(fd, &header, sizeof header))
        return false;
    // The frames come from our own worker, but a short read must not turn
    // into a huge allocation.
    constexpr uint64_t kMaxText = uint64_t(1) << 30;
    if (header.out_size > kMaxText || header.err_size > kMaxText)
        return false;
    report.out.resize(std::size_t(header.out_size));
    report.err.resize(std::size_t(header.err_size));
    if (!read_all(fd, report.out.data(), report.out.size()) || !read_all(fd, report.err.data(), report.err.size()))
        return false;
    report.pages = long(header.pages);
    report.codes = long(header.codes);
    report.failed = header.failed != 0;
    return true;
}

// Runs in the child and leaves through _exit, so that exit handlers and stdio buffers copied from
// the parent are not run or flushed again.
[[noreturn]] void worker(int fd, std::size_t first, std::size_t step, const std::vector<Input>& inputs,
                         const Options& options, const RecognizeSettings& settings) {
    // With 3 workers and 8 inputs, worker 1 takes inputs 1, 4 and 7. run_workers relies on this
    // same order when it reads the frames.
    for (std::size_t i = first; i < inputs.size(); i += step) {
        const FileReport report = process_file(inputs[i], options, settings);
        const FrameHeader header{report.out.size(), report.err.size(), report.pages, report.codes,
                                 report.failed ? 1 : 0};
        // When the pipe is full this waits until the parent reaches this worker's turn, which
        // limits how far a fast worker runs ahead.
        if (!write_all(fd, &header, sizeof header) || !write_all(fd, report.out.data(), report.out.size()) ||
            !write_all(fd, report.err.data(), report.err.size()))
            ::_exit(3);
    }
    ::_exit(0);
}

BatchTotals run_workers(const std::vector<Input>& inputs, const Options& options, const RecognizeSettings& settings,
                        Progress& progress) {
    BatchTotals totals;
    // run_batch comes here only with more than one job and more than one input, so jobs is at
    // least 2 and safe as a divisor below.
    const std::size_t jobs = std::min<std::size_t>(std::size_t(options.jobs), inputs.size());
    std::vector<int> fds(jobs, -1);
    std::vector<pid_t> pids(jobs, -1);
    // Text still buffered at the fork would be copied into each child, where a later flush could
    // print it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t k = 0; k < jobs; ++k) {
        int pipe_fds[2];
        // After a failed pipe or fork the remaining slots keep their -1, and the parent reads
        // those files itself.
        if (::pipe(pipe_fds) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            break;
        }
        if (pid == 0) {
            ::close(pipe_fds[0]);
            // Read ends of earlier workers are inherited by the fork. Left open here, they would
            // keep those workers from seeing a broken pipe if the parent went away.
            for (std::size_t j = 0; j < k; ++j)
                ::close(fds[j]);
            worker(pipe_fds[1], k, jobs, inputs, options, settings);
        }
        ::close(pipe_fds[1]);
        // With the parent's write end closed, the child holds the only one, so its end shows up as
        // end of file.
        fds[k] = pipe_fds[0];
        pids[k] = pid;
    }
    // Files are dealt to the workers in turn; reading them back in the same
    // turn keeps the output in input order.
    std::vector<bool> alive(jobs, true);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::size_t k = i % jobs;
        FileReport report;
        if (pids[k] <= 0) {
            // That worker could not be started: its share is read here.
            report = process_file(inputs[i], options, settings);
        } else if (!alive[k] || !read_report(fds[k], report)) {
            // After a broken frame the position in the stream is unknown, so nothing more is read
            // from this worker and each of its remaining files gets the same message.
            alive[k] = false;
            // Drops whatever read_report had filled in before it failed.
            report = FileReport{};
            report.failed = true;
            report.err = "talvread: " + inputs[i].path + ": worker process ended unexpectedly\n";
            if (options.json)
                report.out = json_error_line(inputs[i].path, 0, "worker process ended unexpectedly");
        }
        emit(report, progress, totals);
        progress.draw(i + 1, totals);
    }
    for (std::size_t k = 0; k < jobs; ++k) {
        // Closed before the wait: a worker still blocked in a write then gets a broken pipe and
        // ends, where otherwise the wait could hang.
        if (fds[k] >= 0)
            ::close(fds[k]);
        if (pids[k] > 0) {
            int status = 0;
            // Repeated when a signal interrupts it, so that the child is reaped. The status is not
            // examined; lost reports were already noticed while reading.
            while (::waitpid(pids[k], &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    return totals;
}

#endif

}  // namespace

BatchTotals run_batch(const std::vector<Input>& inputs, const Options& options, const RecognizeSettings& settings) {
    Progress progress(inputs.size(), progress_wanted(inputs.size(), options));
    BatchTotals totals;
#if !defined(_WIN32)
    if (options.jobs > 1 && inputs.size() > 1) {
        totals = run_workers(inputs, options, settings, progress);
        progress.clear();
        return totals;
    }
#endif
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        emit(process_file(inputs[i], options, settings), progress, totals);
        progress.draw(i + 1, totals);
    }
    // Leaves no progress line behind for whatever is printed after the batch.
    progress.clear();
    return totals;
}

}  // namespace talvread
