// A stand-in for powershell.exe in the script runner's tests. It accepts PowerShell's command line
// (-EncodedCommand with UTF-16LE Base64), checks that the text is built the way the runner builds
// it, speaks the worker's JSON-line protocol when given the worker loop, and instead of PowerShell
// runs a tiny line language:
//
//   print TEXT        one line of output            env NAME      the variable's value or <unset>
//   repeat N TEXT     TEXT N times, one piece       sleep MS      pause
//   forever           never ends                    throw TEXT    fails with TEXT
//   exit CODE         ends the run with CODE        stderr TEXT   raw line on standard error
//   clixml TEXT       TEXT as a serialised error record on standard error
//   garbage           invalid output (worker: a reply that is not JSON; one-shot: invalid UTF-8)
//   rawreply TEXT     (worker) TEXT follows the reply mark; <BOM> stands for U+FEFF
//   host TEXT         TEXT and a line break written at once, as Write-Host does (in the worker:
//                     before the reply, without its mark)
//   partial TEXT      TEXT written at once without a line break
//   bom out|err       a byte-order mark on that stream (one-shot)
//   crash             the process dies at once      mode          "worker" or "oneshot"
//   pid               the process id                now           milliseconds since 1970
//   flood             output without end and without a line break
//   deaf              (worker) after this reply the worker never reads its input again
//   inworker LINE     LINE runs in the worker only; a one-shot run skips it
//   jpeg FILE         FILE's bytes as one "data:image/jpeg;base64,..." line (a screen picture)
//   failif FILE TEXT  fails with TEXT while FILE exists (a test switches a tool to failing mid-run)
//   ifenv NAME LINE   LINE runs only while the variable NAME is set (tells the tools apart)
//   done              ends the script here, successfully
//   stamp FILE        adds the time (milliseconds since 1970) as a line to FILE
//   pidto FILE        adds the process id as a line to FILE
//   child MS FILE     starts a child process that adds its id to FILE.pids, waits MS and then
//                     writes "late" to FILE (work a command leaves running)
//
// Started under another name it misbehaves as a broken shell would: "hang-shell" never answers,
// "crash-shell" dies at start, "garbage-shell" prints garbage and ends.
//
// Tests of the whole program cannot choose the script: every tool sends its real PowerShell text.
// For them, ORVO_STAND_IN_SCRIPT (when set) is run instead of every script that arrives, worker
// and one-shot alike; its lines may be separated by '|' as well as by newlines, e.g.
// "sleep 1500|print cpu 3%|env OV_PATH". The command line is still checked as before.
#include "core/pc_scripts.h"
#include "core/worker_reply.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Failure {
    QString message;
};

struct Exit {
    int code;
};

struct Done { };

enum class Mode { Worker, OneShot };

// Read once at start: a worker request sets its own variables, which must not change it.
std::optional<QString> g_scriptOverride;

QString scriptToRun(const QString &received)
{
    if (!g_scriptOverride)
        return received;
    QString text = *g_scriptOverride;
    text.replace(u'|', u'\n');
    return text;
}

QString xmlEscape(QString text)
{
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    text.replace(u'"', QStringLiteral("&quot;"));
    text.replace(u'\'', QStringLiteral("&apos;"));
    text.replace(QStringLiteral("\n"), QStringLiteral("_x000A_"));
    return text;
}

// The error stream as Windows PowerShell serialises it when its output is redirected.
std::string clixmlRecord(const QString &message)
{
    QString xml = QStringLiteral("#< CLIXML\r\n<Objs Version=\"1.1.0.1\" "
                                 "xmlns=\"http://schemas.microsoft.com/powershell/2004/04\">");
    xml += QStringLiteral("<S S=\"Error\">Exception: Exception: %1_x000D__x000A_</S>").arg(xmlEscape(message));
    xml += QStringLiteral("<S S=\"Error\">At line:3 char:1_x000D__x000A_</S>");
    xml += QStringLiteral("<S S=\"Error\">+ throw &quot;x&quot;_x000D__x000A_</S>");
    xml += QStringLiteral(
        "<Obj S=\"progress\" RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T>"
        "</TN><MS><I64 N=\"SourceId\">1</I64></MS></Obj></Objs>");
    return xml.toStdString();
}

