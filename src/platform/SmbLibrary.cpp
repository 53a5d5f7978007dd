/*
 * Loads libsmbclient at run time and fills a table of function pointers from it. Get and LoadError
 * share one load attempt, made by whichever is called first, and its outcome holds for the rest of
 * the process. The table is either full or empty, so a caller that got a non-null pointer from Get
 * can use every entry without testing it.
 */
#include "SmbLibrary.h"

#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {
struct Loaded
{
    SmbLibrary library;
    QString error;
};

const Loaded& TheLibrary()
{
    // C++ initialises a local static once, and other threads wait for it meanwhile. A failed load
    // is remembered as well and not tried again.
    static const Loaded loaded = [] {
        Loaded result;
        result.library = SmbLibrary::Load(u"smbclient"_s, SMBCLIENT_MAJOR_VERSION, &result.error);
        return result;
    }();
    return loaded;
}

template <typename Function>
void Take(QLibrary& file, const char* symbol, Function& function, QStringList* missing)
{
    // The cast takes its type from the table's field, which is declared from the library's header,
    // so the symbol name must belong to that field. Missing names are gathered so that the error
    // can list them together.
    function = reinterpret_cast<Function>(file.resolve(symbol));
    if (!function)
        *missing << QString::fromLatin1(symbol);
}
} // namespace

const SmbLibrary* SmbLibrary::Get()
{
    const Loaded& loaded = TheLibrary();
    // The pointer leads into the static object, so callers neither free it nor lose it while the
    // program runs.
    return loaded.library.Complete() ? &loaded.library : nullptr;
}

QString SmbLibrary::LoadError()
{
    return TheLibrary().error;
}

SmbLibrary SmbLibrary::Load(const QString& name, int majorVersion, QString* error)
{
    // Destroying a QLibrary does not unload the library, so the pointers taken below outlive
    // `file`. `error` must not be null: it is written on failure, and left untouched on success.
    SmbLibrary library;
    // Never unloaded: the library keeps process-wide state, and threads may still be in it.
    QLibrary file(name, majorVersion);
    if (!file.load()) {
        *error = file.errorString();
        return library;
    }
    QStringList missing;
    Take(file, "smbc_new_context", library.newContext, &missing);
    Take(file, "smbc_init_context", library.initContext, &missing);
    Take(file, "smbc_free_context", library.freeContext, &missing);
    Take(file, "smbc_setTimeout", library.setTimeout, &missing);
    Take(file, "smbc_setOptionUseKerberos", library.setOptionUseKerberos, &missing);
    Take(file, "smbc_setOptionFallbackAfterKerberos", library.setOptionFallbackAfterKerberos,
         &missing);
    Take(file, "smbc_setOptionUserData", library.setOptionUserData, &missing);
    Take(file, "smbc_getOptionUserData", library.getOptionUserData, &missing);
    Take(file, "smbc_setOptionProtocols", library.setOptionProtocols, &missing);
    Take(file, "smbc_setFunctionAuthDataWithContext", library.setFunctionAuthDataWithContext,
         &missing);
    Take(file, "smbc_getFunctionOpen", library.getFunctionOpen, &missing);
    Take(file, "smbc_getFunctionRead", library.getFunctionRead, &missing);
    Take(file, "smbc_getFunctionClose", library.getFunctionClose, &missing);
    Take(file, "smbc_getFunctionFstat", library.getFunctionFstat, &missing);
    Take(file, "smbc_getFunctionStat", library.getFunctionStat, &missing);
    Take(file, "smbc_getFunctionOpendir", library.getFunctionOpendir, &missing);
    Take(file, "smbc_getFunctionReaddir", library.getFunctionReaddir, &missing);
    Take(file, "smbc_getFunctionClosedir", library.getFunctionClosedir, &missing);
    if (!missing.isEmpty()) {
        *error = u"%1 lacks %2"_s.arg(file.fileName(), missing.join(u", "_s));
        // One missing symbol empties the whole table; otherwise newContext could be set beside a
        // null entry and Complete would still say true.
        library = SmbLibrary();
    }
    return library;
}

bool SmbLibrary::Complete() const
{
    // Every entry is taken or none: one of them stands for all.
    return newContext != nullptr;
}
