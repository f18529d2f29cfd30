// The right to send commands to the source: one client at a time may hold
// it; while one does, the others' commands are refused and their queries
// still go. It goes with its holder when that client leaves.
#pragma once

#include <QObject>
#include <QString>

class RemoteLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // 0: nobody holds it.
    int holder() const { return holder_; }
    // The holder as the status bar names it ("remote 2"); empty when free.
    const QString& holderName() const { return holderName_; }
    bool heldByOther(int client) const { return holder_ != 0 && holder_ != client; }

    // False when another client holds it.
    bool take(int client, const QString& name);
    // False when Client does not hold it.
    bool release(int client);

signals:
    void changed();

private:
    int holder_ = 0;
    QString holderName_;
};
