/*
 * Reads the kernel's TCP tables for IPv4 and IPv6, keeps the rows whose remote port matches, and
 * reports each row's state and receive queue. The two queries scan those rows for a state or for
 * waiting bytes.
 */
#include "ClientSockets.h"

#include <QFile>
#include <QString>

QList<ClientSockets::Socket> ClientSockets::to(int port)
{
    QList<Socket> found;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        // readLine gives an empty array at end of file, which ends the loop.
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            // sl local_address rem_address st tx_queue:rx_queue ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5)
                continue;
            const QByteArray remote = fields[2];
            // Addresses are written in hex as ADDRESS:PORT, so a remote field ending in :0050 is
            // port 80.
            const qsizetype colon = remote.lastIndexOf(':');
            bool ok = false;
            if (colon < 0 || remote.mid(colon + 1).toInt(&ok, 16) != port || !ok)
                continue;
            Socket socket;
            socket.state = fields[3].toInt(nullptr, 16);
            // The fifth field is tx_queue:rx_queue in hex; the part after the colon is the number
            // of bytes waiting to be read.
            socket.receiveQueue = fields[4].mid(fields[4].indexOf(':') + 1).toLongLong(nullptr, 16);
            found.append(socket);
        }
    }
    return found;
}

bool ClientSockets::anyInState(int port, int state)
{
    for (const Socket& s : to(port)) {
        if (s.state == state)
            return true;
    }
    return false;
}

bool ClientSockets::anyWithBytesWaiting(int port)
{
    for (const Socket& s : to(port)) {
        if (s.receiveQueue > 0)
            return true;
    }
    return false;
}
