#include "core/apply_changes.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "base/prefetch.hpp"
#include "base/threads.hpp"
#include "core/left_astray.hpp"
#include "core/messages.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

namespace {

// Renames in order and stops at the first failure, calling `renamed(i)`
// after each rename done.
template <class Renamed>
BatchResult rename_each(const std::vector<Change>& changes, RenameFileSystem& fs, Renamed renamed)
{
    BatchResult result;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // The kernel reads both paths of each rename; they lie scattered
        // over the heap. Each rename also pushes the list of changes out of
        // the cache, so the changes whose paths are asked for are asked for
        // first themselves.
        if (i + 2 * PREFETCH_AHEAD < changes.size()) {
            const Change& later = changes[i + 2 * PREFETCH_AHEAD];
            prefetch(&later.from);
            prefetch(&later.to);
        }
        if (i + PREFETCH_AHEAD < changes.size()) {
            prefetch(changes[i + PREFETCH_AHEAD].from.native().data());
            prefetch(changes[i + PREFETCH_AHEAD].to.native().data());
        }
        const Change& change = changes[i];
        const SystemError error = change.kind == Change::Kind::Respelling
                                      ? fs.change_spelling(change.from.native(), change.to.native())
                                      : fs.rename(change.from.native(), change.to.native());
        if (error) {
            result.error = rename_error(error, change.from.native(), change.to.native());
            if (const std::optional<std::string> where = where_left(change, fs)) {
                result.error->message += "\n\n" + messages::left_astray(*where);
                result.left_astray = true;
            }
            return result;
        }
        ++result.done;
        renamed(i);
    }
    return result;
}

// How many renames are done, as the renames publish it to a reader beside
// them, and whether there will be no more. The reader is woken once per
// WAKE_EVERY renames, not per rename, and at the end. A mutex and
// condition variable rather than atomic wait: libstdc++'s atomic wait
// without a futex (MinGW) can lose a notification and leave the reader
// asleep for good.
class RenamesDone {
public:
    struct Seen {
        std::size_t done;
        bool ended;
    };

    void publish(std::size_t done)
    {
        state_.store(done, std::memory_order_release);
        if (done % WAKE_EVERY == 0) {
            wake();
        }
    }
    void end(std::size_t done)
    {
        state_.store(done | ENDED, std::memory_order_release);
        wake();
    }
    std::size_t published() const { return state_.load(std::memory_order_relaxed) & ~ENDED; }
    // What is published now, and what is published once it differs from
    // `before`, waiting for that.
    Seen seen() const { return as_seen(state_.load(std::memory_order_acquire)); }
    Seen seen_after(Seen before)
    {
        const std::size_t was = before.done | (before.ended ? ENDED : 0);
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return state_.load(std::memory_order_acquire) != was; });
        return seen();
    }

private:
    static constexpr std::size_t ENDED = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    static constexpr std::size_t WAKE_EVERY = 32;

    static Seen as_seen(std::size_t state) { return {state & ~ENDED, (state & ENDED) != 0}; }
    void wake()
    {
        {
            const std::lock_guard lock(mutex_);
        }
        woken_.notify_one();
    }

    std::atomic<std::size_t> state_{0};
    std::mutex mutex_;
    std::condition_variable woken_;
};

// The renames of `changes`, with the identity of each renamed file read on
// a second thread a few renames behind (`files` sized for all of them):
// the renames publish how many are done, the reader reads up to there and
// sleeps when it has caught up. Identities it could not read there are
// read here once the renames have ended.
BatchResult rename_and_read_beside(const std::vector<Change>& changes, RenameFileSystem& fs,
                                   std::span<FileIdentity> files)
{
    RenamesDone renames_done;
    std::vector<std::size_t> unread;
    // The first rename whose identity the reader has not dealt with.
    std::size_t next = 0;
    const auto read_beside = [&] {
        for (RenamesDone::Seen seen = renames_done.seen();; seen = renames_done.seen_after(seen)) {
            for (; next < seen.done; ++next) {
                const std::optional<FileIdentity> read =
                    fs.identity_beside(changes[next].to.native());
                if (read) {
                    files[next] = *read;
                } else {
                    unread.push_back(next);
                }
            }
            if (seen.ended) {
                return;
            }
        }
    };
    BatchResult result;
    run_beside(
        [&] {
            // A reader that runs out of memory stops where it is; the
            // identities from there on are read below, once the renames
            // have ended.
            try {
                read_beside();
            } catch (const std::bad_alloc&) {
                return;
            }
        },
        [&] {
            // The reader is told of the end on every way out, a fault
            // included, or it would wait for renames that never come.
            try {
                result =
                    rename_each(changes, fs, [&](std::size_t i) { renames_done.publish(i + 1); });
            } catch (...) {
                renames_done.end(renames_done.published());
                throw;
            }
            renames_done.end(result.done);
        });
    for (const std::size_t i : unread) {
        files[i] = fs.identity(changes[i].to.native());
    }
    for (; next < result.done; ++next) {
        files[next] = fs.identity(changes[next].to.native());
    }
    return result;
}

}  // namespace

BatchResult apply_changes(const std::vector<Change>& changes, RenameFileSystem& fs,
                          std::vector<FileIdentity>* files)
{
    if (files == nullptr) {
        return rename_each(changes, fs, [](std::size_t) {});
    }
    if (!fs.reads_beside_renames() || changes.size() < 2) {
        files->reserve(files->size() + changes.size());
        return rename_each(changes, fs, [&](std::size_t i) {
            files->push_back(fs.identity(changes[i].to.native()));
        });
    }
    const std::size_t first = files->size();
    files->resize(first + changes.size());
    const BatchResult result =
        rename_and_read_beside(changes, fs, std::span(*files).subspan(first));
    files->resize(first + result.done);
    return result;
}

Error rename_error(SystemError error, const std::string& from, const std::string& to)
{
    return Error{RENAME_FAILED, messages::rename_failed(error, from, to)};
}

}  // namespace quorvane
