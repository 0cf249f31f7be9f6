#include "window/file_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity IdentityOf(const FileStamp& stamp) { return {stamp.Device, stamp.Inode}; }

// The folder itself when it exists, else the nearest folder above it that
// does ("/" at worst).
QString NearestFolder(const QString& folder) {
    QString at = folder;
    while (!QFileInfo(at).isDir()) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at) break;
        at = up;
    }
    return at;
}

// The beginning that every path inside folder has.
QString Inside(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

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
    folderIdentity_.clear();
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
    // The folder holds the file, or while the file's own folder was missing
    // it was the nearest one above: the file counts at any depth below it.
    const QString prefix = Inside(folder);
    const bool ours = std::any_of(files_.begin(), files_.end(), [&](const QString& file) {
        return file.startsWith(prefix) && StampOf(file) != stamps_.value(file);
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
    QStringList wantedFolders;
    for (const QString& file : files_) {
        // A watch follows the file it was set on: when another file now
        // stands at the name (a save by rename), the watch is set anew.
        const FileStamp now = StampOf(file);
        const bool regular = now.Exists && S_ISREG(now.Mode);
        const bool watched = watchedFiles.contains(file);
        const Identity identity = IdentityOf(now);
        if (watched && (!regular || watchedIdentity_.value(file) != identity)) watcher_.removePath(file);
        if (regular && (!watched || watchedIdentity_.value(file) != identity)) {
            if (watcher_.addPath(file)) watchedIdentity_.insert(file, identity);
        }

        // The file's folder, or the nearest one above it that exists. Once
        // the watch is set, the folders are looked at again: one made below
        // it before the watch was set would give no event, so it is watched
        // at once. The file itself may have come back in it meanwhile; the
        // caller compares the stamps.
        const QString folder = QFileInfo(file).absolutePath();
        QString at = NearestFolder(folder);
        for (int look = 0; look < 8; ++look) {  // a few looks: folders seldom come and go that fast
            WatchFolder(at);
            const QString nearest = NearestFolder(folder);
            if (nearest == at) break;
            at = nearest;
        }
        wantedFolders << at;
        // A folder renamed away tells its own watch nothing: the folder
        // above it sees that, and a removal too.
        if (at == folder) {
            const QString above = QFileInfo(folder).absolutePath();
            WatchFolder(above);
            wantedFolders << above;
        }
    }
    // The other folders were watched while a file's folder was missing.
    for (const QString& folder : watcher_.directories()) {
        if (!wantedFolders.contains(folder)) {
            watcher_.removePath(folder);
            folderIdentity_.remove(folder);
        }
    }
}

bool TFileWatch::WatchFolder(const QString& path) {
    const FileStamp now = StampOf(path);
    if (!now.Exists || !S_ISDIR(now.Mode)) return false;
    const Identity identity = IdentityOf(now);
    if (watcher_.directories().contains(path)) {
        // The watch follows the folder it was set on, which may have been
        // renamed away while another folder was made at the name.
        if (folderIdentity_.value(path) == identity) return true;
        watcher_.removePath(path);
    }
    if (!watcher_.addPath(path)) return false;
    folderIdentity_.insert(path, identity);
    return true;
}
