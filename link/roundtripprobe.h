// Times a link's answer round trip: Count queries one after another, each
// from the moment it leaves to its answer (a query is asked only once it
// may leave at once). The I/O dialog shows it for a network port.
//
// Thread rules: GUI thread only, like the link.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

class Link;

struct RoundTrip {
    int asked = 0;
    int answered = 0;
    double medianMs = 0;
    double maxMs = 0;
};

class RoundTripProbe : public QObject {
public:
    // Each query waits at most TimeoutMs for its answer.
    RoundTripProbe(Link& link, QByteArray query, int count, int timeoutMs = 1000,
                   QObject* parent = nullptr);
    // Done gets the result once every query has its answer or time-out.
    void start(std::function<void(const RoundTrip& result)> done);
    bool running() const { return running_; }

private:
    void askNext();

    Link& link_;
    QByteArray query_;
    int count_;
    int timeoutMs_;
    bool running_ = false;
    int asked_ = 0;
    std::vector<double> times_;
    QElapsedTimer clock_;
    std::function<void(const RoundTrip& result)> done_;
};
