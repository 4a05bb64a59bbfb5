#pragma once

// The process's helper threads: one team, made on first use and kept for the process's life,
// which work spread over threads runs on: the colour conversion (of whole pictures, and of the
// rows while a picture decodes), the picture turns of the decoders and the view, and the rows
// of the display copies and of the direct paint.
//
// The team has as many helpers as the process may keep busy beside the caller
// (usableProcessors() - 1, platform/Processors.h). A job is cut into parts by its caller; the
// helpers and the caller itself take the parts in turn, and run() returns once every part has
// run. A part that no helper takes runs on the caller, so a job finishes even when every helper
// is busy with another job, or none could be started.
//
// Helpers keep the caller's scheduling class: a job of a thread at idle priority (the loader)
// runs on helpers at idle priority, one of any other thread on helpers at the normal one, so a
// read-ahead never takes processor time from the picture being shown. The two kinds are made
// each on its first job.

#include <functional>
#include <memory>

class HelperTeam {
public:
    // The team for the calling thread's scheduling class. Any thread.
    static HelperTeam& forCaller();

    // The threads a job can have at once: the helpers and the caller.
    int size() const;

    // Runs body(part) for each part in [0, parts), on the caller and the helpers, and returns
    // when all have run. body must not throw. Calls may nest (a part may run a job of its own)
    // and may come from several threads at once.
    void run(int parts, const std::function<void(int)>& body);

    class Started;
    // Starts a job on the helpers alone, for parts that wait on work the caller goes on
    // feeding (a decode's rows): the helpers take the parts as they come free, and
    // Started::wait runs on the caller every part none has taken by then.
    Started start(int parts, std::function<void(int)> body);

    // Starts the helpers of the caller's kind now, ahead of their first job.
    static void start();

    HelperTeam(const HelperTeam&) = delete;
    HelperTeam& operator=(const HelperTeam&) = delete;

    struct Job; // one call of run()

private:
    explicit HelperTeam(bool idle);
    void serve();
    void finishPart(Job& job);
    void wait(Job& job);

    struct State;
    State* m_state;
};

// A job of HelperTeam::start. Waited for at the latest when destroyed.
class HelperTeam::Started {
public:
    Started(Started&&) noexcept;
    ~Started();
    // Runs here the parts no helper has taken, and returns once every part has run.
    void wait();

private:
    friend class HelperTeam;
    Started(HelperTeam* team, std::unique_ptr<Job> job);
    HelperTeam* m_team;
    std::unique_ptr<Job> m_job;
};
