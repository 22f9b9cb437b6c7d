// The playlist's rows and the loader that fills them from the Music folder.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "media/media_length.h"
#include "player/fixed_texts.h"
#include "player/player.h"
#include "tags/tag_reader.h"
#include "text/text_ops.h"

namespace mf {

namespace {

// Files measured at once. Reading a cold disk is mostly waiting for it, so a few at a
// time keep it busy; more would crowd the window thread's core on a small machine.
int measuring_threads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}
// What a file's measuring is asked to read ahead, from its start and from its end,
// when it is not in memory yet.
constexpr std::int64_t kFrontAskedFor = 256 * 1024;
constexpr std::int64_t kEndAskedFor = 4096;
// Files found and not yet measured, at the most.
constexpr std::size_t kFilesAhead = 256;
// Rows waiting for the window thread, at the most, and added in one turn there.
constexpr std::size_t kRowsWaiting = 256;
constexpr int kRowsPerTurn = 64;
// Waits look at the stop request this often (it comes without a signal).
constexpr std::chrono::milliseconds kStopCheck{5};

// Runs `work` on each added path on a few threads of its own, and hands each result to
// `deliver` in the order the paths were added (numbered from 1), one at a time.
template <class Result>
class OrderedWork {
public:
    using Work = std::function<Result(const Text&)>;
    using Deliver = std::function<void(int number, Text path, Result result)>;

    OrderedWork(int threads, const std::atomic<bool>& stop, Work work, Deliver deliver)
        : wanted_threads_(threads), stop_(stop), work_(std::move(work)), deliver_(std::move(deliver)) {}
    ~OrderedWork() { finish(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Waits while many paths wait for their turn.
    void add(Text path) {
        if (wanted_threads_ > 0) start_threads();
        if (threads_.empty()) {
            Result result = work_(path);
            deliver_(static_cast<int>(++first_), std::move(path), std::move(result));
            return;
        }
        std::unique_lock lock(mutex_);
        while (!stop_ && jobs_.size() >= kFilesAhead) space_.wait_for(lock, kStopCheck);
        jobs_.push_back({std::move(path), {}, false});
        ready_.notify_one();
    }

    // Returns once every path added has been handed on, or the threads have stopped
    // at a stop request (each after the path it was working on).
    void finish() {
        {
            std::lock_guard lock(mutex_);
            no_more_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    struct Job {
        Text path;
        Result result;
        bool done;
    };

    // With the first path: a folder without songs starts no thread.
    void start_threads() {
        for (; wanted_threads_ > 0; --wanted_threads_) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // fewer threads; with none, add() does the work itself
            }
        }
        wanted_threads_ = 0;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!stop_ && taken_ == first_ + jobs_.size() && !no_more_) ready_.wait_for(lock, kStopCheck);
            if (stop_ || taken_ == first_ + jobs_.size()) return;
            const std::size_t number = taken_++;
            const Text path = jobs_[number - first_].path;
            lock.unlock();
            Result result = work_(path);
            lock.lock();
            Job& job = jobs_[number - first_];  // still there: only finished jobs leave the front
            job.result = std::move(result);
            job.done = true;
            while (!jobs_.empty() && jobs_.front().done) {
                deliver_(static_cast<int>(++first_), std::move(jobs_.front().path), std::move(jobs_.front().result));
                jobs_.pop_front();
            }
            space_.notify_one();
        }
    }

    int wanted_threads_;
    const std::atomic<bool>& stop_;
    Work work_;
    Deliver deliver_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<Job> jobs_;  // jobs_[k] is path number first_ + k + 1
    std::size_t first_ = 0, taken_ = 0;
    bool no_more_ = false;
};

// Rows ready for the window thread, kept in order until one task there adds those
// waiting, a bounded number a turn: rows measured faster than the window thread adds
// them cost neither a task each nor a long turn.
template <class Row>
class WindowThreadRows : public std::enable_shared_from_this<WindowThreadRows<Row>> {
public:
    WindowThreadRows(Platform& platform, std::function<void(Row&)> add)
        : platform_(platform), add_(std::move(add)) {}

    // Waits while many rows wait, until they are fewer or a stop is requested.
    void push(Row row, const std::atomic<bool>& stop) {
        std::unique_lock lock(mutex_);
        while (!stop && rows_.size() >= kRowsWaiting) space_.wait_for(lock, kStopCheck);
        rows_.push_back(std::move(row));
        if (!scheduled_) {
            scheduled_ = true;
            schedule();
        }
    }

private:
    void schedule() {
        platform_.post([self = this->shared_from_this()] { self->add_waiting(); });
    }

    // On the window thread.
    void add_waiting() {
        for (int k = 0; k < kRowsPerTurn; ++k) {
            Row row;
            {
                std::lock_guard lock(mutex_);
                if (rows_.empty()) {
                    scheduled_ = false;
                    return;
                }
                row = std::move(rows_.front());
                rows_.pop_front();
            }
            space_.notify_one();
            add_(row);
        }
        std::lock_guard lock(mutex_);
        if (rows_.empty())
            scheduled_ = false;
        else
            schedule();
    }

