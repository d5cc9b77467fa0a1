/*
 * Turns text into a form that fits in a URL and back, and strips tags from text. The work is done
 * by the byte-array routines; the QString versions convert to UTF-8, call them and convert the
 * result back. Input is cut at its first NUL before it is scanned. Which bytes stay as they are is
 * decided by a set built with MakeSet, so a new kind of URL part needs a new set, not a new
 * encoder.
 */
#include "support/qnh_URLEncoding.h"

namespace {

// Both ends of a range are included, so {0x5F, 0x5F} adds one byte. The counter is wider than a
// byte, so a range up to 0xFF would still end.
TCharSet MakeSet(std::initializer_list<std::pair<unsigned char, unsigned char>> Ranges)
{
  TCharSet S;
  for (const auto& [From, To] : Ranges)
    for (unsigned V = From; V <= To; ++V)
      S.set(V);
  return S;
}

// Bytes after a NUL are not part of the text.
QByteArray UpToNul(const QByteArray& Text)
{
  const qsizetype Nul = Text.indexOf('\0');
  return Nul < 0 ? Text : Text.left(Nul);
}

int HexValue(char C)
{
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

} // namespace

const TCharSet URLPathChars =
    MakeSet({{0x24, 0x24}, {0x2D, 0x3A}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}, {0x7E, 0x7E}});
const TCharSet URLUserInfoChars =
    MakeSet({{0x2D, 0x2D}, {0x30, 0x39}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}, {0x7E, 0x7E}});

void PercentEncode(QByteArray& Result, QByteArray Text, const TCharSet& Allowed)
{
  static const char Digits[] = "0123456789ABCDEF";
  Text = UpToNul(Text);
  // Text is a copy of the argument, so clearing Result does no harm when the caller passes the
  // same array for both.
  Result.clear();
  Result.reserve(Text.size() * 3);
  for (const char C : Text) {
    // A plain char may be negative for bytes from 0x80 up, which would give a wrong index into the
    // set and into Digits.
    const unsigned char B = static_cast<unsigned char>(C);
    if (Allowed.test(B)) {
      Result += C;
    } else {
      Result += '%';
      Result += Digits[B >> 4];
      Result += Digits[B & 0x0F];
    }
  }
}

void URLEncode(QByteArray& Result, QByteArray Text)
{
  PercentEncode(Result, Text, URLPathChars);
}

void PercentDecode(QByteArray& Result, QByteArray Text)
{
  Text = UpToNul(Text);
  Result.clear();
  const qsizetype N = Text.size();
  qsizetype I = 0;
  while (I < N) {
    const char C = Text[I];
    if (C != '%') {
      Result += C;
      ++I;
    } else if (I == N - 1) {
      Result += '%';
      ++I;
    } else {
      // "%41" gives 4 * 16 + 1 = 0x41, the letter A. In "%4" at the very end there is no second
      // digit to read, so Value stays 4.
      int Value = HexValue(Text[I + 1]);
      if (Value >= 0 && I + 2 < N) {
        const int Low = HexValue(Text[I + 2]);
        Value = Low >= 0 ? Value * 16 + Low : -1;
      }
      if (Value >= 0) {
        Result += char(Value);
        I += 3;
      } else {
        // Skips only the "%", so what follows is read afresh: "%zz" gives "zz", and "%%41" gives
        // "A".
        ++I;
      }
    }
  }
}

void URLDecode(QByteArray& Result, QByteArray Text)
{
  PercentDecode(Result, Text);
}

void StripHTMLTags(QByteArray& Result, QByteArray Text)
{
  Text = UpToNul(Text);
  for (;;) {
    const qsizetype A = Text.indexOf('<');
    const qsizetype B = Text.indexOf('>');
    if (A < 0 || B < 0 || A >= B)
      break;
    // In "a<b>c" A is 1 and B is 3, so three bytes go and "ac" is left. Each pass shortens the
    // text, so the loop ends.
    Text.remove(A, B - A + 1);
  }
  Result = Text;
}

void PercentEncode(QString& Result, const QString& Text, const TCharSet& Allowed)
{
  QByteArray R;
  PercentEncode(R, Text.toUtf8(), Allowed);
  Result = QString::fromLatin1(R);
}

void URLEncode(QString& Result, const QString& Text)
{
  PercentEncode(Result, Text, URLPathChars);
}

void PercentDecode(QString& Result, const QString& Text)
{
  QByteArray R;
  PercentDecode(R, Text.toUtf8());
  Result = QString::fromUtf8(R);
}

void URLDecode(QString& Result, const QString& Text)
{
  PercentDecode(Result, Text);
}

void StripHTMLTags(QString& Result, const QString& Text)
{
  QByteArray R;
  StripHTMLTags(R, Text.toUtf8());
  Result = QString::fromUtf8(R);
}
