#include <atomic>
#include <string>

#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"

namespace quorvane {
namespace {

// Tries temporary names until one is free; gives no error with `name` set, or the
// error of the first rename that failed for another reason than a taken name.
SystemError rename_to_temporary(const FolderHandle& folder, const char* from, std::string& name,
                                const RenameCalls& calls)
{
    static std::atomic<unsigned> counter{0};
    constexpr int ATTEMPTS = 100;
    SystemError error;
    for (int i = 0; i < ATTEMPTS; ++i) {
        name =
            ".quorvane-" + std::to_string(process_id()) + "-" + std::to_string(counter++) + ".tmp";
        error = rename_without_replacing(folder, from, name.c_str(), calls);
        if (!is_taken(error)) {
            break;
        }
    }
    return error;
}

// Gives `from` the name `to` through a temporary name; the file is back
// under `from` when the second step fails.
SystemError through_temporary(const FolderHandle& folder, const char* from, const char* to,
                              const RenameCalls& calls)
{
    std::string temporary;
    if (const SystemError error = rename_to_temporary(folder, from, temporary, calls)) {
        return error;
    }
    const SystemError error = rename_without_replacing(folder, temporary.c_str(), to, calls);
    if (error) {
        // Put the file back under its old name. Should that fail too, the
        // file keeps the temporary name, and the error says why the batch
        // stopped.
        // FIXME: the error then does not say where the file is, and the
        // batch removes its record as after any failure.
        static_cast<void>(rename_without_replacing(folder, temporary.c_str(), from, calls));
    }
    return error;
}

}  // namespace

SystemError change_spelling(const FolderHandle& folder, const char* from, const char* to,
                            const RenameCalls& calls)
{
    // On a volume that ignores case the direct rename mostly fails, since
    // the new spelling finds the file; where it succeeds the system may
    // still have done nothing, taking both names for one entry (some file
    // systems, and Wine, report success and keep the old spelling).
    const SystemError direct = rename_without_replacing(folder, from, to, calls);
    if (!direct && spelled_so(folder, to)) {
        return {};
    }
    if (direct && !is_taken(direct)) {
        return direct;
    }
    if (const SystemError error = through_temporary(folder, from, to, calls)) {
        return error;
    }
    if (spelled_so(folder, to)) {
        return {};
    }
    // The volume spells the name its own way (some store every name in
    // lower case). The file is found under either spelling; it is given its
    // old one back unless the folder shows that already.
    if (!spelled_so(folder, from)) {
        // Either way the file is found under both spellings; a failure here
        // leaves it under the new one, which the error below reports.
        static_cast<void>(through_temporary(folder, to, from, calls));
    }
    return SPELLING_NOT_KEPT_ERROR;
}

}  // namespace quorvane
