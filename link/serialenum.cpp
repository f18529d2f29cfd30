#include "portnames.h"
#include "tezcomport.h"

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
bool PortAccessible(int Port) {
    const bool Linked = TezPortIsLinked(Port);
    const QByteArray Path = QFile::encodeName(TezPortDevicePath(Port));
    const int Fd = ::open(Path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return false;
    bool Usable = isatty(Fd) && flock(Fd, LOCK_EX | LOCK_NB) == 0;
    if (Usable && !Linked) {
        // The built-in ttyS device files exist whether or not a UART is there.
        serial_struct Info{};
        Usable = ioctl(Fd, TIOCGSERIAL, &Info) == 0 && Info.type != PORT_UNKNOWN;
    }
    ::close(Fd);
    return Usable;
}

} // namespace

void TezEnumAccessiblePorts(QStringList& PortList) {
    for (int Port = 1; Port <= 256; ++Port) {
        if (PortAccessible(Port))
            PortList.append(QString::number(Port));
    }
}
