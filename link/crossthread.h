// Handing a call from a worker thread to the thread of a QObject.
#pragma once

#include <functional>

class QObject;

// Runs Call later on Context's thread, through its event queue
// (Qt::QueuedConnection), in the order posted; dropped when Context is gone
// by then. Qt's queue synchronises on futexes that ThreadSanitizer cannot
// see, so the hand-over also holds one mutex while posting, and the
// receiving side takes it before running Call: what the poster wrote
// (Call's captures) then visibly happens before it is read or destroyed.
void postToThreadOf(QObject* context, std::function<void()> call);
