#pragma once
// Settings files on disk as the tests write and check them.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SettingsFileBytes {
// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& Path);
// Replaces the file's bytes, making its folder when needed (a test failure otherwise).
void WriteBytes(const QString& Path, const QByteArray& Data);
// The share titles the settings file at Path holds, in the order its count gives.
QStringList TitlesInFile(const QString& Path);
} // namespace SettingsFileBytes
