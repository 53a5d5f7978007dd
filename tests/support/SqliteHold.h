#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// Another program's exclusive hold on the history file, as a backup tool or an SQLite shell
// takes it, for as long as the process lives.
inline std::unique_ptr<QProcess> HoldExclusively(const QString& file)
{
    using namespace Qt::StringLiterals;
    auto holder = std::make_unique<QProcess>();
    holder->start(u"python3"_s, {u"-c"_s,
                                 u"import sqlite3, sys, time\n"
                                 u"db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 u"db.execute('BEGIN EXCLUSIVE')\n"
                                 u"print('held', flush=True)\n"
                                 u"time.sleep(120)\n"_s,
                                 file});
    if (!holder->waitForReadyRead(10000) || !holder->readAll().startsWith("held"))
        return nullptr;
    return holder;
}
