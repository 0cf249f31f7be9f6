#include "window/file_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

FileStamp StampOf(const QString& path) {
    FileStamp stamp;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return stamp;
    stamp.Exists = true;
    stamp.Mode = status.st_mode;
    stamp.Device = status.st_dev;
    stamp.Inode = status.st_ino;
    stamp.Size = status.st_size;
    stamp.ModifiedNs = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    stamp.ChangedNs = std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

TFileWatch::TFileWatch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TFileWatch::Report);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TFileWatch::FileEvent);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::FolderEvent);
}

void TFileWatch::SetFiles(const QStringList& files) {
    timer_.stop();
    pending_ = false;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    files_.clear();
    stamps_.clear();
    watchedIdentity_.clear();
    for (const QString& file : files) {
        const QString absolute = QFileInfo(file).absoluteFilePath();
        if (files_.contains(absolute)) continue;  // a vehicle loaded twice is one file
        files_ << absolute;
        stamps_.insert(absolute, StampOf(absolute));
    }
    Renew();
}

void TFileWatch::FileEvent(const QString&) {
    // The file's contents changed, or it went away; either way the next
    // reload reads what is there.
    Renew();
    Schedule();
}

void TFileWatch::FolderEvent(const QString& folder) {
    Renew();
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    const bool ours = std::any_of(files_.begin(), files_.end(), [&](const QString& file) {
        return file.startsWith(prefix) && !file.mid(prefix.size()).contains(QLatin1Char('/')) &&
               StampOf(file) != stamps_.value(file);
    });
    if (ours) Schedule();
}

// Waits QuietMs after every change, but never longer than LongestBurstMs
// after the first change of the burst.
void TFileWatch::Schedule() {
    if (!pending_) {
        pending_ = true;
        burst_.start();
    }
    const qint64 left = LongestBurstMs - burst_.elapsed();
    timer_.start(static_cast<int>(std::clamp<qint64>(left, 0, QuietMs)));
}

void TFileWatch::Report() {
    pending_ = false;
    Renew();
    for (const QString& file : files_) stamps_.insert(file, StampOf(file));
    emit Changed();
}

void TFileWatch::Renew() {
    const QStringList watchedFiles = watcher_.files();
    QStringList watchedFolders = watcher_.directories();
    for (const QString& file : files_) {
        // A watch follows the file it was set on: when another file now
        // stands at the name (a save by rename), the watch is set anew.
        const FileStamp now = StampOf(file);
        const bool regular = now.Exists && S_ISREG(now.Mode);
        const bool watched = watchedFiles.contains(file);
        const std::pair<std::uint64_t, std::uint64_t> identity{now.Device, now.Inode};
        if (watched && (!regular || watchedIdentity_.value(file) != identity)) watcher_.removePath(file);
        if (regular && (!watched || watchedIdentity_.value(file) != identity)) {
            if (watcher_.addPath(file)) watchedIdentity_.insert(file, identity);
        }
        const QString folder = QFileInfo(file).absolutePath();
        if (!watchedFolders.contains(folder) && QFileInfo(folder).isDir() && watcher_.addPath(folder)) {
            watchedFolders << folder;
        }
    }
}
