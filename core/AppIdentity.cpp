/*
 * Sets the application, organisation and version names that Qt reports, and gives the separate
 * display name.
 */
#include "core/AppIdentity.h"

#include <QCoreApplication>

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("vornak-acars"));
    QCoreApplication::setOrganizationName(QStringLiteral("VornakSystems"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0b1"));
}

QString programName() { return QStringLiteral("Vornak Pexarin ACARS"); }
