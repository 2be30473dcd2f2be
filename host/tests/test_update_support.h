/*
 * Test code calls ensureApp before anything that needs the Qt event loop, then polls for results
 * with waitUntil. makeKeyPair writes a fresh key pair into a temporary directory the caller owns,
 * and sign uses its secret key to sign a file, leaving the signature beside it. Tool errors become
 * non-fatal test failures, so the test keeps running.
 */
#pragma once
// Shared helpers for the update tests: throwaway minisign keys made with the minisign tool, an
// application object for queued work, and waiting on the event loop.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace orvo::test {

inline void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // These are static because QCoreApplication keeps references to argc and argv for its
        // whole lifetime, which outlasts this call.
        static int argc = 1;
        static char name[] = "orvo_core_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

inline bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for up to 20 ms, then sleeps 1 ms. A predicate that is
        // already true returns without processing any events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs the minisign tool; fails the test when it is missing or fails.
inline bool runMinisign(const QStringList &args, QString *output = nullptr)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (exe.isEmpty()) {
        ADD_FAILURE() << "the minisign tool is not installed (apt-get install minisign)";
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    // Closing stdin means minisign reads end of input instead of waiting for it.
    p.closeWriteChannel();
    // A timeout, a crash or a nonzero exit each count as failure.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "minisign " << args.join(u' ').toStdString() << " failed: " << p.readAll().toStdString();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return true;
}

struct KeyPair {
    QString publicPath;
    QString secretPath;
    QByteArray publicFile() const { return readAll(publicPath); }
    QByteArray publicBase64() const { return publicFile().toBase64(); }
};

inline KeyPair makeKeyPair(const QTemporaryDir &dir, const QString &name)
{
    // The name "a" gives a.pub and a.key inside dir.
    KeyPair k {dir.filePath(name + QStringLiteral(".pub")), dir.filePath(name + QStringLiteral(".key"))};
    // -f overwrites existing files and -W leaves the secret key without a password, so signing
    // needs no prompt.
    runMinisign({QStringLiteral("-G"), QStringLiteral("-f"), QStringLiteral("-W"), QStringLiteral("-p"), k.publicPath,
        QStringLiteral("-s"), k.secretPath});
    return k;
}

enum class SigForm { Prehashed, Plain };

// Signs file and returns the .minisig text.
inline QByteArray sign(const KeyPair &key, const QString &file, SigForm form,
    const QString &trustedComment = QStringLiteral("timestamp:1700000000\tfile:test"))
{
    const QString sigPath = file + QStringLiteral(".minisig");
    // Removing any old signature first means a failed signing run returns empty bytes rather than
    // a stale signature.
    QFile::remove(sigPath);
    QStringList args {QStringLiteral("-S"), QStringLiteral("-s"), key.secretPath, QStringLiteral("-m"), file,
        QStringLiteral("-x"), sigPath, QStringLiteral("-t"), trustedComment};
    // -l asks minisign for the legacy format, which signs the file itself rather than its hash.
    if (form == SigForm::Plain)
        args.append(QStringLiteral("-l"));
    runMinisign(args);
    return readAll(sigPath);
}

} // namespace orvo::test
