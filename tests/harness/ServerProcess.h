#pragma once
// Process, port and file helpers of the harnesses that run real servers for end-to-end tests.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTcpSocket;

// Runs a program directly (never through a runner that a test may have replaced),
// with Input on standard input; returns the exit status (-1 when it did not run).
int RunHarnessTool(const QString& Program, const QStringList& Arguments, const QByteArray& Input = QByteArray(),
                   QByteArray* Output = nullptr, int TimeoutMS = 30000, const QMap<QString, QString>& Environment = {});
// Ids of Pid's descendants, children first reported before grandchildren.
QList<qint64> DescendantProcesses(qint64 Pid);
// Ids of the processes that run as Uid.
QList<qint64> ProcessesOfUser(uint Uid);
// Ids of the processes whose command line holds Fragment in one of its arguments (a
// server's unique configuration path finds the helpers it started and left to init).
QList<qint64> ProcessesWithArgument(const QString& Fragment);
// Sends SIGTERM to each pid, waits up to TimeoutMS for them to be gone, then SIGKILL.
void StopProcesses(const QList<qint64>& Pids, int TimeoutMS = 3000);

// A port on 127.0.0.1 that is free now (0 when none); someone else may take it before
// the server binds it, so callers try again with another.
quint16 FreeLoopbackPort();
// Writes Content to Path (truncating it) and gives it Perms.
bool WriteHarnessFile(const QString& Path, const QByteArray& Content, QFile::Permissions Perms);

// Random lower-case letters and digits.
QString RandomHarnessName(int Length);
// The ids and home folder of an account.
struct HarnessAccount
{
  uint Uid = 0, Gid = 0;
  QString Home;
};
// Adds a throw-away account: useradd with Options and User, retried while the account files
// are locked by a parallel test, and under a fresh "vlkt" name while User is taken; Account
// gets its ids and home folder. False with Error when it could not be added, or was added but
// is not found (then it is removed again).
bool AddHarnessUser(QString& User, const QStringList& Options, HarnessAccount& Account, QString& Error);
// Removes the account and its home folder (retried while the account files are locked).
void RemoveHarnessUser(const QString& User);
// Writes Content to Relative in Account's home, the file and every folder made on the way
// owned by the account. False when that fails or when Relative leads out of the home.
bool WriteUserOwnedFile(const HarnessAccount& Account, const QString& Relative, const QByteArray& Content,
                        QFile::Permissions Perms);

// Starts a server in the foreground, in a session of its own, with standard input and output on the null device,
// standard error into ErrorFile and Environment added to its own; null when it did not start.
std::unique_ptr<QProcess> StartServerProcess(const QString& Program, const QStringList& Arguments,
                                             const QString& ErrorFile, const QMap<QString, QString>& Environment = {});
// Waits up to TimeoutMS, while Server runs, for 127.0.0.1:Port to take a connection that
// Ready (when given) accepts.
bool WaitForLoopbackServer(QProcess& Server, quint16 Port, const std::function<bool(QTcpSocket&)>& Ready = {},
                           int TimeoutMS = 5000);
// Stops Server by its pid, its descendants first (they outlive a stopped listener), and drops it.
void StopServerProcess(std::unique_ptr<QProcess>& Server);
