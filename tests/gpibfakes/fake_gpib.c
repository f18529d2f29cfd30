/* A small stand-in for a GPIB driver library, built in variants to test how
 * the binding loads libraries with missing entries:
 *   FAKE_OMIT_LOCKS  no iblock/iblockx/ibunlock/ibunlockx (as linux-gpib)
 *   FAKE_OMIT_WRITE  no ibwrt
 * Devices: primary address 9 fails with EDVR, 8 with ECFG, any other opens;
 * the name "Device 1" is found. Reads return the answer set with
 * fake_set_answer, else time out. */
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

static int sta, err, cnt;
static char answer[512];
static char last_write[512];
static int clears, locals, timeout_code;

FAKE_EXPORT void fake_set_answer(const char* text) {
    strncpy(answer, text, sizeof answer - 1);
    answer[sizeof answer - 1] = 0;
}
FAKE_EXPORT const char* fake_last_write(void) {
    return last_write;
}
FAKE_EXPORT int fake_clears(void) {
    return clears;
}
FAKE_EXPORT int fake_locals(void) {
    return locals;
}
FAKE_EXPORT int fake_timeout(void) {
    return timeout_code;
}
FAKE_EXPORT void fake_reset(void) {
    sta = err = cnt = clears = locals = timeout_code = 0;
    answer[0] = last_write[0] = 0;
}

FAKE_EXPORT int ThreadIbsta(void) {
    return sta;
}
FAKE_EXPORT int ThreadIberr(void) {
    return err;
}
FAKE_EXPORT int ThreadIbcnt(void) {
    return cnt;
}
FAKE_EXPORT long ThreadIbcntl(void) {
    return cnt;
}

FAKE_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    (void)board;
    (void)sad;
    (void)tmo;
    (void)eot;
    (void)eos;
    if (pad == 9 || pad == 8) {
        sta = 0x8000;
        err = pad == 9 ? 0 : 252;
        return -1;
    }
    sta = 0x0100;
    return 100 + pad;
}
FAKE_EXPORT int ibfind(const char* name) {
    if (name && strcmp(name, "Device 1") == 0) {
        sta = 0x0100;
        return 42;
    }
    sta = 0x8000;
    err = 0;
    return -1;
}
FAKE_EXPORT int ibtmo(int ud, int v) {
    (void)ud;
    timeout_code = v;
    sta = 0x0100;
    return sta;
}
FAKE_EXPORT int ibconfig(int ud, int option, int v) {
    (void)ud;
    (void)option;
    (void)v;
    return 0;
}
FAKE_EXPORT int ibclr(int ud) {
    (void)ud;
    ++clears;
    sta = 0x0100;
    return sta;
}
FAKE_EXPORT int ibloc(int ud) {
    (void)ud;
    ++locals;
    sta = 0x0100;
    return sta;
}
#ifndef FAKE_OMIT_WRITE
FAKE_EXPORT int ibwrt(int ud, const void* buf, long count) {
    (void)ud;
    size_t n = (size_t)count < sizeof last_write - 1 ? (size_t)count : sizeof last_write - 1;
    memcpy(last_write, buf, n);
    last_write[n] = 0;
    cnt = (int)count;
    sta = 0x0100 | 0x2000;
    return sta;
}
#endif
FAKE_EXPORT int ibrd(int ud, void* buf, long count) {
    (void)ud;
    size_t n = strlen(answer);
    if (n == 0) {
        sta = 0x8000 | 0x4000 | 0x0100;
        err = 6;
        cnt = 0;
        return sta;
    }
    if (n > (size_t)count)
        n = (size_t)count;
    memcpy(buf, answer, n);
    cnt = (int)n;
    sta = 0x0100 | 0x2000;
    return sta;
}

#include "unused_entries.inc"
