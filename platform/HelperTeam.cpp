#include "platform/HelperTeam.h"

#include "platform/Processors.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

struct HelperTeam::Job {
    const std::function<void(int)>* body = nullptr;
    std::function<void(int)> owned; // the body of a started job
    int parts = 0;
    int next = 0; // the next part to hand out; under the team's lock
    int finished = 0; // parts that have run; under the team's lock
    std::condition_variable allDone;
};

struct HelperTeam::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job*> jobs; // jobs with parts left to hand out, oldest first
    int helpers = 0;
};

namespace {

bool callerIsIdle()
{
    return sched_getscheduler(0) == SCHED_IDLE;
}

// Hands out the next part of job, under the team's lock: -1 when none is left. The job's last
// part handed out takes it off the list.
int takePart(std::deque<HelperTeam::Job*>& jobs, HelperTeam::Job& job)
{
    if (job.next >= job.parts)
        return -1;
    const int part = job.next++;
    if (job.next == job.parts)
        std::erase(jobs, &job);
    return part;
}

} // namespace

HelperTeam::HelperTeam(bool idle)
    : m_state(new State)
{
    const int wanted = std::max(0, usableProcessors() - 1);
    for (int i = 0; i < wanted; ++i) {
        try {
            std::thread([this, idle] {
                if (idle) {
                    const sched_param param {};
                    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
                }
                serve();
            }).detach();
            ++m_state->helpers;
        } catch (const std::system_error&) {
            break; // the parts the missing helpers would take run on their callers
        }
    }
}

HelperTeam& HelperTeam::forCaller()
{
    // Made once each and never destroyed: helpers may still be waiting on them at exit.
    static HelperTeam* const normal = new HelperTeam(false);
    if (!callerIsIdle())
        return *normal;
    static HelperTeam* const idle = new HelperTeam(true);
    return *idle;
}

void HelperTeam::start()
{
    forCaller();
}

int HelperTeam::size() const
{
    return m_state->helpers + 1;
}

void HelperTeam::finishPart(Job& job)
{
    const std::lock_guard lock(m_state->mutex);
    if (++job.finished == job.parts)
        job.allDone.notify_all();
}

void HelperTeam::serve()
{
    for (;;) {
        Job* job;
        int part;
        {
            std::unique_lock lock(m_state->mutex);
            m_state->wake.wait(lock, [this] { return !m_state->jobs.empty(); });
            job = m_state->jobs.front();
            part = takePart(m_state->jobs, *job);
        }
        // The job lives until its last part has finished, which this one cannot have yet.
        (*job->body)(part);
        finishPart(*job);
    }
}

void HelperTeam::wait(Job& job)
{
    for (;;) {
        int part;
        {
            const std::lock_guard lock(m_state->mutex);
            part = takePart(m_state->jobs, job);
        }
        if (part < 0)
            break;
        (*job.body)(part);
        finishPart(job);
    }
    std::unique_lock lock(m_state->mutex);
    job.allDone.wait(lock, [&job] { return job.finished == job.parts; });
}

void HelperTeam::run(int parts, const std::function<void(int)>& body)
{
    if (parts <= 0)
        return;
    if (parts == 1 || m_state->helpers == 0) {
        for (int part = 0; part < parts; ++part)
            body(part);
        return;
    }
    Job job;
    job.body = &body;
    job.parts = parts;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->jobs.push_back(&job);
    }
    m_state->wake.notify_all();
    wait(job);
}

HelperTeam::Started HelperTeam::start(int parts, std::function<void(int)> body)
{
    auto job = std::make_unique<Job>();
    job->owned = std::move(body);
    job->body = &job->owned;
    job->parts = std::max(parts, 0);
    if (job->parts > 0 && m_state->helpers > 0) {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->jobs.push_back(job.get());
        }
        m_state->wake.notify_all();
    }
    return Started(this, std::move(job));
}

HelperTeam::Started::Started(HelperTeam* team, std::unique_ptr<Job> job)
    : m_team(team)
    , m_job(std::move(job))
{
}

HelperTeam::Started::Started(Started&&) noexcept = default;

HelperTeam::Started::~Started()
{
    wait();
}

void HelperTeam::Started::wait()
{
    if (m_job)
        m_team->wait(*m_job);
}
