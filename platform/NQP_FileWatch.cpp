// Files followed by the system's notices: the toolkit's watcher (inotify),
// whose notices come through the toolkit's loop like any other event.
#include "NQP_FileWatch.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QSet>
#include <QStringList>

struct NQPFileWatch
{
    QFileSystemWatcher* watcher = nullptr;
    // Set by either signal and cleared by NQP_TakeFileNotice. Several notices between two takes
    // count as one, and which path changed isn't kept.
    bool noticed = false;
};

NQPFileWatch* NQP_NewFileWatch()
{
    if (!QCoreApplication::instance()) return nullptr;
    auto* watch = new NQPFileWatch;
    watch->watcher = new QFileSystemWatcher;
    // The callbacks hold the bare `watch` pointer, so the record must outlive its watcher.
    QObject::connect(watch->watcher, &QFileSystemWatcher::fileChanged, [watch] { watch->noticed = true; });
    QObject::connect(watch->watcher, &QFileSystemWatcher::directoryChanged,
                     [watch] { watch->noticed = true; });
    return watch;
}

void NQP_DisposeFileWatch(NQPFileWatch* watch)
{
    if (!watch) return;
    // The watcher goes first, which ends the connections that write into `watch`.
    delete watch->watcher;
    delete watch;
}

bool NQP_SetWatchedPaths(NQPFileWatch* watch, const std::vector<std::string>& paths)
{
    if (!watch) return false;
    QSet<QString> wanted;
    for (const std::string& p : paths)
        wanted.insert(QString::fromStdString(p));
    // Only the difference is handed over: most calls change nothing.
    QStringList gone, added;
    for (const QString& p : watch->watcher->files() + watch->watcher->directories())
        if (!wanted.contains(p)) gone.append(p);
    if (!gone.isEmpty()) watch->watcher->removePaths(gone);
    // Read again after the removal. Going from {a, b} to {b, c} drops a, finds b still held and
    // adds only c; a file the watcher let go of by itself is missing here and so is added anew.
    const QStringList now = watch->watcher->files() + watch->watcher->directories();
    const QSet<QString> held(now.begin(), now.end());
    for (const QString& p : wanted)
        if (!held.contains(p)) added.append(p);
    // addPaths gives back the paths it could not follow, so an empty answer means success.
    return added.isEmpty() || watch->watcher->addPaths(added).isEmpty();
}

bool NQP_TakeFileNotice(NQPFileWatch* watch)
{
    if (!watch) return false;
    const bool noticed = watch->noticed;
    watch->noticed = false;
    return noticed;
}
