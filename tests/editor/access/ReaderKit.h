// Runs a screen reader's look at this program (a Python script over the
// accessibility bus) while the program's own events run: the toolkit answers
// the reader from its loop.
#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "editor/LevelWindowKit.h"

namespace editortest {

// What the script printed as JSON; a failure when it did not finish within
// a minute or ended in an error. With `passes` the editor's own passes run
// meanwhile (a press the reader makes is then taken as the program takes
// one), else only the toolkit's events (inside a dialog's own loop).
inline QJsonObject RunReader(const char* script, const QStringList& args = {}, bool passes = false)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QString::fromUtf8(script), QString::number(QCoreApplication::applicationPid())} +
                     args);
    // A reader walks the whole tree over the bus: on two cores beside a busy
    // machine that took over a minute.
    const long long until = SteadyMs() + 180000;
    while (reader.state() != QProcess::NotRunning && SteadyMs() < until) {
        if (passes)
            Passes(1);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        reader.waitForFinished(0);
    }
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        ADD_FAILURE() << "the accessibility reader " << script << " did not finish within 180 s";
        return {};
    }
    const QByteArray out = reader.readAllStandardOutput();
    EXPECT_EQ(reader.exitCode(), 0) << "the accessibility reader: "
                                    << reader.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

// Activates a window, as keys typed through the X server need; false when it
// was not active within 10 s.
inline bool ActivateForKeys(NQPWindow* window)
{
    QWidget* frame = NQP_WindowFrameWidget(window);
    frame->activateWindow();
    const long long until = SteadyMs() + 10000;
    while (!frame->isActiveWindow() && SteadyMs() < until) {
        Passes(1);
        NQP_WaitNextTick();
    }
    return frame->isActiveWindow();
}

} // namespace editortest
