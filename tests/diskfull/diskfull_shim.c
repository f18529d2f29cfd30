/* Preloaded into the disk-full tests: write(), pwrite() (SQLite's way of
 * writing) and fsync() on a file whose path contains $TEZ_DISK_FULL_PATH
 * fail with ENOSPC, as on a full disk.
 * $TEZ_DISK_FULL_CALL picks the failing call ("write", the default, or
 * "fsync"). With $TEZ_DISK_FULL_AFTER (bytes), write() fails only once the
 * file would grow past that size, so a file can fill up while in use.
 * Unset, every call passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) int tez_disk_full_shim_loaded = 1;

static int should_fail(int fd, const char* call) {
    const char* pattern = getenv("TEZ_DISK_FULL_PATH");
    if (!pattern || !*pattern)
        return 0;
    const char* which = getenv("TEZ_DISK_FULL_CALL");
    if (strcmp(which && *which ? which : "write", call) != 0)
        return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, path, sizeof path - 1);
    if (len <= 0)
        return 0;
    path[len] = '\0';
    return strstr(path, pattern) != NULL;
}

/* The disk is full only past $TEZ_DISK_FULL_AFTER bytes, when it is set. */
static int beyond_room(int fd, size_t count) {
    const char* after = getenv("TEZ_DISK_FULL_AFTER");
    if (!after || !*after)
        return 1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 || (long long)at + (long long)count > atoll(after);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (count > 0 && should_fail(fd, "write") && beyond_room(fd, count)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buf, count);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buf, size_t count,
                                                         off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    if (count > 0 && should_fail(fd, "write")) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buf, count, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buf, size_t count,
                                                       off_t offset) {
    return pwrite64(fd, buf, count, offset);
}

__attribute__((visibility("default"))) int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (should_fail(fd, "fsync")) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd);
}
