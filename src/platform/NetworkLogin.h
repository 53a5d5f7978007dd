#pragma once

#include <QString>

// A login for a share. The password lives in memory only.
struct NetworkLogin
{
    QString user;
    QString password;
    QString workgroup;
};
