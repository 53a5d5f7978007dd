#pragma once

#include <QByteArray>
#include <QString>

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
};

// Reads a whole file in one go and closes it at once. Anything but a regular file (a directory,
// a FIFO, a device, a link to one) fails at once without blocking, and so does a file larger
// than maxBytes, without reading it.
FileReadResult ReadWholeFile(const QString& path, qint64 maxBytes);
