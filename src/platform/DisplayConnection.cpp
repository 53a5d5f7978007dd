/*
 * Sets a Qt environment default; an existing value, even empty, stays.
 */
#include "DisplayConnection.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareDisplayConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}
