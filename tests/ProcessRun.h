#pragma once

#include <QByteArray>
#include <QProcess>

// What a finished process gave back; exit code -1 when it did not finish normally in time.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the process as it is set up, feeds it input as standard input and waits for it.
inline Run runToEnd(QProcess &process, const QByteArray &input = QByteArray())
{
    process.start();
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
