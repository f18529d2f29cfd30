// Port numbers to device paths.
//
// The settings file and the dialogs speak of COM port numbers. Port N is the
// entry COM<N> of the port directory when it exists (usually a symbolic link
// to /dev/ttyUSB0, /dev/serial/by-id/... or a pty), otherwise /dev/ttyS<N-1>.
// The port directory is $TEZ_PORT_DIR (a relative one from the current
// folder), else tez-control/ports in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
#pragma once

#include <QString>

QString tezPortDirectory();
QString tezPortDevicePath(int port);
// True when the path is a port-directory entry (not the /dev/ttyS fallback).
bool tezPortIsLinked(int port);

// Why the device path of a port cannot be used as a serial port; empty when
// it is a character device (it may still fail to open). Symbolic links are
// followed.
QString portPathProblem(const QString& path);
