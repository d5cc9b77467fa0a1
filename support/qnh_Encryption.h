#pragma once
// Credential cipher: short secret texts to a printable form that can stand as a
// settings value, and back. Blowfish (ECB, each 32-bit half little-endian) over the
// record "length (int32 LE), UTF-8 bytes, zero fill to 8", then Base64.
// No state is kept; every call stands alone and may run on any thread.

#include <QByteArray>
#include <QString>

// The stored form of Plain. Throws std::invalid_argument for an empty pass phrase.
QString EncryptToBase64(const QString& PassPhrase, const QString& Plain);

// The text held in the stored form Text. On any failure: '' when EmptyOnError is
// set, else Text unchanged. An empty Text gives ''. Never throws.
QString DecryptFromBase64(const QString& PassPhrase, const QString& Text, bool EmptyOnError);

// The cipher bytes of Plain. Throws std::invalid_argument for an empty pass phrase.
QByteArray EncryptText(const QString& PassPhrase, const QString& Plain);

// Plain := the text held in Cipher; False on malformed input or an empty pass phrase.
bool DecryptText(const QString& PassPhrase, const QByteArray& Cipher, QString& Plain);

// Text reduced to the bytes 32 to 127, plus CR and LF when KeepLineBreaks is set.
QString KeepPrintableASCII(const QString& Text, bool KeepLineBreaks);
