// The pacing benchmarks' stand-in for a stalled program: a child process
// that stops and continues the benchmark now and then.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

// Stops Target for 90-130 ms every 1.7 s until killed.
inline pid_t startStopper(pid_t target) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    unsigned seed = 7;
    for (;;) {
        usleep(1700 * 1000);
        kill(target, SIGSTOP);
        usleep((90 + rand_r(&seed) % 41) * 1000);
        kill(target, SIGCONT);
    }
}
