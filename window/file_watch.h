// Watching the files of a train on disk, for the window's Watch: one Changed
// signal for a burst of changes, whatever way the file was changed.
//
// A file is watched together with its folder. Writing a file in place shows
// as a change of the file; an editor's save by rename, a deletion, a rename
// away, a folder made at the file's place and the file's return show as a
// change of the folder, which counts only when the file's own state on disk
// (kind, inode, size, times) differs from what it was at the last report, so
// other files coming and going in the folder report nothing.
//
// A folder that goes away (removed, renamed) takes its watch with it, and a
// folder's own watch does not see it renamed away: so the folder above the
// file's folder is watched too, and while the file's folder is missing the
// nearest folder above it that exists is watched instead. When the folder
// comes back it is watched again, and the file's return in it is a change
// like any other.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <utility>

/// A file's state on disk as far as a change of it matters.
struct FileStamp {
    bool Exists = false;
    std::uint32_t Mode = 0;  ///< kind and permissions (st_mode)
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;        ///< bytes
    std::int64_t ModifiedNs = 0;  ///< last change of the contents, ns since the epoch
    std::int64_t ChangedNs = 0;   ///< last change of the inode, ns since the epoch
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at path now; a symbolic link counts as the file it
/// names.
FileStamp StampOf(const QString& path);

class TFileWatch : public QObject {
    Q_OBJECT
public:
    /// A burst ends when no change came for this long (ms)…
    static constexpr int QuietMs = 100;
    /// …or this long after its first change (ms), so a file rewritten without
    /// pause is still reported a few times a second and no more.
    static constexpr int LongestBurstMs = 400;

    explicit TFileWatch(QObject* parent = nullptr);

    /// Watches these files from now on (none: watches nothing); a pending
    /// report is dropped.
    void SetFiles(const QStringList& files);
    /// The watched files, absolute, in the order given.
    const QStringList& Files() const { return files_; }

signals:
    /// One or more of the files changed; sent once per burst, after the
    /// watches were renewed, so a change made while the receiver reads the
    /// files is reported again.
    void Changed();

private:
    void FileEvent(const QString& path);
    void FolderEvent(const QString& folder);
    void Schedule();
    void Report();
    /// Watches every file that exists and is not watched (a file replaced by
    /// rename is a new file to the system), every file's folder and the one
    /// above it, or while the file's folder is missing the nearest folder
    /// above it that exists; a folder watch that serves no file any more is
    /// dropped.
    void Renew();
    /// Watches the folder that stands at path now; false when it cannot be watched.
    bool WatchFolder(const QString& path);

    QFileSystemWatcher watcher_;
    QTimer timer_;
    QElapsedTimer burst_;  // since the first change of the pending burst
    bool pending_ = false;
    QStringList files_;
    // Each file's stamp at the last report (or at SetFiles).
    QHash<QString, FileStamp> stamps_;
    // The device and inode each file's watch was set on.
    QHash<QString, std::pair<std::uint64_t, std::uint64_t>> watchedIdentity_;
    // The same for each folder's watch.
    QHash<QString, std::pair<std::uint64_t, std::uint64_t>> folderIdentity_;
};
