#include "core/apply_changes.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "core/left_astray.hpp"
#include "platform/prefetch.hpp"
#include "platform/system_error.hpp"
#include "platform/threads.hpp"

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

// The renames of `changes`, with the identity of each renamed file read on
// a second thread a few renames behind (`files` sized for all of them):
// the renames publish how many are done, the reader reads up to there and
// sleeps when it has caught up. Identities it could not read there are
// read here once the renames have ended.
BatchResult rename_and_read_beside(const std::vector<Change>& changes, RenameFileSystem& fs,
                                   std::span<FileIdentity> files)
{
    // The number of renames done, with ENDED set once there will be no more.
    constexpr std::size_t ENDED = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    // The reader is woken once per this many renames, not per rename.
    constexpr std::size_t WAKE_EVERY = 32;
    // A mutex and condition variable rather than atomic wait: libstdc++'s
    // atomic wait without a futex (MinGW) can lose a notification and
    // leave the reader asleep for good.
    std::atomic<std::size_t> published{0};
    std::mutex wake_mutex;
    std::condition_variable woken;
    const auto wake = [&] {
        {
            const std::lock_guard lock(wake_mutex);
        }
        woken.notify_one();
    };
    std::vector<std::size_t> unread;
    // The first rename whose identity the reader has not dealt with.
    std::size_t next = 0;
    const auto read_beside = [&] {
        for (;;) {
            const std::size_t state = published.load(std::memory_order_acquire);
            for (const std::size_t done = state & ~ENDED; next < done; ++next) {
                const std::optional<FileIdentity> read =
                    fs.identity_beside(changes[next].to.native());
                if (read) {
                    files[next] = *read;
                } else {
                    unread.push_back(next);
                }
            }
            if ((state & ENDED) != 0) {
                return;
            }
            std::unique_lock lock(wake_mutex);
            woken.wait(lock, [&] { return published.load(std::memory_order_acquire) != state; });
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
            const auto end = [&](std::size_t done) {
                published.store(done | ENDED, std::memory_order_release);
                wake();
            };
            try {
                result = rename_each(changes, fs, [&](std::size_t i) {
                    published.store(i + 1, std::memory_order_release);
                    if ((i + 1) % WAKE_EVERY == 0) {
                        wake();
                    }
                });
            } catch (...) {
                end(published.load(std::memory_order_relaxed) & ~ENDED);
                throw;
            }
            end(result.done);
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
    // The system's errors are given with their number, which a search
    // finds; the program's own have none worth showing.
    const std::string number =
        error.is_program_error() ? "" : " (error " + std::to_string(error.code()) + ")";
    return Error{Error::Code::RenameFailed, error.describe() + number + ": '" +
                                                path_for_message(from) + "' -> '" +
                                                path_for_message(to) + "'"};
}

}  // namespace quorvane
