// Showing an item selected in the desktop's file manager, through the
// freedesktop FileManager1 interface on the session bus.
#include "NQP_Launch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

// A file manager that is not there, or is busy, must never hold the editor up.
constexpr int kFileManagerTimeoutMs = 1000;

// The session bus's address, read afresh each time: the variable, else the
// per-user bus in the runtime folder; empty when there is none.
QString SessionBusAddress()
{
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return QString::fromUtf8(a);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return QString();
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return QString();
    return "unix:path=" + QString::fromUtf8(socket.c_str());
}

} // namespace

bool NQP_ShowItemInFileManager(const char* pathUtf8)
{
    if (!pathUtf8 || !*pathUtf8 || !QCoreApplication::instance()) return false;
    const QString address = SessionBusAddress();
    if (address.isEmpty()) return false;
    // One connection for each bus address met, kept for the next request.
    const QString name = "tarn-file-manager " + address;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    const QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromUtf8(pathUtf8)).absoluteFilePath());
    call << QStringList{QString::fromUtf8(url.toEncoded())} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
