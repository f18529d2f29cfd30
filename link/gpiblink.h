// The link over GPIB: every call goes through the session's GPIB queue, so
// the window never waits for the bus. A query is its write and the read
// right after it, as one call; an empty read is a time-out.
//
// Thread rules: GUI thread only; the device is touched by the queue's jobs.
// Diagnostics of the calls arrive as diagnostic() on the GUI thread, before
// the Done of the call that wrote them.
#pragma once

#include "gpibdevice.h"
#include "link.h"

#include <QString>

#include <cstdint>
#include <functional>

class GpibQueue;

class GpibLink : public Link {
    Q_OBJECT
public:
    explicit GpibLink(GpibQueue& queue, QObject* parent = nullptr);

    // The device the link opens; the name is read when an open is posted.
    void setDevice(std::int32_t ioType, std::int32_t address, const QString& name);
    std::int32_t ioType() const { return ioType_; }
    std::int32_t address() const { return address_; }
    const QString& deviceName() const { return name_; }

    QString name() const override;
    QString pollingText(double cycleSeconds) const override;
    QString idleText() const override;
    // Posts the device open; true unless no driver library is loaded.
    bool open(QString* whyNot = nullptr) override;
    bool isOpen() const override { return opened_; }
    void release() override;
    // Releases the descriptor (ibonl(ud, 0)) so the next open opens anew.
    void close() override;
    bool busy() const override;
    bool readsBack() const override { return true; }
    void send(const QByteArray& command) override;
    void ask(const QByteArray& query, QObject* context, AnswerHandler done,
             int timeoutMs = 0) override;

    // Runs Call on the device on the queue, after the calls before it; Done
    // gets its result on the GUI thread unless Context is gone.
    void post(std::function<QByteArray(GpibDevice& device)> call, QObject* context = nullptr,
              std::function<void(const QByteArray& result)> done = {});

    GpibDevice& device() { return device_; }
    GpibQueue& queue() { return queue_; }

signals:
    void diagnostic(const QString& line);
    // A posted open has been made (its diagnostics came before).
    void openDone();

private:
    GpibQueue& queue_;
    GpibDevice device_;
    std::int32_t ioType_ = IO_GPIB_BY_NAME;
    std::int32_t address_ = 0;
    QString name_ = QStringLiteral("Device 1");
    bool opened_ = false;
};
