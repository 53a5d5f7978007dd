#pragma once

#include <libsmbclient.h>

#include <QString>

// libsmbclient's entry points, taken from the library the first time a share is used. Linked
// with the program, the library would bring its hundred and more Samba libraries into every
// start, whether the user has shares or not.
struct SmbLibrary
{
    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos = nullptr;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos = nullptr;
    decltype(&smbc_setOptionUserData) setOptionUserData = nullptr;
    decltype(&smbc_getOptionUserData) getOptionUserData = nullptr;
    decltype(&smbc_setOptionProtocols) setOptionProtocols = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setFunctionAuthDataWithContext = nullptr;
    decltype(&smbc_getFunctionOpen) getFunctionOpen = nullptr;
    decltype(&smbc_getFunctionRead) getFunctionRead = nullptr;
    decltype(&smbc_getFunctionClose) getFunctionClose = nullptr;
    decltype(&smbc_getFunctionFstat) getFunctionFstat = nullptr;
    decltype(&smbc_getFunctionStat) getFunctionStat = nullptr;
    decltype(&smbc_getFunctionOpendir) getFunctionOpendir = nullptr;
    decltype(&smbc_getFunctionReaddir) getFunctionReaddir = nullptr;
    decltype(&smbc_getFunctionClosedir) getFunctionClosedir = nullptr;

    // The library, loaded by the first call from whichever thread and kept until the process
    // ends; null if it could not be loaded, and LoadError() then says why.
    static const SmbLibrary* Get();
    static QString LoadError();

    // Takes the entry points from the library of that name and major version; on failure
    // returns a library that is not Complete() and says why in error.
    static SmbLibrary Load(const QString& name, int majorVersion, QString* error);
    bool Complete() const;
};
