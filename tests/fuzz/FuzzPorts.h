#pragma once
// What every fuzz target shares: a sealed environment in which no outside program runs,
// HOME and the XDG folders point into a private temporary folder, and the tools' output
// comes from the fuzz input.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

// Called once from LLVMFuzzerInitialize: the private folders and the ports that answer
// instead of the system.
void SealFuzzEnvironment();

// The private temporary folder (also HOME).
QString FuzzFolder();

// Every program "run" from now on prints these outputs in turn (the last one again when
// they run out), ends with ExitCode and starts nothing.
void SetToolOutputs(const QList<QString>& Outputs, int ExitCode = 0);

// The input as bytes, and split at NUL bytes into at most MaxParts texts.
QByteArray InputBytes(const uint8_t* Data, size_t Size);
QList<QString> InputParts(const uint8_t* Data, size_t Size, int MaxParts);

// Writes Data to a file in the private folder and returns its path.
QString WriteFuzzFile(const QString& Name, const QByteArray& Data);

// Stops the run with a message when a property of the code does not hold.
void FuzzCheck(bool Holds, const char* What);
