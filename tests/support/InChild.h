#pragma once
// Runs a piece of a test in a child process, so that the limits, signal
// settings and mounts it sets never reach the test runner.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Returns what `body` found (empty when all held), followed by the child's
// end when it did not end normally (a signal, a status other than 0).
inline std::string inChild(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(out[0]);
        const std::string found = body();
        [[maybe_unused]] const ssize_t n = ::write(out[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        found.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) found += " (the child was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (WEXITSTATUS(status) != 0) found += " (the child ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
    return found;
}
