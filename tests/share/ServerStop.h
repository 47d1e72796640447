#pragma once

#include <QDirIterator>
#include <QFile>
#include <QList>

#include <csignal>
#include <utility>

#include <sys/types.h>

// The share's server stops answering, as one that hangs or a network that drops every packet: the
// server's process and every process below it, which serve the mounts, are stopped until resume() or
// the end of the scope. Whoever stops it must not touch a mount meanwhile.
class ServerStopped
{
public:
    explicit ServerStopped(qint64 server)
    {
        QList<qint64> family {server};
        for (qsizetype i = 0; i < family.size(); ++i) {
            QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (processes.hasNext()) {
                const QString pid = processes.next().section(u'/', -1);
                QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!statFile.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray stat = statFile.read(4096);
                // The parent is the second field after the name, which ends at the last ')'.
                const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 1 && fields.at(1).toLongLong() == family.at(i))
                    family.append(pid.toLongLong());
            }
        }
        m_stopped = family;
        for (const qint64 pid : m_stopped)
            ::kill(pid_t(pid), SIGSTOP);
    }
    ServerStopped(const ServerStopped &) = delete;
    ServerStopped &operator=(const ServerStopped &) = delete;
    ~ServerStopped() { resume(); }
    void resume()
    {
        for (const qint64 pid : std::exchange(m_stopped, {}))
            ::kill(pid_t(pid), SIGCONT);
    }
    qsizetype processes() const { return m_stopped.size(); }

private:
    QList<qint64> m_stopped;
};
