#pragma once
// What the process table says is still running: for tests that check that stopping a script left
// nothing of its work behind.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <dirent.h>
#include <string>
#include <thread>

namespace orvo::test {

// Running (not zombie) processes that have `envEntry` ("NAME=value") in their environment or whose
// id is listed (one per line) in one of `pidFiles`.
inline QList<long> runningProcesses(const QByteArray &envEntry, const QStringList &pidFiles = {})
{
    QList<long> listed;
    for (const QString &path : pidFiles) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    listed << line.trimmed().toLong();
            }
        }
    }
    QList<long> running;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return running;
    while (const dirent *entry = ::readdir(proc)) {
        bool number = false;
        const long pid = QByteArray(entry->d_name).toLong(&number);
        if (!number)
            continue;
        const QString base = QStringLiteral("/proc/%1/").arg(pid);
        QFile stat(base + QStringLiteral("stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const qsizetype close = fields.lastIndexOf(')');
        if (close < 0 || fields.mid(close + 2, 1) == "Z")
            continue;
        bool marked = listed.contains(pid);
        if (!marked && !envEntry.isEmpty()) {
            QFile environ(base + QStringLiteral("environ"));
            if (environ.open(QIODevice::ReadOnly))
                marked = environ.readAll().split('\0').contains(envEntry);
        }
        if (marked)
            running << pid;
    }
    ::closedir(proc);
    return running;
}

// The same, after giving killed processes up to `grace` to leave the table.
inline QList<long> runningAfter(
    std::chrono::milliseconds grace, const QByteArray &envEntry, const QStringList &pidFiles = {})
{
    const auto until = std::chrono::steady_clock::now() + grace;
    QList<long> running = runningProcesses(envEntry, pidFiles);
    while (!running.isEmpty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = runningProcesses(envEntry, pidFiles);
    }
    return running;
}

} // namespace orvo::test
