/*
 * Each probe is forked with its standard output and error joined in one pipe, and its text, way of
 * ending and peak memory go into the result at the same index as its argument list. A single loop
 * in runProbes does all the work: it tops up the running children, waits on their pipes, drains
 * them, then reaps those that ended and kills those over time. The ProbeRun methods later pick
 * single lines out of the collected text.
 */
#include "CorpusRunner.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORPUS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature. The call sits in its own #if because a compiler
// without it could not parse it in the #elif line.
#define CORPUS_SANITIZED 1
#endif
#endif

bool sanitizedBuild()
{
#ifdef CORPUS_SANITIZED
    return true;
#else
    return false;
#endif
}

QString ProbeRun::verdict() const
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        if (word == QLatin1String("OK") || word == QLatin1String("ERR") || word == QLatin1String("REFUSED"))
            return word;
    }
    return QString();
}

QString ProbeRun::field(const QString& key) const
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // The space is part of the match, so a longer word that begins with key is passed over.
        // "DIFF 3" with key "DIFF" gives "3".
        if (line.startsWith(key + QLatin1Char(' ')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QString ProbeRun::describe() const
{
    QString text = arguments.join(QLatin1Char(' '));
    if (hung)
        text += QStringLiteral(" [hung]");
    if (signal != 0)
        text += QStringLiteral(" [signal %1]").arg(signal);
    if (exited)
        text += QStringLiteral(" [exit %1]").arg(exitCode);
    return text + QStringLiteral(" rss=%1 KB: ").arg(maxRssKb) + output.trimmed();
}

namespace {

struct Child {
    std::size_t index = 0;
    pid_t pid = -1;
    int out = -1;
    // Raw bytes until the child ends: one read may stop in the middle of a UTF-8 character, so
    // decoding waits for the whole text.
    std::string buffer;
    std::chrono::steady_clock::time_point started;
    bool killed = false;
};

// Prepared before fork: the child only calls async-signal-safe functions.
struct Command {
    std::vector<std::string> words;
    std::vector<char*> argv;
};

Command commandFor(const QStringList& arguments)
{
    Command command;
    command.words.push_back(VANTIRO_DECODE_PROBE);
    for (const QString& a : arguments)
        command.words.push_back(QFile::encodeName(a).toStdString());
    // Pointers are taken only once words is complete, since a growing vector would move its
    // strings and leave argv dangling.
    for (std::string& w : command.words)
        command.argv.push_back(w.data());
    command.argv.push_back(nullptr);
    return command;
}

bool startChild(Child& child, Command& command)
{
    int pipeFds[2];
    // The close-on-exec flag drops both pipe ends at exec, while the dup2 copies on 1 and 2 do not
    // carry it and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // Both streams: a sanitizer's or Qt's report then shows in the failure message.
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        execv(command.argv[0], command.argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    close(pipeFds[1]);
    // Non-blocking, so drain returns when the pipe is empty instead of waiting on one child while
    // the others fill theirs.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    child.pid = pid;
    child.out = pipeFds[0];
    child.started = std::chrono::steady_clock::now();
    return true;
}

void drain(Child& child)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(child.out, chunk, sizeof chunk);
        if (got <= 0)
            break;
        child.buffer.append(chunk, std::size_t(got));
    }
}

} // namespace

std::vector<ProbeRun> runProbes(
    const std::vector<QStringList>& argumentLists, int parallel, int timeoutSeconds)
{
    std::vector<ProbeRun> runs(argumentLists.size());
    std::vector<Command> commands;
    commands.reserve(argumentLists.size());
    for (const QStringList& arguments : argumentLists)
        commands.push_back(commandFor(arguments));
    std::vector<Child> running;
    std::size_t next = 0;
    while (next < argumentLists.size() || !running.empty()) {
        // Needs parallel to be at least 1, or no child would ever start and the outer loop would
        // not end. With 5 lists and parallel 2, probe 2 starts once 0 or 1 is reaped.
        while (next < argumentLists.size() && int(running.size()) < parallel) {
            runs[next].arguments = argumentLists[next];
            Child child;
            child.index = next;
            if (startChild(child, commands[next]))
                running.push_back(std::move(child));
            else
                runs[next].output = QStringLiteral("could not start the probe");
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Child& child : running)
            fds.push_back(pollfd { child.out, POLLIN, 0 });
        // The 50 ms limit lets exits and timeouts be noticed even when no child writes.
        poll(fds.data(), nfds_t(fds.size()), 50);
        for (auto it = running.begin(); it != running.end();) {
            Child& child = *it;
            drain(child);
            int status = 0;
            rusage usage {};
            // wait4 gives the usage of this one child; WNOHANG makes it return 0 while the child
            // still runs.
            const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
            if (done == child.pid) {
                // Catches what the child wrote between the drain above and its end.
                drain(child);
                close(child.out);
                ProbeRun& run = runs[child.index];
                run.output = QString::fromUtf8(child.buffer.data(), qsizetype(child.buffer.size()));
                // The probe's own figure leaves out the pages it shared with this process
                // before exec, which the kernel's rusage counts.
                const QString peak = run.field(QStringLiteral("PEAK"));
                run.maxRssKb = peak.isEmpty() ? usage.ru_maxrss : peak.toLong();
                run.hung = child.killed;
                if (WIFEXITED(status)) {
                    run.exited = true;
                    run.exitCode = WEXITSTATUS(status);
                } else if (WIFSIGNALED(status) && !child.killed) {
                    run.signal = WTERMSIG(status);
                }
                it = running.erase(it);
                continue;
            }
            if (!child.killed
                && std::chrono::steady_clock::now() - child.started > std::chrono::seconds(timeoutSeconds)) {
                // The killed child stays in the list until a later pass reaps it, and the flag
                // keeps it from being signalled again.
                kill(child.pid, SIGKILL);
                child.killed = true;
            }
            ++it;
        }
    }
    return runs;
}
