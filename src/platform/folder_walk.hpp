#pragma once

// The subfolders of a recursive walk, listed by several threads at once
// while their listings wait for the volume. What listing one folder means
// is the system's (posix/ and windows/ listing.cpp); who takes which folder,
// how many list at once and how their files come together is shared here.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/work_progress.hpp"
#include "platform/path_list.hpp"
#include "platform/walk_threads.hpp"

namespace quorvane {

// What became of one pending subfolder.
enum class Listed {
    Whole,
    // It could not be opened or read, or it is its own ancestor: it is
    // skipped with everything below it.
    Skipped,
    // The process had no descriptor left to open it (EMFILE, ENFILE): it
    // may be listed once another folder of the walk has closed.
    NoDescriptor,
};

// The subfolders of a recursive walk, listed by several threads: each takes
// the newest pending folder (depth first, which keeps few folders open),
// lists it and hands back the subfolders it found. The walk ends when
// nothing is pending and no thread is listing.
//
// `Lister` is the system's part, shared by the threads:
//   Folder                 a pending subfolder, made by the lister
//   list(folder, files, subfolders, progress)
//                          lists it: its files to `files`, its subfolders to
//                          `subfolders`; gives a Listed
//   close_parents(pending) closes the folders that the pending ones are
//                          opened relative to; false when none was open
//   Gauge gauge()          a gauge for one thread (wait_gauge.hpp), whose
//                          mostly_waiting() after each listing says whether
//                          the listings waited for the volume, and
//                          restart() after the thread waited for work
//
// It starts with the calling thread and adds a thread whenever folders wait
// that no idle thread will take, up to `width_` threads listing at once:
// WalkThreads::while_fast at first, one more for each listing that mostly
// waited, up to WalkThreads::while_waiting. A folder that finds no
// descriptor left is put back and the width shrinks by one for good, so
// that the walk lists what a walk of fewer folders at once would. Folders
// listed at once also leave more parents open for their subfolders than a
// walk of one folder at a time; a thread that finds no descriptor while it
// lists alone closes those parents, whose subfolders are then opened by
// their paths, and tries again. A folder that still finds none is skipped,
// as one that cannot be opened.
template <class Lister>
class SubfolderWalk {
public:
    using Folder = typename Lister::Folder;

    SubfolderWalk(Lister& lister, std::vector<Folder> pending, WalkThreads threads,
                  std::string root, WorkProgress* progress)
        : lister_(lister),
          pending_(std::move(pending)),
          width_(std::max(1u, std::min(threads.while_fast, threads.while_waiting))),
          most_(std::max(width_, threads.while_waiting)),
          root_(std::move(root)),
          progress_(progress)
    {
    }

    // Runs the walk here and on the threads it starts; the files go to
    // `files`, whose root is the walk's, this thread's first.
    void run(PathList& files)
    {
        work(files);
        std::vector<std::jthread> helpers;
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
            helpers = std::move(helpers_);
        }
        helpers.clear();  // joins them
        for (const PathList& found : helper_files_) {
            files.append(found);
        }
    }

private:
    // One thread's share of the walk; its files go to `files`.
    void work(PathList& files)
    {
        auto gauge = lister_.gauge();
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto ready = [&] {
                return stop_requested(progress_) || busy_ == 0 ||
                       (!pending_.empty() && busy_ < width_);
            };
            if (!ready()) {
                changed_.wait(lock, ready);
                // Time spent idle says nothing about the volume.
                gauge.restart();
            }
            if (stop_requested(progress_) || pending_.empty()) {
                changed_.notify_all();
                return;
            }
            Folder folder = std::move(pending_.back());
            pending_.pop_back();
            ++busy_;
            start_threads();
            lock.unlock();

            std::vector<Folder> subfolders;
            const Listed listed = lister_.list(folder, files, subfolders, progress_);
            const bool waited = gauge.mostly_waiting();

            lock.lock();
            if (listed == Listed::NoDescriptor) {
                // Put back first, so that its own parent closes too.
                pending_.push_back(std::move(folder));
                if (busy_ > 1) {
                    most_ = width_ = busy_ - 1;
                } else if (lister_.close_parents(pending_)) {
                    most_ = width_ = 1;
                } else {
                    folder = std::move(pending_.back());
                    pending_.pop_back();
                }
            }
            // Once this folder is listed its parent may close, unless its
            // siblings still wait.
            folder = Folder{};
            // Pushed in reverse, so the first subfolder is listed next.
            std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(pending_));
            --busy_;
            if (waited && width_ < most_) {
                ++width_;
            }
            start_threads();
            changed_.notify_all();
        }
    }

    // Starts threads while more folders wait than idle threads will take,
    // up to the width. When the system cannot start one, the threads that
    // run do the work.
    void start_threads()
    {
        while (!finished_ && threads_ < width_ && pending_.size() > threads_ - busy_) {
            try {
                PathList& files = helper_files_.emplace_back(root_);
                try {
                    helpers_.emplace_back([this, &files] { work(files); });
                } catch (...) {
                    helper_files_.pop_back();
                    throw;
                }
            } catch (const std::system_error&) {
                most_ = width_ = threads_;
                return;
            }
            ++threads_;
        }
    }

    Lister& lister_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Folder> pending_;
    unsigned busy_ = 0;     // threads listing a folder
    unsigned threads_ = 1;  // threads taking folders, the calling one included
    unsigned width_;        // how many may list at once
    unsigned most_;         // how wide the walk may grow
    bool finished_ = false;
    std::string root_;
    // Each helper's files, in the order they started; a deque keeps each
    // list in place as more are added.
    std::deque<PathList> helper_files_;
    std::vector<std::jthread> helpers_;
    WorkProgress* progress_;
};

}  // namespace quorvane
