#pragma once
// The program's names and version as Qt and the desktop see them.
//
// No application display name is set: Qt would append it to the title of every
// window and dialog ("Select save decodes file — …"), and those titles are the
// program's own texts, shown exactly.
#include <QString>

void setApplicationIdentity();

// The program's name as its About box and message boxes show it.
QString programName();
