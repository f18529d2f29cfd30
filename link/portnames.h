// Port numbers to device paths.
//
// The settings file and the dialogs speak of COM port numbers. Port N is the
// entry COM<N> of the port directory when it exists (usually a symbolic link
// to /dev/ttyUSB0, /dev/serial/by-id/... or a pty), otherwise /dev/ttyS<N-1>.
// The port directory is $TEZ_PORT_DIR (a relative one from the current
// folder), else tez-control/ports in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
//
// An entry may also be a link whose target is no path but the URL of a port
// across the network, rfc2217://HOST:PORT or socket://HOST:PORT (see
// netportaddress.h): "ln -s rfc2217://portserver-3:2001 COM4", so that
// "ls -l" of the port directory explains every port.
#pragma once

#include <QString>

QString tezPortDirectory();
QString tezPortDevicePath(int port);
// True when the path is a port-directory entry (not the /dev/ttyS fallback).
bool tezPortIsLinked(int port);
// The target of the entry of Port when it names a network port, as the link
// holds it (it may still be malformed); empty for a device.
QString tezPortNetworkTarget(int port);
// The network port's URL, else the device path: what the port reaches.
QString tezPortShownTarget(int port);
// Makes COM<Number> in the port directory a link to Target as it stands
// (creating the directory as needed). Raises std::runtime_error naming the
// entry when it exists already or cannot be made.
void tezLinkPort(int number, const QString& target);
// Makes COM<Number> in the port directory a link to the network port Url
// (creating the directory as needed). Raises std::runtime_error naming the
// entry when it exists already or cannot be made, or saying why Url is no
// network port.
void tezAssignNetworkPort(int number, const QString& url);

// Why the device path of a port cannot be used as a serial port; empty when
// it is a character device (it may still fail to open) or a link to a
// network port (whose open says why not itself). Symbolic links are
// followed.
QString portPathProblem(const QString& path);
