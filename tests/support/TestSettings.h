#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

// Points the program's settings store, and its data folder with the history, at a fresh
// temporary folder for as long as it lives, so that tests never read or write the user's own.
class TestSettings
{
public:
    TestSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
    }
    QString Path() const { return m_dir.path(); }
    QString FileName() const { return m_dir.path() + QStringLiteral("/Quillmarsh/Vantorel.conf"); }

    // Puts text in place as the settings file; false if it could not be written.
    bool Write(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(FileName()).path());
        QFile file(FileName());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }

private:
    QTemporaryDir m_dir;
};