void writeOut(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writeErr(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

void appendLine(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

struct Run {
    Mode mode;
    QStringList output; // worker: collected pieces; one-shot: printed at once
    std::optional<std::string> rawReply;
    bool deaf = false;

    void put(const QString &text)
    {
        if (mode == Mode::Worker)
            output << text;
        else
            writeOut(text.toStdString() + "\n");
    }

    void execute(const QString &script)
    {
        for (const QString &rawLine : script.split(u'\n')) {
            const QString line = rawLine.endsWith(u'\r') ? rawLine.chopped(1) : rawLine;
            if (line.trimmed().isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype space = line.indexOf(u' ');
            const QString command = space < 0 ? line : line.left(space);
            const QString rest = space < 0 ? QString() : line.mid(space + 1);
            if (command == u"print") {
                put(rest);
            } else if (command == u"env") {
                const QByteArray name = rest.toUtf8();
                const char *value = std::getenv(name.constData());
                put(value ? QString::fromUtf8(value) : QStringLiteral("<unset>"));
            } else if (command == u"repeat") {
                const qsizetype gap = rest.indexOf(u' ');
                put(rest.mid(gap + 1).repeated(rest.left(gap).toLongLong()));
            } else if (command == u"sleep") {
                std::this_thread::sleep_for(std::chrono::milliseconds(rest.toLongLong()));
            } else if (command == u"forever") {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            } else if (command == u"throw") {
                throw Failure {rest};
            } else if (command == u"exit") {
                throw Exit {rest.toInt()};
            } else if (command == u"stderr") {
                writeErr(rest.toStdString() + "\n");
            } else if (command == u"clixml") {
                writeErr(clixmlRecord(rest));
            } else if (command == u"garbage") {
                if (mode == Mode::Worker)
                    rawReply = "this is not json {";
                else
                    writeOut("\xff\xfe garbage \xc3\n");
            } else if (command == u"host") {
                writeOut(rest.toStdString() + "\n");
            } else if (command == u"partial") {
                writeOut(rest.toStdString());
            } else if (command == u"rawreply") {
                QString reply = rest;
                reply.replace(QStringLiteral("<BOM>"), QString(QChar(0xFEFF)));
                rawReply = reply.toStdString();
            } else if (command == u"bom") {
                (rest == u"err" ? writeErr : writeOut)("\xEF\xBB\xBF");
            } else if (command == u"crash") {
                std::abort();
            } else if (command == u"mode") {
                put(mode == Mode::Worker ? QStringLiteral("worker") : QStringLiteral("oneshot"));
            } else if (command == u"pid") {
                put(QString::number(::getpid()));
            } else if (command == u"now") {
                put(QString::number(QDateTime::currentMSecsSinceEpoch()));
            } else if (command == u"flood") {
                const std::string chunk(64 * 1024, 'z');
                for (;;)
                    writeOut(chunk);
            } else if (command == u"deaf") {
                deaf = true;
            } else if (command == u"inworker") {
                if (mode == Mode::Worker)
                    execute(rest);
            } else if (command == u"jpeg") {
                QFile file(rest);
                if (!file.open(QIODevice::ReadOnly))
                    throw Failure {QStringLiteral("cannot read %1").arg(rest)};
                put(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(file.readAll().toBase64()));
            } else if (command == u"failif") {
                const qsizetype gap = rest.indexOf(u' ');
                if (QFile::exists(rest.left(gap)))
                    throw Failure {rest.mid(gap + 1)};
            } else if (command == u"ifenv") {
                const qsizetype gap = rest.indexOf(u' ');
                if (qEnvironmentVariableIsSet(rest.left(gap).toUtf8().constData()))
                    execute(rest.mid(gap + 1));
            } else if (command == u"stamp") {
                QFile file(rest);
                if (!file.open(QIODevice::Append | QIODevice::Text))
                    throw Failure {QStringLiteral("cannot write %1").arg(rest)};
                file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
            } else if (command == u"pidto") {
                appendLine(rest, QByteArray::number(::getpid()));
            } else if (command == u"child") {
                const qsizetype gap = rest.indexOf(u' ');
                const long long ms = rest.left(gap).toLongLong();
                const QString file = rest.mid(gap + 1);
                std::fflush(nullptr);
                if (::fork() == 0) {
                    appendLine(file + QStringLiteral(".pids"), QByteArray::number(::getpid()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    appendLine(file, "late");
                    std::_Exit(0);
                }
            } else if (command == u"done") {
                throw Done {};
            } else {
                throw Failure {QStringLiteral("The term '%1' is not recognized").arg(command)};
            }
        }
    }
};

int runOneShot(const QString &script)
{
    Run run {Mode::OneShot, {}, {}};
    try {
        run.execute(script);
    } catch (const Done &) {
        return 0;
    } catch (const Failure &f) {
        writeErr(clixmlRecord(f.message));
        return 1;
    } catch (const Exit &e) {
        return e.code;
    }
    return 0;
}

int runWorker()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QJsonObject env = request.value(QStringLiteral("env")).toObject();
        for (auto it = env.begin(); it != env.end(); ++it)
            ::setenv(it.key().toUtf8().constData(), it.value().toString().toUtf8().constData(), 1);
        const QString script = scriptToRun(
            QString::fromUtf8(QByteArray::fromBase64(request.value(QStringLiteral("script")).toString().toLatin1())));

        Run run {Mode::Worker, {}, {}};
        bool ok = true;
        QString out;
        try {
            run.execute(script);
            out = run.output.join(u'\n');
        } catch (const Done &) {
            out = run.output.join(u'\n');
        } catch (const Failure &f) {
            ok = false;
            out = f.message;
        } catch (const Exit &e) {
            std::exit(e.code); // a script that ends the worker process
        }
        for (auto it = env.begin(); it != env.end(); ++it)
            ::unsetenv(it.key().toUtf8().constData());

        if (run.rawReply) {
            writeOut(orvo::pc::kReplyMark + *run.rawReply + "\n");
            continue;
        }
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), ok);
        reply.insert(QStringLiteral("out"), out);
        writeOut(orvo::pc::kReplyMark + QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString() + "\n");
        while (run.deaf)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 0;
}

QString decodeCommand(const QByteArray &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string self = argv[0];
    const std::string name = self.substr(self.find_last_of('/') + 1);
    if (name == "hang-shell") {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (name == "crash-shell")
        std::abort();
    if (name == "garbage-shell") {
        writeOut("\x01\x02 not a reply \xff\n");
        return 0;
    }

    const QStringList expected = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
        QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-EncodedCommand")};
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    if (args.size() != expected.size() + 1 || args.mid(0, expected.size()) != expected) {
        writeErr("stand-in shell: unexpected command line\n");
        return 98;
    }
    const QString text = decodeCommand(args.last().toLatin1());
    if (qEnvironmentVariableIsSet("ORVO_STAND_IN_SCRIPT"))
        g_scriptOverride = qEnvironmentVariable("ORVO_STAND_IN_SCRIPT");

    const QString paths = orvo::pc::scriptText("path_functions");
    const QString workerText = paths + u'\n' + orvo::pc::scriptText("worker_loop");
    const QString oneShotHead = orvo::pc::scriptText("one_shot_preamble") + paths + u'\n';
    if (text == workerText)
        return runWorker();
    if (text.startsWith(oneShotHead))
        return runOneShot(scriptToRun(text.mid(oneShotHead.size())));
    writeErr("stand-in shell: the command text is not built as the runner builds it\n");
    return 97;
}
