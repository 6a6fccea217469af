#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace norvotest {

// What a finished program said: its exit code (-1 when it did not finish in time or crashed).
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // For failure messages: the whole exchange.
    QByteArray describe() const {
        return "exit " + QByteArray::number(exitCode) + "\n--- stdout\n" + out + "\n--- stderr\n" + err;
    }
};

// Runs `program` to its end with stdin closed; `timeoutMs` is generous, for a shared machine.
inline ProgramRun runProgram(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                             int timeoutMs = 120000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(timeoutMs)) {
        run.err = "did not start: " + process.errorString().toUtf8();
        return run;
    }
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    else if (!finished)
        run.err += "\n(no end within " + QByteArray::number(timeoutMs) + " ms)";
    return run;
}

} // namespace norvotest
