/*
 * Plays one scenario file against a client: the arguments are checked, the file is parsed into
 * steps, and a server on the loopback address runs them inside the Qt event loop. Faults found
 * before that loop starts end the program with code 2; a played scenario gives 0 for a pass and 1
 * for a failure. The handler of the finished signal writes the record, prints the verdict and
 * leaves the loop.
 */
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

bool writeRecord(const QString& path, const std::vector<ScriptedServer::Received>& received)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const ScriptedServer::Received& r : received) {
        QByteArray packet = r.packet;
        // The backslash goes first: done last, it would double the backslashes that the other
        // three replacements put in.
        packet.replace('\\', "\\\\").replace('\t', "\\t").replace('\r', "\\r").replace('\n', "\\n");
        file.write(QByteArray::number(r.ms) + '\t' + QByteArray::number(r.connection) + '\t' + packet + '\n');
    }
    // QSaveFile remembers a failed write and then refuses to commit, so the writes above need no
    // check, and an older record stays whole.
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("alertserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("Plays the alerting server from a scenario file, on 127.0.0.1 only.");
    parser.addHelpOption();
    parser.addPositionalArgument("scenario", "The scenario file.");
    const QCommandLineOption portOption("port", "Port to listen on (0 picks a free one).", "port", "0");
    const QCommandLineOption recordOption(
        "record", "Writes every received packet to this file: milliseconds, connection, packet.", "file");
    const QCommandLineOption speedOption(
        "speed",
        "Plays the pauses (sleep, silent, heartbeat) this many times faster; timeouts keep their length.",
        "factor", "1");
    parser.addOption(portOption);
    parser.addOption(recordOption);
    parser.addOption(speedOption);
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString scenarioPath = parser.positionalArguments().first();
    QFile scenarioFile(scenarioPath);
    if (!scenarioFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(scenarioPath));
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the narrowing to quint16, where 65536 would turn into 0 and pick
    // a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    bool speedOk = false;
    const int speed = parser.value(speedOption).toInt(&speedOk);
    if (!speedOk || speed < 1) {
        std::fprintf(stderr, "not a speed: %s\n", qPrintable(parser.value(speedOption)));
        return 2;
    }

    ScenarioOptions options;
    options.baseFolder = QFileInfo(scenarioPath).absolutePath();
    options.speed = speed;
    QString error;
    auto steps = parseScenario(QString::fromUtf8(scenarioFile.readAll()), options, &error);
    if (!steps) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scenarioPath), qPrintable(error));
        return 2;
    }

    ScriptedServer server(std::move(*steps));
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(server.errorString()));
        return 2;
    }
    std::printf("listening on 127.0.0.1:%u\n", server.port());
    // Output into a pipe is buffered; the flush lets a waiting program learn the port at once.
    std::fflush(stdout);

    QObject::connect(&server, &ScriptedServer::finished, &app, [&](bool passed) {
        const QString record = parser.value(recordOption);
        if (!record.isEmpty() && !writeRecord(record, server.received()))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(record));
        std::printf("%s: %s\n", passed ? "PASS" : "FAIL", qPrintable(server.outcome().message));
        std::fflush(stdout);
        app.exit(passed ? 0 : 1);
    });
    // start() only queues the first step, so finished cannot come before exec() runs, when exit()
    // would have no effect.
    server.start();
    return app.exec();
}
