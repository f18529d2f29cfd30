#include "comport.h"
#include "portnames.h"

#include <QFile>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Whether the port could be opened for exclusive use now. The probe opens
// without blocking, and also takes the lock an open port holds, so a port
// in use by this program is not listed even for root (who passes TIOCEXCL).
bool portAccessible(int port) {
    // Whether its server serves can only be told by connecting.
    if (!tezPortNetworkTarget(port).isEmpty())
        return true;
    const bool linked = tezPortIsLinked(port);
    const QByteArray path = QFile::encodeName(tezPortDevicePath(port));
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool usable = isatty(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (usable && !linked) {
        // The built-in ttyS device files exist whether or not a UART is there.
        serial_struct info{};
        usable = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    }
    ::close(fd);
    return usable;
}

} // namespace

void tezEnumAccessiblePorts(QStringList& portList) {
    for (int port = 1; port <= 256; ++port) {
        if (portAccessible(port))
            portList.append(QString::number(port));
    }
}
