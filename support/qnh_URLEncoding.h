#pragma once
// Percent-encoding of URL parts and a few related byte-text routines. They work on
// UTF-8 bytes, keep no state and may run in any thread. Every input is read up to
// its first NUL byte.

#include <QByteArray>
#include <QString>
#include <bitset>

// A set of byte values; a byte is allowed when its bit is set.
using TCharSet = std::bitset<256>;

// $ - . / 0-9 : A-Z _ a-z ~  (share paths in mount URLs)
extern const TCharSet URLPathChars;
// - 0-9 A-Z _ a-z ~  (user names and passwords in mount URLs; a full stop is encoded)
extern const TCharSet URLUserInfoChars;

// Every byte not in Allowed becomes "%" and two upper-case hexadecimal digits.
void PercentEncode(QByteArray& Result, QByteArray Text, const TCharSet& Allowed);
// PercentEncode with URLPathChars.
void URLEncode(QByteArray& Result, QByteArray Text);
// Each valid "%" escape becomes its byte; the "%" of an invalid escape is dropped,
// a "%" at the very end is kept, and a single digit at the very end is enough.
void PercentDecode(QByteArray& Result, QByteArray Text);
void URLDecode(QByteArray& Result, QByteArray Text);
// Removes tag runs from the front, as long as the first "<" comes before the first ">".
void StripHTMLTags(QByteArray& Result, QByteArray Text);

// The same on text, through its UTF-8 bytes.
void PercentEncode(QString& Result, const QString& Text, const TCharSet& Allowed);
void URLEncode(QString& Result, const QString& Text);
void PercentDecode(QString& Result, const QString& Text);
void URLDecode(QString& Result, const QString& Text);
void StripHTMLTags(QString& Result, const QString& Text);
