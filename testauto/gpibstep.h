// One test step over GPIB as the engine sends it: a step on another device
// ("@GPIB" + address) opens that device first and the configured one again
// after; a query reads its answer right after the write.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct GpibStepCall {
    QByteArray line;         // the command line, line end included
    bool readAnswer = false; // a query: the answer is read after the write
    bool external = false;   // on the device at Address, not the configured one
    std::int32_t address = 0;
    // The configured device, opened again after an external step.
    std::int32_t homeAddress = 0;
    std::int32_t homeIoType = 0;
    QString homeName; // looked up by it for I/O type 1
};

// The device operations a step is made of (the command channel's, or a
// test's recording).
class GpibDeviceOps {
public:
    virtual ~GpibDeviceOps() = default;
    virtual void newDevice() = 0;
    virtual void openDevice(std::int32_t address, std::int32_t ioType) = 0;
    virtual void write(const QByteArray& line) = 0;
    virtual QByteArray read() = 0;
};

// Makes the calls of one step in their bus order; returns the answer of a
// query (empty when the read failed or timed out, and for a command).
QByteArray runGpibStep(const GpibStepCall& call, GpibDeviceOps& ops);
