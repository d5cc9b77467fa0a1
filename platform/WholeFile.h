#pragma once
// Reads a whole file with plain system calls into a buffer of the caller's own: no
// shared state between callers, so any thread may use it (the kernel's tables under
// /proc included, which report no size in advance).

#include <QByteArray>
#include <QByteArrayView>

// The whole file at Path, taken below the open folder DirFd when Path is relative;
// empty when it cannot be opened or read to its end.
QByteArray ReadWholeFileAt(int DirFd, const QByteArray& Path);
// The whole file at Path (relative to the current folder); empty when it cannot be opened
// or read to its end.
QByteArray ReadWholeFile(const QByteArray& Path);
// The whole file open at Fd, from its start (Fd is left at its end); empty when it cannot
// be read to its end.
QByteArray ReadWholeDescriptor(int Fd);
// Writes all of Data to Fd, on through interrupted and partial writes; false on an error.
// A socket is written without the signal that a peer gone would raise.
bool WriteWholeDescriptor(int Fd, QByteArrayView Data, bool Socket = false);
