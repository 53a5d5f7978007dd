#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Points the program's settings store at a fresh temporary folder for as long as it lives, so
// that tests never read or write the user's own settings.
class TestSettings
{
public:
    TestSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    QString Path() const { return m_dir.path(); }
    QString FileName() const { return m_dir.path() + QStringLiteral("/Quillmarsh/Vantorel.conf"); }

private:
    QTemporaryDir m_dir;
};
