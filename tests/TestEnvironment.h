#pragma once
// Helpers every test may use: a private home folder and the gate of end-to-end tests.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR at a fresh temporary folder
// for its lifetime, and puts the old values back afterwards.
class TemporaryHome
{
public:
  TemporaryHome();
  ~TemporaryHome();
  QString Path() const { return FDir->path(); }
  QString ConfigHome() const { return Path() + QStringLiteral("/.config"); }
  QString DataHome() const { return Path() + QStringLiteral("/.local/share"); }

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QByteArray FOld[4];
  bool FWasSet[4] = {};
};

// True when end-to-end tests must not be skipped (VELKARO_E2E_REQUIRED=1).
bool E2ERequired();
// Empty when this machine can run root-only end-to-end tests, else the reason why not.
QString E2ERootMissing();

// Skips the current test with Reason, or fails it when end-to-end tests are required.
#define VELKARO_E2E_SKIP(Reason)                                                        \
  do {                                                                                  \
    if (E2ERequired())                                                                  \
      FAIL() << "end-to-end test cannot run: " << qPrintable(QString(Reason));          \
    GTEST_SKIP() << "end-to-end test skipped: " << qPrintable(QString(Reason));         \
  } while (0)

// At the top of a root-only end-to-end test.
#define VELKARO_REQUIRE_ROOT()                                                          \
  do {                                                                                  \
    const QString Missing_ = E2ERootMissing();                                          \
    if (!Missing_.isEmpty())                                                            \
      VELKARO_E2E_SKIP(Missing_);                                                       \
  } while (0)

// The fixture folder of the tests, with a relative path appended.
QString FixturePath(const QString& Relative);
QString ReadFixture(const QString& Relative);
