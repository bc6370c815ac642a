#pragma once

// Long batch work that counts its steps and can be stopped between them:
// the names of a plan, the checks and the renames of a batch, each made
// through a wrapper that WorkProgress sees.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "core/apply_changes.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"

namespace quorvane {

// How a piece of long work ended.
enum class WorkEnd {
    Done,     // it ran to its end
    Stopped,  // the user pressed Stop; what the work made is incomplete
    Closed,   // the window closed or the program is ending
};

// The line that the progress shows for how far a piece of work is, as UTF-8.
using ProgressLine = std::function<std::string(const WorkProgress&)>;
// "Scanning… 412,000 files" while the total is unknown, "Renaming… 41,000
// of 100,000" once it is.
ProgressLine progress_line(std::string what);

// The error a stopped piece of work ends with.
Error stopped_by_user();

// `rule`, counting each name it gives as one step; once a stop is asked
// for, it fails with stopped_by_user, which ends build_plan.
NameRule counted_rule(NameRule rule, WorkProgress& progress);

// A batch's file system that counts each lookup of a list (exist_each,
// identity_each) and each rename as one step; a single lookup is no step. Once a stop is asked for, lookups find nothing, folders cannot be
// read and renames are refused, so that a check ends quickly (its result
// is thrown away) and a batch stops after the rename in progress.
class CountedFileSystem final : public RenameFileSystem {
public:
    CountedFileSystem(RenameFileSystem& fs, WorkProgress& progress) : fs_(fs), progress_(progress)
    {
    }

    Lookup exists(const std::string& path) override;
    // The lookups count in this file system's progress, whatever is given.
    std::vector<Lookup> exist_each(const std::vector<const std::string*>& paths,
                                   WorkProgress* progress) override;
    Result<std::vector<std::string>> entries(const std::string& folder) override;
    NameLimit name_limit(const std::string& folder) override;
    SystemError rename(const std::string& from, const std::string& to) override;
    SystemError change_spelling(const std::string& from, const std::string& to) override;
    // Neither counted nor refused after a stop: a batch reads the identity
    // of each file right after renaming it, as part of that rename, which a
    // stop lets finish.
    FileIdentity identity(const std::string& path) override;
    // Lookups like exist_each: they count in this file system's progress.
    std::vector<FileIdentity> identity_each(const std::vector<const std::string*>& paths,
                                            WorkProgress* progress) override;
    bool is_placeholder(const std::string& path, std::uint64_t token) override
    {
        return fs_.is_placeholder(path, token);
    }
    bool renames_through_placeholders(const std::string& folder) override
    {
        return fs_.renames_through_placeholders(folder);
    }
    SystemError remove_placeholder(const std::string& path, std::uint64_t token) override
    {
        return fs_.remove_placeholder(path, token);
    }
    SystemError remove_second_name(const std::string& path, const std::string& other) override
    {
        return fs_.remove_second_name(path, other);
    }
    bool reads_beside_renames() const override { return fs_.reads_beside_renames(); }
    std::optional<FileIdentity> identity_beside(const std::string& path) override
    {
        return fs_.identity_beside(path);
    }
    // Each item gets a file system that counts and stops as this one does;
    // the items are no steps.
    void run_each(std::size_t count,
                  const std::function<void(RenameFileSystem& fs, std::size_t i)>& work,
                  const WorkProgress* progress) override;

    // Whether a rename was refused because of a stop.
    bool refused_a_rename() const { return refused_; }

private:
    template <class Rename>
    SystemError counted_rename(Rename rename);

    RenameFileSystem& fs_;
    WorkProgress& progress_;
    bool refused_ = false;
};

// What stopped a batch: the error of the rename that failed, or the user's
// stop when the batch was refused its next rename because of it.
Error batch_error(const BatchResult& batch, const CountedFileSystem& fs);

}  // namespace quorvane
