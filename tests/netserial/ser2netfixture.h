// tez-sim on a pseudo-terminal, served by ser2net over RFC 2217 and raw TCP
// on loopback ports of the test's own network namespace, and a main window
// whose COM2 is a link to one of them.
#pragma once

#include "../app/mainwindow_fixture.h"

#include "privatenetwork.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

// Why the program could not enter its own network namespace (empty when
// it did); it does so before main, while it has one thread.
const std::string& privateNetworkProblem();

enum class NetKind { Rfc2217, Raw };

inline std::string netKindName(const ::testing::TestParamInfo<NetKind>& info) {
    return info.param == NetKind::Rfc2217 ? "Rfc2217" : "RawTcp";
}

class Ser2netTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(tezInPrivateNetwork()) << privateNetworkProblem();
        SimProcessOptions options;
        options.model = "3p";
        options.meterCom = 0;
        options.portDir = simDir.path().toStdString();
        options.extraArgs = {"--log", simDir.filePath("sim.log").toStdString()};
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->running()) << sim->error();
        server = std::make_unique<Ser2netProcess>(sim->sourcePath());
        ASSERT_TRUE(server->start()) << server->error();
    }
    void TearDown() override {
        // The window lets go of the connection before the server goes.
        MainWindowTest::TearDown();
        tezSetLoopbackUp(true);
        server.reset();
        sim.reset();
    }

    QString url(NetKind kind) const {
        return QString::fromStdString(kind == NetKind::Rfc2217 ? server->rfc2217Url()
                                                               : server->rawUrl());
    }
    // COM<Port> of the program's port directory as a link to the server.
    void linkPort(int port, NetKind kind) const { portDir.link(port, url(kind)); }
    // The lines the source received, as tez-sim logged them.
    QStringList sourceLines() const {
        QFile file(simDir.filePath("sim.log"));
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype at = line.indexOf(" source < ");
            if (at >= 0)
                lines << QString::fromLatin1(line.mid(at + 10));
        }
        return lines;
    }

    QTemporaryDir simDir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netProcess> server;
};
