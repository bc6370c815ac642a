#pragma once

// The record of a batch as a crash leaves it: written before the first
// rename, some renames made, and never removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/journal.hpp"
#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "platform/state_files.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {

// The names in `folder` (none when it is missing), sorted.
inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be listed holds no names for the test.
    static_cast<void>(file_names(folder, names));
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(fs_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(fs_path(path), std::ios::binary | std::ios::trunc) << bytes;
}

// What a placeholder of this process holds, as the rename that made one
// leaves it.
inline std::string placeholder_here() { return placeholder_text(placeholder_token()); }

// What the file of each of `changes` is at its old name, read as APPLY's
// check reads it before the record is written.
inline std::vector<FileIdentity> files_before(const std::vector<Change>& changes)
{
    SystemFileSystem fs;
    std::vector<const std::string*> paths;
    for (const Change& change : changes) {
        paths.push_back(&change.from.native());
    }
    return fs.identity_each(paths, nullptr);
}

// Runs `renames` between writing the record of `changes` in `folder` to
// `state` and removing it, as a batch that ends does. Gives the error that
// kept the record from being written; `renames` has not run then.
inline SystemError run_recorded(const std::string& state, const std::string& folder,
                                const std::vector<Change>& changes,
                                const std::function<void()>& renames)
{
    BatchRecord record;
    if (const SystemError error =
            record.write(state, folder, changes, files_before(changes), Direction::Forward)) {
        return error;
    }
    renames();
    const SystemError removed = record.forget();
    EXPECT_FALSE(removed) << removed.describe();
    return {};
}

// Runs the batch of `changes` in `folder` with its record in `state`, as
// the program does, makes its first `done` renames and then leaves the
// record behind as a crash would. Gives the record's path.
inline std::string crashed_batch(const std::string& state, const std::string& folder,
                                 const std::vector<Change>& changes, std::size_t done)
{
    const std::vector<std::string> before = names_in(state);
    std::string name;
    std::string bytes;
    const std::vector<FileIdentity> files = files_before(changes);
    const SystemError error = run_recorded(state, folder, changes, [&] {
        const std::vector<std::string> names = names_in(state);
        std::vector<std::string> made;
        std::set_difference(names.begin(), names.end(), before.begin(), before.end(),
                            std::back_inserter(made));
        EXPECT_EQ(made.size(), 1u) << "one record while the batch runs";
        if (made.empty()) {
            return;
        }
        name = made[0];
        // The record as the program wrote it. Windows lets no other handle
        // read it while its batch holds it open.
        bytes = encode_journal({process_id(),
                                changes.size(),
                                folder,
                                changes,
                                Direction::Forward,
                                placeholder_token(),
                                files,
                                {}});
#ifndef _WIN32
        EXPECT_EQ(read_bytes(state + PATH_SEPARATOR + name), bytes);
#endif
        SystemFileSystem fs;
        const std::vector<Change> first(changes.begin(),
                                        changes.begin() + static_cast<std::ptrdiff_t>(done));
        EXPECT_EQ(apply_changes(first, fs).done, done);
    });
    EXPECT_FALSE(error) << error.describe();
    EXPECT_EQ(names_in(state), before) << "a batch that ends leaves no record";
    const std::string path = state + PATH_SEPARATOR + name;
    write_bytes(path, bytes);
    return path;
}

}  // namespace quorvane::testing
