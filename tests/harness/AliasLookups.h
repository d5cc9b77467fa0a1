#pragma once
// Runs a network alias lookup thread and collects its results in the GUI thread.

#include <QMap>
#include <QString>

class TNetworkAliasLookupWorkerThread;

class AliasLookups
{
public:
  AliasLookups();
  ~AliasLookups();
  AliasLookups(const AliasLookups&) = delete;
  AliasLookups& operator=(const AliasLookups&) = delete;
  // The aliases found for Request, or "(no result)" after the time-out.
  QString Of(const QString& Request, int TimeoutMS = 10000);

  TNetworkAliasLookupWorkerThread* Thread;
  QMap<QString, QString> Results;
};
