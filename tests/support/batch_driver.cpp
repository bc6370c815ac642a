// A batch run as APPLY runs it, in a process of its own that a test can
// kill at any moment: the files of a folder each renamed by toggling the
// first letter of its name ('f' <-> 'g'), the plan checked as a whole, the
// batch recorded in the state folder, the renames made in order, the record
// removed.
//
//   batch_driver STATE_FOLDER FOLDER [MODE]
//
// It writes "recorded" to its output once the record is on the disk.
// MODE "pause-at-end" stops the process (SIGSTOP) after the last rename,
// before the record is removed. MODE "respell" changes the case of the
// first letter instead ('f' -> 'F'), through a temporary name as on a
// volume that ignores case, and stops the process between the two steps
// of the first change. MODE "respell-on-volume" does the same on a folder
// of a volume that really ignores case (FAT through FUSE), whose own
// renames and lookups decide that each is a change of case. MODE
// "toggle-case" changes the case of the first letter ('f' <-> 'F') on such
// a volume without stopping. MODE "undo" runs the batch to its end and then
// its undo, and writes "recorded" as the undo's renames begin (its record
// written first). MODE "take-back" is the next start instead: it takes
// back the unfinished batches of the state folder, answering Yes, and
// writes "recorded" as the renames of a take-back begin. MODE
// "stop-after-link", on a volume with hard links but no no-replace rename
// (NTFS through ntfs-3g), stops the process between the link and the
// unlink of the first rename.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "answering_host.hpp"
#include "core/apply_changes.hpp"
#include "core/batch.hpp"
#include "core/check_plan.hpp"
#include "core/journal.hpp"
#include "core/messages.hpp"
#include "core/recovery.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"
#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "system_forwarding.hpp"

