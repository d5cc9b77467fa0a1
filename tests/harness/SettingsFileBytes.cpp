/*
 * Writes settings files as raw bytes and reads them back either as bytes or, through IniFile, as
 * the list of share titles.
 */
#include "harness/SettingsFileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/IniFile.h"

namespace SettingsFileBytes {

QByteArray ReadBytes(const QString& Path)
{
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteBytes(const QString& Path, const QByteArray& Data)
{
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  // A failed assertion returns from this function, so nothing is written then.
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(Path);
  F.write(Data);
}

QStringList TitlesInFile(const QString& Path)
{
  const IniFile Ini(Path);
  QStringList T;
  const int Count = Ini.ReadInteger(QStringLiteral("Info"), QStringLiteral("ShareCount"), -1);
  // Sections count from 1: a count of 2 reads Share1 and Share2. A count of 0 or -1 gives an empty
  // list.
  for (int n = 1; n <= Count; ++n)
    T << Ini.ReadString(QStringLiteral("Share") + QString::number(n), QStringLiteral("MenuTitle"),
                        QStringLiteral("<missing>"));
  return T;
}

} // namespace SettingsFileBytes
