#pragma once

// A host for batches run without a window, as a program with no one to ask
// would run them: the work runs on the calling thread, every question gets
// the one answer given, and what is asked and told is kept.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/batch.hpp"

namespace quorvane::testing {

class AnsweringHost final : public BatchHost {
public:
    explicit AnsweringHost(Answer answer) : answer(answer) {}

    WorkEnd run(WorkProgress& progress, const ProgressLine& line,
                const std::function<void()>& work) override
    {
        if (on_run) {
            on_run(line ? line(progress) : std::string());
        }
        work();
        return progress.stop_requested() ? WorkEnd::Stopped : WorkEnd::Done;
    }
    bool ask(const std::string& question) override
    {
        asked.push_back(question);
        return answer == Answer::Yes;
    }
    Answer ask_or_cancel(const std::string& question) override
    {
        asked.push_back(question);
        return answer;
    }
    void tell(MessageKind, const std::string& text) override { told.push_back(text); }
    std::optional<Error> rescan() override { return std::nullopt; }
    bool closing() const override { return false; }

    Answer answer;
    std::vector<std::string> asked;
    std::vector<std::string> told;
    // Called with the progress line of each piece of work as it begins.
    std::function<void(const std::string& line)> on_run;
};

}  // namespace quorvane::testing