namespace quorvane {
namespace {

// Whether the folder's volume ignores case, or only the batch acts as if
// it did.
enum class Volume { IgnoresCase, ActsAsIfItIgnoredCase };

// The batch's file system, whose changes of case go through a temporary
// name: the direct rename finds the file under the new spelling, as on a
// volume that ignores case (the volume's own answer, or one made up here).
// The process stops before the second step.
class RespellingFileSystem final : public testing::SystemForwarding {
public:
    RespellingFileSystem(const std::string& folder, Volume volume)
        : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          calls_(system_rename_calls())
    {
        calls_.rename_no_replace = [volume](const FolderHandle& at, const char* from,
                                            const char* to) {
            const auto temporary = [](std::string_view name) {
                return is_temporary_name(name, process_id());
            };
            if (volume == Volume::ActsAsIfItIgnoredCase && !temporary(from) && !temporary(to)) {
                return ENTRY_EXISTS_ERROR;
            }
            if (temporary(from)) {
                ::raise(SIGSTOP);
            }
            return system_rename_calls().rename_no_replace(at, from, to);
        };
    }
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        return quorvane::change_spelling(folder_, FilePath(from).name().data(),
                                         std::string(FilePath(to).name()).c_str(), calls_);
    }

private:
    FolderHandle folder_;
    RenameCalls calls_;
};

// A host that answers Yes and writes "recorded" as renames back begin.
testing::AnsweringHost telling_host()
{
    testing::AnsweringHost host(Answer::Yes);
    host.on_run = [](const std::string& line) {
        if (line.starts_with("Renaming back")) {
            std::fputs("recorded\n", stdout);
            std::fflush(stdout);
        }
    };
    return host;
}

// The batch's file system, whose renames stop the process once, between
// the link of the new name and the unlink of the old one.
class LinkStoppingFileSystem final : public testing::SystemForwarding {
public:
    explicit LinkStoppingFileSystem(const std::string& folder)
        : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          calls_(system_rename_calls())
    {
        calls_.link = [stopped = false](const FolderHandle& at, const char* from,
                                        const char* to) mutable {
            const SystemError error = system_rename_calls().link(at, from, to);
            if (!error && !stopped) {
                stopped = true;
                ::raise(SIGSTOP);
            }
            return error;
        };
    }
    SystemError rename(const std::string& from, const std::string& to) override
    {
        return rename_without_replacing(folder_, FilePath(from).name().data(),
                                        std::string(FilePath(to).name()).c_str(), calls_);
    }

private:
    FolderHandle folder_;
    RenameCalls calls_;
};

int run(const std::string& state, const std::string& folder, std::string_view mode)
{
    SystemFileSystem system;
    if (mode == "take-back") {
        testing::AnsweringHost host = telling_host();
        recover_unfinished(host, system, state);
        return 0;
    }
    Result<std::vector<std::string>> names = system.entries(folder);
    if (!names) {
        std::fprintf(stderr, "cannot list %s\n", folder.c_str());
        return 2;
    }
    std::sort(names.value().begin(), names.value().end());
    const bool pretend = mode == "respell";
    const bool respell = pretend || mode == "respell-on-volume";
    const bool toggle_case = mode == "toggle-case";
    RenamePlan plan;
    for (const std::string& name : names.value()) {
        std::string renamed = name;
        if (respell) {
            renamed[0] = 'F';
        } else if (toggle_case) {
            renamed[0] = name[0] == 'f' ? 'F' : 'f';
        } else {
            renamed[0] = name[0] == 'f' ? 'g' : 'f';
        }
        plan.push_back({FilePath(folder + "/" + name), decode_name(renamed)});
    }
    RespellingFileSystem respelling(folder,
                                    pretend ? Volume::ActsAsIfItIgnoredCase : Volume::IgnoresCase);
    LinkStoppingFileSystem stopping_after_link(folder);
    RenameFileSystem* chosen = &system;
    if (respell) {
        chosen = &respelling;
    } else if (mode == "stop-after-link") {
        chosen = &stopping_after_link;
    }
    RenameFileSystem& fs = *chosen;
    PlanCheck checked = check_plan(std::move(plan), fs);
    if (pretend) {
        // The check found every new spelling free on this volume, which
        // does not ignore case; the batch is made of changes of case.
        for (Change& change : checked.changes) {
            change.kind = Change::Kind::Respelling;
        }
    }
    if (checked.verdict != PlanCheck::Verdict::Ready) {
        std::fprintf(stderr, "the plan was refused\n");
        return 2;
    }
    if (respell || toggle_case) {
        for (const Change& change : checked.changes) {
            if (change.kind != Change::Kind::Respelling) {
                std::fprintf(stderr, "%s: not a change of case on this volume\n",
                             change.to.native().c_str());
                return 2;
            }
        }
    }
    // What each file is before its rename, read as APPLY's check reads it.
    std::vector<const std::string*> paths;
    for (const Change& change : checked.changes) {
        paths.push_back(&change.from.native());
    }
    const std::vector<FileIdentity> files = system.identity_each(paths, nullptr);
    BatchRecord record;
    if (const SystemError unrecorded =
            record.write(state, folder, checked.changes, files, Direction::Forward)) {
        std::fprintf(stderr, "%s\n", messages::not_recorded(unrecorded).c_str());
        return 3;
    }
    if (mode != "undo") {
        std::fputs("recorded\n", stdout);
        std::fflush(stdout);
    }
    std::vector<FileIdentity> identities;
    const BatchResult result = apply_changes(checked.changes, fs, &identities);
    if (mode == "pause-at-end") {
        ::raise(SIGSTOP);
    }
    if (const SystemError error = record.forget()) {
        std::fprintf(stderr, "The record could not be removed: %s\n", error.describe().c_str());
        return 5;
    }
    if (result.error) {
        std::fprintf(stderr, "%s\n", result.error->message.c_str());
        return 4;
    }
    if (mode == "undo") {
        BatchRenames last_batch = renames_done(checked.changes, std::move(identities), result);
        testing::AnsweringHost host = telling_host();
        if (run_batch(undo_steps(), host, BatchPlace{system, state, folder}, last_batch) !=
            BatchEnd::Done) {
            std::fprintf(stderr, "the undo did not end\n");
            return 6;
        }
    }
    return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fputs(
            "usage: batch_driver STATE_FOLDER FOLDER "
            "[pause-at-end|respell|respell-on-volume|toggle-case|undo|take-back|stop-after-link]\n",
            stderr);
        return 2;
    }
    return quorvane::run(argv[1], argv[2], argc > 3 ? argv[3] : "");
}
