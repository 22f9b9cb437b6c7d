// Services of the run time that need no backend: environment and folders, files,
// the file search, random numbers and worker threads. All paths are Text (code
// page 936) and are converted to the system's UTF-8 here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "text/text.h"

namespace mf {

// ---- environment and folders ----
// The variable's value; empty when not set.
Text get_env_text(const Text& name);
// The user's music folder, with a trailing "/": XDG_MUSIC_DIR from the environment
// when set to an absolute path, else from user-dirs.dirs in the configuration folder,
// else $HOME/Music/.
Text music_folder();
// The per-user configuration folder, no trailing "/": $XDG_CONFIG_HOME, else $HOME/.config.
Text config_home();

// ---- files ----
// Paths are converted with os_path_from_text (text/encoding.h), so a name that is not
// UTF-8 leads back to its file.
// True when a file or folder of that name exists.
bool path_exists(const Text& path);
// All bytes of the file; empty when it cannot be opened or read, or is no regular
// file (a folder, a pipe, a device), or holds more than `max_bytes` (told from its
// size before anything is read).
Bytes read_entire_file(const Text& path, std::uint64_t max_bytes = UINT64_MAX);
// The same for at most the first `max_bytes` bytes of a file of any size.
Bytes read_file_start(const Text& path, std::size_t max_bytes);
// Creates the folder and every missing folder above it (as mkdir -p); true when it is
// a folder afterwards.
bool create_folder_path(const Text& path);

// ---- the file search ----
// Matches the files (not folders) of one folder against a pattern such as
// "/home/u/Music/*.MP3", the name compared without regard to case; hidden files are
// listed; names come in NTFS order (upper-cased byte order). Subfolders are not searched.
class FileSearch {
public:
    FileSearch();
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;
    // With a pattern: closes a search still open and returns the first match. With the
    // empty text: the next match of the open search; empty when there is none (or no
    // search is open), which closes the search.
    Text next_matching_file(const Text& pattern);
    void close();
    bool is_open() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---- random numbers (thread-safe) ----
// Seeds from the clock.
void seed_random();
// A whole number from `a` to `b`, both included (the bounds are ordered first).
int random_in_range(int a, int b);

// ---- worker threads ----
// A thread started with a cooperative stop: the routine checks `stop_requested()`
// between its steps.
class WorkerThread {
public:
    // Starts the routine at once. When no thread can be created, started() is false
    // and the routine never runs.
    explicit WorkerThread(std::function<void(const std::atomic<bool>& stop)> routine);
    ~WorkerThread();  // requests the stop and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Asks the routine to end between two steps and waits until it has.
    void stop_and_join();
    bool finished() const { return finished_; }
    bool started() const { return started_; }
    // Routines of worker threads that have begun and not yet returned, process-wide
    // (the simulated runtime waits on it).
    static int running_count();
    // The stop flag of the worker thread that calls it; nullptr on any other thread
    // (lets a platform's sleep end early when the worker is asked to stop).
    static const std::atomic<bool>* current_stop();

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mf
