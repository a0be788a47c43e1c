// Runs a screen reader's look at this program (a Python script over the
// accessibility bus) while the program's own events run: the toolkit answers
// the reader from its loop.
#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// Keys typed through the X server, as xdotool names them ("Tab space"), 40 ms apart.
inline ::testing::AssertionResult Typed(const std::string& keys)
{
    if (std::system(("xdotool key --delay 40 " + keys).c_str()) != 0)
        return ::testing::AssertionFailure() << "xdotool could not type " << keys;
    return ::testing::AssertionSuccess();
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

// One event a reader was sent: its kind ("object:property-change:accessible-name"),
// what it carries (the new name, the words put in), and the role and name of
// what it is about.
struct ReaderEvent
{
    std::string type, data, role, name;
    int detail = 0; // a state's change: 1 set, 0 cleared
};

// A reader listening to this program's events over the accessibility bus
// (events.py) from its start to its end, the editor's passes running while
// it waits. It is listening once Start() is true: the program sends a kind
// only once it knows someone listens for it, and Start() waits for a
// description it sets on `calibrate` to come back.
class ReaderEvents
{
  public:
    ~ReaderEvents()
    {
        reader.closeWriteChannel();
        if (!reader.waitForFinished(10000)) reader.kill();
        reader.waitForFinished();
    }
    ::testing::AssertionResult Start(NQPWindow* calibrate)
    {
        // The toolkit's bridge speaks once the accessibility bus is up, which
        // the session starts when a reader first asks for it.
        if (!QAccessible::isActive() && std::system("dbus-send --session --print-reply --dest=org.a11y.Bus "
                                                    "/org/a11y/bus org.a11y.Bus.GetAddress > /dev/null") != 0)
            return ::testing::AssertionFailure() << "the session started no accessibility bus";
        const long long bridge = SteadyMs() + 10000;
        while (!QAccessible::isActive() && SteadyMs() < bridge)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!QAccessible::isActive())
            return ::testing::AssertionFailure() << "no accessibility bridge within 10 s";
        reader.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TARN_EVENTS_READER), QString::number(QCoreApplication::applicationPid())});
        if (!Wait([this] { return ready; }, 60))
            return ::testing::AssertionFailure() << "the event reader did not listen within 60 s: "
                                                 << reader.readAllStandardError().toStdString();
        for (int n = 1;; ++n) {
            const std::string mark = "listening " + std::to_string(n);
            NQP_SetAccessibleDescription(calibrate, mark.c_str());
            if (Wait([&] { return Heard("object:property-change:accessible-description", mark); }, 2)) break;
            if (n == 15)
                return ::testing::AssertionFailure()
                       << "the reader was told no description in 30 s (" << heard.size()
                       << " other events, the first "
                       << (heard.empty() ? "" : heard[0].type + " \"" + heard[0].data + "\"")
                       << "): " << reader.readAllStandardError().toStdString();
        }
        heard.clear();
        return ::testing::AssertionSuccess();
    }
    // What the reader was told of the kind `type` (the focus: what took it),
    // in order: the data each carried, else the name of what it was about.
    std::vector<std::string> Told(const std::string& type) const
    {
        std::vector<std::string> told;
        for (const ReaderEvent& e : heard)
            if (e.type == type && (type != kFocused || e.detail == 1))
                told.push_back(type == kFocused ? e.role + " " + e.name : e.data);
        return told;
    }
    static constexpr const char* kFocused = "object:state-changed:focused";
    // Whether the reader was sent an event of kind `type` carrying `data`.
    bool Heard(const std::string& type, const std::string& data) const
    {
        for (const ReaderEvent& e : heard)
            if (e.type == type && e.data == data) return true;
        return false;
    }
    // The passes run until `done` holds or `seconds` ran out; false then.
    bool Wait(const std::function<bool()>& done, int seconds)
    {
        const long long until = SteadyMs() + seconds * 1000LL;
        for (;;) {
            Read();
            if (done()) return true;
            if (SteadyMs() > until || reader.state() == QProcess::NotRunning) return false;
            Passes(1);
            NQP_WaitNextTick();
        }
    }
    // The events heard so far, in order.
    std::vector<ReaderEvent> heard;

  private:
    void Read()
    {
        reader.waitForReadyRead(0);
        while (reader.canReadLine()) {
            const QByteArray line = reader.readLine().trimmed();
            if (line == "ready") {
                ready = true;
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            heard.push_back({o["type"].toString().toStdString(),
                             o["data"].toVariant().toString().toStdString(),
                             o["role"].toString().toStdString(), o["name"].toString().toStdString(),
                             o["detail"].toInt()});
        }
    }
    QProcess reader;
    bool ready = false;
};

} // namespace editortest
