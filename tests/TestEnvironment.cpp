/*
 * Gives tests a private home through four environment variables, and small helpers for fixtures
 * and end-to-end conditions. The variables belong to the whole process, so lifetimes of
 * TemporaryHome objects must nest for the old values to return.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {
const char* const HomeVariables[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
}

TemporaryHome::TemporaryHome() : FDir(std::make_unique<QTemporaryDir>())
{
  const QString Base = FDir->path();
  QDir().mkpath(Base + QStringLiteral("/.config"));
  QDir().mkpath(Base + QStringLiteral("/.local/share"));
  QDir().mkpath(Base + QStringLiteral("/tmp"));
  // In the order of HomeVariables, as the loop pairs both by index.
  const QString Values[4] = {Base, Base + QStringLiteral("/.config"), Base + QStringLiteral("/.local/share"),
                             Base + QStringLiteral("/tmp")};
  for (int i = 0; i < 4; ++i) {
    // Remembered apart from the value, because qgetenv gives an empty text both for an unset and
    // for an empty variable.
    FWasSet[i] = qEnvironmentVariableIsSet(HomeVariables[i]);
    FOld[i] = qgetenv(HomeVariables[i]);
    qputenv(HomeVariables[i], QFile::encodeName(Values[i]));
  }
}

TemporaryHome::~TemporaryHome()
{
  for (int i = 0; i < 4; ++i) {
    if (FWasSet[i])
      qputenv(HomeVariables[i], FOld[i]);
    else
      qunsetenv(HomeVariables[i]);
  }
}

bool E2ERequired() { return qgetenv("VELKARO_E2E_REQUIRED") == "1"; }

QString E2ERootMissing()
{
  if (::geteuid() != 0)
    return QStringLiteral("needs root");
  return QString();
}

QString FixturePath(const QString& Relative) { return QStringLiteral(VELKARO_FIXTURES "/") + Relative; }

QString ReadFixture(const QString& Relative)
{
  QFile F(FixturePath(Relative));
  // A missing fixture reads like an empty one.
  if (!F.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(F.readAll());
}
