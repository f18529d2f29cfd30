/*
 * Sends one test step, opening another device first if needed and reopening the configured one
 * after any answer is read.
 */
#include "gpibstep.h"

QByteArray runGpibStep(const GpibStepCall& call, GpibDeviceOps& ops) {
    if (call.external) {
        ops.newDevice();
        ops.openDevice(call.address, 2);
    }
    ops.write(call.line);
    QByteArray answer;
    if (call.readAnswer)
        answer = ops.read();
    if (call.external) {
        ops.newDevice();
        ops.openDevice(call.homeAddress, call.homeIoType);
    }
    return answer;
}
