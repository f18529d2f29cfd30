// The link over GPIB: every call goes through the session's GPIB queue, so
// the window never waits for the bus. A query is its write and the read
// right after it, as one call; an empty read is a time-out.
//
// Queries are paced like the serial link's (AnswerMatcher): one goes no
// sooner than one tick after the previous one left the program for the bus,
// and only after that one's call has ended. A query not yet due waits here,
// and the calls posted after it wait behind it, so the order stays.
//
// Thread rules: GUI thread only; the device is touched by the queue's jobs.
// Diagnostics of the calls arrive as diagnostic() on the GUI thread, before
// the Done of the call that wrote them.
#pragma once

#include "answermatcher.h"
#include "gpibdevice.h"
#include "link.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

class Clock;
class GpibQueue;

class GpibLink : public Link {
    Q_OBJECT
public:
    explicit GpibLink(GpibQueue& queue, QObject* parent = nullptr);
    // Clock paces the queries (tests hand one they drive); it is read on the
    // GPIB worker too, when a query is written.
    GpibLink(GpibQueue& queue, const Clock& clock, QObject* parent = nullptr);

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
    // Releases the descriptor (ibonl(ud, 0)) so the next open opens anew;
    // queries still waiting for their turn end as lost.
    void close() override;
    // A call is on the queue, or a query waits for its turn here.
    bool busy() const override;
    bool queued() const override { return !turns_.empty(); }
    bool readsBack() const override { return true; }

    // Runs Call on the device on the queue, after the calls before it; Done
    // gets its result on the GUI thread unless Context is gone. The gate
    // does not see what Call writes: a caller that writes lines for the
    // source passes them through gate() itself (the test steps).
    void post(std::function<QByteArray(GpibDevice& device)> call, QObject* context = nullptr,
              std::function<void(const QByteArray& result)> done = {});

    GpibDevice& device() { return device_; }
    GpibQueue& queue() { return queue_; }

signals:
    void diagnostic(const QString& line);
    // A posted open has been made (its diagnostics came before).
    void openDone();

protected:
    void sendLine(const QByteArray& command) override;
    void askLine(const QByteArray& query, QObject* context, AnswerHandler done,
                 int timeoutMs) override;

private:
    // Posts what is due, in order, and arms the wake-up for the rest.
    void postDue();
    void postNow(std::function<QByteArray(GpibDevice& device)> call, QObject* context,
                 std::function<void(const QByteArray& result)> done);

    // A query or call waiting for its turn here.
    struct Turn {
        bool query = false;
        std::function<void()> go;
        // Ends a query as lost (on close); nothing when its asker is gone.
        std::function<void()> lose;
    };

    GpibQueue& queue_;
    const Clock& clock_;
    AnswerMatcher matcher_;
    std::deque<Turn> turns_;
    QTimer wake_;
    GpibDevice device_;
    std::int32_t ioType_ = IO_GPIB_BY_NAME;
    std::int32_t address_ = 0;
    QString name_ = QStringLiteral("Device 1");
    bool opened_ = false;
};
