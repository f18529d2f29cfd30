// Why a serial port cannot be opened, in one wording for the window, the
// runner and the recorder, and whether waiting for it can help.
#pragma once

#include <QString>

struct PortFacts {
    bool exists = true;
    // A link whose target is missing: the target.
    QString danglingTarget;
    // Exists but is no character device: what it is instead.
    QString notADevice;
    bool permissionDenied = false;
    // The device's group (for the permission hint).
    QString group;
    bool inUse = false;
    // The program holding it, where one could be found.
    QString holderName;
    long holderPid = 0;
    // Anything else the system said.
    QString otherError;
};

struct PortProblem {
    QString text;
    // A missing or unplugged device may come back; permission and a port
    // held by another program do not change by waiting.
    bool waitingHelps = false;
};

// The wording for what was found about Path (the device path tried).
PortProblem describePortProblem(const QString& path, const PortFacts& facts);

// Looks at Path after an open failed: existence, link target, type,
// permission (and the device's group), and the program that holds it: the
// holder of its lock by /proc/locks, else one that has it open by
// /proc/*/fd. OwnPid is left out of the search.
PortFacts examinePort(const QString& path, long ownPid);
