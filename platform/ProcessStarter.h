#pragma once
// Starts a program that outlives the call, with extra environment variables.

#include <QMap>
#include <QString>
#include <QStringList>

class ProcessStarter
{
public:
  virtual ~ProcessStarter() = default;
  // Starts Program detached, with Environment added to (or replacing in) the
  // current environment. Standard input and output go to the null device.
  // Returns False when it could not be started; PID receives its process id.
  virtual bool Start(const QString& Program, const QStringList& Arguments,
                     const QMap<QString, QString>& Environment, qint64* PID = nullptr) = 0;
};

ProcessStarter& Starter();
void SetProcessStarter(ProcessStarter* NewStarter);
