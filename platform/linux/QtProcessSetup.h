#pragma once
// What starting a tool with QProcess looks like here, for the runner and the starter alike.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Sets Program and Arguments, standard input and standard error to the null device, and
// Environment added to (or replacing in) the current environment when it is not empty.
void PrepareToolProcess(QProcess& Proc, const QString& Program, const QStringList& Arguments,
                        const QMap<QString, QString>& Environment);
