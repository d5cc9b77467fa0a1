#pragma once
// A server's SSH host key against the user's known hosts, through ssh's own tools
// (ssh-keygen and ssh-keyscan). A key the user has never seen is not taken without the
// user: whoever asks shows the fingerprints and, only on the user's yes, adds the key
// where ssh looks for it.

#include <QString>
#include <QStringList>

struct THostKeyCheck
{
  // ssh will find a key for the server, or the user's own options switched the check off.
  bool Known = false;
  // The name known-hosts files give the server: the host, "[host]:port" off port 22, or the
  // options' HostKeyAlias.
  QString HostName;
  // The user's first known-hosts file: accepted keys go there.
  QString KnownHostsFile;
  // Only when not Known: the server's keys as known-hosts lines, and one fingerprint each
  // ("SHA256:... (ED25519)").
  QStringList KeyLines;
  QStringList Fingerprints;
  // Why the server's keys could not be read (then KeyLines is empty).
  QString Error;
};

// Options: the share's options text; its "-o" options UserKnownHostsFile,
// GlobalKnownHostsFile, HostKeyAlias and StrictHostKeyChecking count, as ssh reads them.
// ReadServerKeys: whether an unknown server is asked for its keys (only when someone will
// be shown them).
THostKeyCheck CheckHostKey(const QString& Host, qint32 Port, const QString& Options = QString(),
                           bool ReadServerKeys = true);

// Appends the check's key lines to its known-hosts file; a folder or file it makes is the
// owner's only. False with Error when that is not possible.
bool AcceptHostKeys(const THostKeyCheck& Check, QString& Error);

// The question put to the user about an unknown host key.
QString HostKeyQuestion(const THostKeyCheck& Check);