    Platform& platform_;
    std::function<void(Row&)> add_;
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Row> rows_;
    bool scheduled_ = false;
};

}  // namespace

Text FormatLength(int s) {
    const int m = s / 60;
    const int r = s - 60 * m;
    Text minutes = format_as_text(m);
    if (minutes.length() == 1) minutes = Text("0") + minutes;
    const Text seconds = format_as_text(r);
    return minutes + (seconds.length() == 1 ? Text(":0") : Text(":")) + seconds;
}

// The tag and the length of one file: file work that may run on any thread. The
// length comes from the file's own headers, so measuring never touches the device
// that plays the current song. One open serves both, and the length reader goes on
// from the tag at the file's start that the tag reader has loaded.
Player::FileFacts Player::measure_file(const Text& path) {
    DataFile file = open_data_file(path);
    // On a cold disk both ends are asked for at once: the tag reader reads the end
    // first and the start after it, where a picture can make the tag hundreds of KB.
    if (!file.cached(0)) {
        file.will_read(0, kFrontAskedFor);
        file.will_read(file.length() - kEndAskedFor, kEndAskedFor);
    }
    Bytes front;
    TagRecord tag = ReadTagsOfOpenFile(file, &front);
    const int ms = media_length_ms_of_open_file(
        file.descriptor(), static_cast<std::uint64_t>(std::max<std::int64_t>(file.length(), 0)),
        std::span(front.data(), static_cast<std::size_t>(front.length())));
    return {tag.title(), tag.artist(), tag.album(), ms / 1000};
}

int Player::append_row(const Text& path, const FileFacts& facts) {
    ListControl& list = ui().PlaylistView;
    const int R = list.add_row(true);
    const int k = random_in_range(1, 3);
    list.set_cell_image(R, 1, g.g_iconHandles[static_cast<std::size_t>(k)]);
    list.set_cell_text(R, 2, path);
    list.set_cell_text(R, 3, facts.title);
    list.set_cell_text(R, 4, facts.artist);
    list.set_cell_text(R, 5, facts.album);
    list.set_cell_text(R, 6, FormatLength(facts.seconds));
    list.set_cell_image(R, 7, g.g_iconHandles[4]);
    list.set_cell_image(R, 8, g.g_iconHandles[5]);
    return R;
}

int Player::AddPlaylistRow(const Text& path) { return append_row(path, measure_file(path)); }

void Player::LoaderThreadEntry(const std::atomic<bool>& stop) { LoadMusicFolder(stop); }

// Runs on the loader thread. Files are searched here and measured by a few threads at
// once; every change to a control or a global is handed to the window thread, in the
// order the files were found, one whole row at a time. A stop request ends the loader
// between two files (each measuring thread finishes the file it is on).
void Player::LoadMusicFolder(const std::atomic<bool>& stop) {
    platform_.post([this] {
        if (!closing_) ui().LoadingLabel.set_element_visible(true);
    });
    seed_random();

    struct LoadedRow {
        int n = 0;  // 0: no row, the loader's last step
        Text path;
        FileFacts facts;
    };
    auto rows = std::make_shared<WindowThreadRows<LoadedRow>>(platform_, [this](LoadedRow& row) {
        if (closing_) return;
        if (row.n == 0) {
            ui().PlaylistView.refresh();
            ui().LoadingLabel.set_element_visible(false);
            g.g_loaderThread = 0;
#if defined(__GLIBC__)
            // What the measuring threads allocated (tags with pictures among them) went
            // back to allocator arenas of their own, the last of it with the rows just
            // added: hand that memory back to the system.
            malloc_trim(0);
#endif
            return;
        }
        const int R = append_row(row.path, row.facts);
        ui().LoadingLabel.set_caption(fixed_texts().loading_prefix + format_as_text(row.n));
        if (row.n == 1) {
            ui().NowPlayingLabel.set_caption(fixed_texts().now_playing + row.path);
            g.g_currentSongPath = row.path;
            g.g_currentRow = R;
        }
    });
    OrderedWork<FileFacts> measuring(
        measuring_threads(), stop, [](const Text& path) { return measure_file(path); },
        [&rows, &stop](int n, Text path, FileFacts facts) {
            rows->push({n, std::move(path), std::move(facts)}, stop);
        });

    const Text folder = music_folder();
    FileSearch search;
    for (const char* pattern : {"*.MP3", "*.WAV", "*.MID", "*.WMA"}) {
        for (Text name = search.next_matching_file(folder + Text(pattern)); !name.empty();
             name = search.next_matching_file({})) {
            if (stop) break;
            measuring.add(folder + name);
        }
        if (stop) break;
    }
    measuring.finish();
    if (!stop) rows->push({}, stop);
}

}  // namespace mf
