// Runs a body in a forked child with a time limit: for the cases that may
// hang, kill or change the process (POSIX only).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace tavo::test {

// Runs body in a forked child and expects it to finish within the time
// given, without a failed expectation. The child's failures are printed by
// the child; the parent sees them in its exit status.
template <typename F>
void InChild(int seconds, F&& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the child hung for more than " << seconds << " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (see above)";
}

// For a child: files cannot grow past bytes, as on a full disk. The program
// ignores SIGXFSZ, so such a write fails with EFBIG instead of ending it.
inline void FullDiskAt(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{bytes, bytes};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &rl), 0);
}

}  // namespace tavo::test
