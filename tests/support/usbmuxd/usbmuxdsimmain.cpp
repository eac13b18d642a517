// usbmuxd-sim <socket path>: a simulated usbmuxd daemon for whole-process tests and benchmarks.
//
// Serves the usbmuxd plist protocol on the unix socket (point libusbmuxd at it with
// USBMUXD_SOCKET_ADDRESS=UNIX:<socket path>) and takes one command per line on standard input:
//   attach <device> [listens|refuses|drops|stalls] [port]  plug a device in (default: listens on 57007)
//   detach <device>                                  unplug it
//   behave <device> listens|refuses|drops|stalls    change what its app does on the next connect
//   send <device> <type> <tag> [<base64 payload>|-]  the app sends a frame on its latest channel
//   sendfile <device> <type> <tag> <path>            the same with the payload read from a file
//   sendraw <device> <base64 bytes>                  the app writes raw bytes (e.g. a malformed header)
//   close <device>                                   the app ends its latest channel
//   attempts <device>                                prints "attempts <device> <total> <accepted>"
//   quit
// It prints, one per line: "ready <socket path>" once listening; "ok <command>" or "error <reason>" per
// command; "connected <device> <port>" when a channel opens; "frame <device> <type> <tag> <length> <base64
// payload|->" per frame the relay sends; "ended <device>" when the relay ends a channel.
#include "usbmuxdsimulator.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace testsupport;

namespace {

std::mutex outputMutex;

void say(const QByteArray &line)
{
    std::lock_guard guard(outputMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<AppBehaviour> behaviourNamed(const QByteArray &name)
{
    if (name == "listens") {
        return AppBehaviour::listens;
    }
    if (name == "refuses") {
        return AppBehaviour::refuses;
    }
    if (name == "drops") {
        return AppBehaviour::drops;
    }
    if (name == "stalls") {
        return AppBehaviour::stalls;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: usbmuxd-sim <socket path>\n");
        return 2;
    }
    UsbmuxdSimulator simulator(QString::fromLocal8Bit(argv[1]));

    std::atomic<bool> stopping = false;
    std::mutex connectionsMutex;
    std::map<quint32, std::shared_ptr<SimulatedDeviceConnection>> latest;
    std::vector<std::thread> readers;

    simulator.setConnectionHandler([&](std::shared_ptr<SimulatedDeviceConnection> connection) {
        say("connected " + QByteArray::number(connection->deviceID()) + ' '
            + QByteArray::number(connection->port()));
        std::lock_guard guard(connectionsMutex);
        latest[connection->deviceID()] = connection;
        readers.emplace_back([connection, &stopping] {
            const QByteArray device = QByteArray::number(connection->deviceID());
            while (!stopping) {
                std::optional<DeviceFrame> frame = connection->readFrame(std::chrono::milliseconds(200));
                if (frame) {
                    say("frame " + device + ' ' + QByteArray::number(frame->type) + ' '
                        + QByteArray::number(frame->tag) + ' ' + QByteArray::number(frame->payload.size())
                        + ' ' + (frame->payload.isEmpty() ? QByteArray("-") : frame->payload.toBase64()));
                } else if (connection->hasEnded()) {
                    say("ended " + device);
                    return;
                }
            }
        });
    });

    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "usbmuxd-sim: %s\n", qPrintable(error));
        return 1;
    }
    say("ready " + QByteArray(argv[1]));

    auto connectionOf = [&](quint32 device) {
        std::lock_guard guard(connectionsMutex);
        const auto found = latest.find(device);
        return found == latest.end() ? nullptr : found->second;
    };

    std::string input;
    while (std::getline(std::cin, input)) {
        const QByteArray line = QByteArray::fromStdString(input).trimmed();
        const QList<QByteArray> words = line.split(' ');
        const QByteArray command = words.value(0);
        const quint32 device = words.value(1).toUInt();
        bool ok = true;
        if (command.isEmpty()) {
            continue;
        } else if (command == "quit") {
            break;
        } else if (command == "attach" && words.size() >= 2) {
            const auto behaviour = behaviourNamed(words.value(2, "listens"));
            ok = behaviour.has_value();
            if (ok) {
                simulator.attach(device, *behaviour, quint16(words.value(3, "57007").toUInt()));
            }
        } else if (command == "detach" && words.size() == 2) {
            simulator.detach(device);
        } else if (command == "behave" && words.size() == 3) {
            const auto behaviour = behaviourNamed(words.value(2));
            ok = behaviour.has_value();
            if (ok) {
                simulator.setBehaviour(device, *behaviour);
            }
        } else if ((command == "send" || command == "sendfile") && words.size() >= 4) {
            std::optional<QByteArray> payload;
            if (command == "sendfile") {
                QFile file(QString::fromLocal8Bit(words.value(4)));
                ok = file.open(QIODevice::ReadOnly);
                payload = file.readAll();
            } else if (words.size() >= 5 && words.value(4) != "-") {
                payload = QByteArray::fromBase64(words.value(4));
            }
            auto connection = connectionOf(device);
            ok = ok && connection
                && connection->writeFrame(words.value(2).toUInt(), words.value(3).toUInt(), payload);
        } else if (command == "sendraw" && words.size() == 3) {
            auto connection = connectionOf(device);
            ok = connection && connection->writeRaw(QByteArray::fromBase64(words.value(2)));
        } else if (command == "close" && words.size() == 2) {
            auto connection = connectionOf(device);
            ok = connection != nullptr;
            if (connection) {
                connection->close();
            }
        } else if (command == "attempts" && words.size() == 2) {
            int accepted = 0;
            const auto attempts = simulator.connectAttempts(device);
            for (const auto &attempt : attempts) {
                accepted += attempt.accepted ? 1 : 0;
            }
            say("attempts " + QByteArray::number(device) + ' '
                + QByteArray::number(qsizetype(attempts.size())) + ' ' + QByteArray::number(accepted));
        } else {
            ok = false;
        }
        say(QByteArray(ok ? "ok " : "error ") + line);
    }

    stopping = true;
    std::vector<std::thread> toJoin;
    {
        std::lock_guard guard(connectionsMutex);
        for (auto &[device, connection] : latest) {
            connection->close();
        }
        toJoin.swap(readers);
    }
    for (auto &reader : toJoin) {
        reader.join();
    }
    return 0;
}
