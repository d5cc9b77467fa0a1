/*
 * Prepares a QProcess for a tool but does not start it, leaving standard output to the caller.
 */
#include "platform/linux/QtProcessSetup.h"

#include <QProcessEnvironment>

void PrepareToolProcess(QProcess& Proc, const QString& Program, const QStringList& Arguments,
                        const QMap<QString, QString>& Environment)
{
  if (!Environment.isEmpty()) {
    // setProcessEnvironment replaces the inherited environment as a whole, so the additions go
    // into a copy of the current one.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (auto It = Environment.cbegin(); It != Environment.cend(); ++It)
      Env.insert(It.key(), It.value());
    Proc.setProcessEnvironment(Env);
  }
  Proc.setProgram(Program);
  Proc.setArguments(Arguments);
  Proc.setStandardInputFile(QProcess::nullDevice());
  Proc.setStandardErrorFile(QProcess::nullDevice());
}
