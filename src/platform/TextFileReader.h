#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One version of a file: which file it is, its size, and when it was last written and changed.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0; // both on the wall clock, in nanoseconds since the epoch
    qint64 changedNs = 0;
    qint64 takenNs = 0; // when the stamp was taken, on the wall clock

    // The same file, with the same size and times: nobody has written to it in between.
    bool SameVersion(const FileStamp& other) const;
    // Whether every later write is bound to show in the stamp. The kernel dates a write at a
    // coarse granularity (two seconds on some disks), so a file written just before its stamp
    // was taken could be written again under the same times.
    bool Settled() const;
    static constexpr qint64 SettleNs = 3'000'000'000;
};

struct FileReadResult
{
    enum Status
    {
        Ok,
        Missing,
        NotRegular,
        TooLarge,
        ReadError
    };
    Status status = ReadError;
    QByteArray data; // the whole file when status is Ok
    FileStamp stamp; // the file's stamp when it was opened, when status is Ok and it is local
    // Why the read failed, in a sentence for the user, when the reader knows more than its
    // status says (a client that refused our password); empty otherwise.
    QString failure;
};

// Reads a whole file in one go and closes it at once. Anything but a regular file (a directory,
// a FIFO, a device, a link to one) fails at once without blocking, and so does a file larger
// than maxBytes, without reading it.
FileReadResult ReadWholeFile(const QString& path, qint64 maxBytes);

// The stamp of a regular file (following links), or none when there is no such file.
std::optional<FileStamp> StampFile(const QString& path);
