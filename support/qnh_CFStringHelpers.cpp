/*
 * Converts bytes to heap-allocated strings and back, looking up the converter for an encoding
 * number first in both directions. ASCII has no converter name and is handled by hand. Reading is
 * strict and fails on the first invalid byte, while writing puts a question mark in place of what
 * does not fit.
 */
#include "support/qnh_CFStringHelpers.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace {

struct Codec
{
  const char* Name;  // for QStringConverter by name; nullptr for ASCII, which is checked by hand
  bool ByteEncoding; // one byte per character at most: the text ends at its first NUL
};

std::optional<Codec> CodecOf(CFStringEncoding Encoding)
{
  switch (Encoding) {
  case kCFStringEncodingUTF8:
    return Codec{"UTF-8", true};
  case kCFStringEncodingASCII:
    return Codec{nullptr, true};
  case kCFStringEncodingISOLatin1:
    return Codec{"ISO-8859-1", true};
  case kCFStringEncodingWindowsLatin1:
    return Codec{"windows-1252", true};
  case kCFStringEncodingMacRoman:
    return Codec{"macintosh", true};
  case kCFStringEncodingUTF16:
    return Codec{"UTF-16", false};
  case kCFStringEncodingUTF16BE:
    return Codec{"UTF-16BE", false};
  case kCFStringEncodingUTF16LE:
    return Codec{"UTF-16LE", false};
  case kCFStringEncodingUTF32:
    return Codec{"UTF-32", false};
  case kCFStringEncodingUTF32BE:
    return Codec{"UTF-32BE", false};
  case kCFStringEncodingUTF32LE:
    return Codec{"UTF-32LE", false};
  default:
    return std::nullopt;
  }
}

} // namespace

void CFRelease(CFStringRef CFStr)
{
  // Deleting nullptr does nothing, so the result of a failed creation may be passed too.
  delete CFStr;
}

void CreateCFString(const QByteArray& Text, CFStringRef& CFStr, CFStringEncoding Encoding)
{
  // Each early return below thus reports failure. A string already held in CFStr is not freed
  // here.
  CFStr = nullptr;
  const std::optional<Codec> C = CodecOf(Encoding);
  if (!C)
    return;
  QByteArray Bytes = Text;
  // In UTF-16 and UTF-32 zero bytes are part of ordinary characters, "A" being 41 00 in UTF-16LE,
  // so those texts are not cut.
  if (C->ByteEncoding) {
    const qsizetype Nul = Bytes.indexOf('\0');
    if (Nul >= 0)
      Bytes.truncate(Nul);
  }
  QString Chars;
  if (!C->Name) {
    for (char B : Bytes)
      if (static_cast<unsigned char>(B) > 0x7F)
        return;
    Chars = QString::fromLatin1(Bytes);
  } else {
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder Decoder(C->Name, QStringDecoder::Flag::Stateless);
    // Which names beyond Latin-1 and the UTF family exist depends on how Qt was built.
    if (!Decoder.isValid())
      return;
    Chars = Decoder.decode(Bytes);
    if (Decoder.hasError())
      return;
  }
  CFStr = new TCFString{Chars};
}

void CFStringToText(QByteArray& Text, CFStringRef CFStr, CFStringEncoding Encoding)
{
  Text.clear();
  if (!CFStr)
    return;
  const std::optional<Codec> C = CodecOf(Encoding);
  if (!C)
    return;
  if (!C->Name) {
    for (QChar Ch : CFStr->Characters)
      Text += Ch.unicode() < 0x80 ? char(Ch.unicode()) : '?';
    return;
  }
  // Encoded character by character, so that what the encoding cannot hold becomes "?".
  QStringEncoder Encoder(C->Name, QStringEncoder::Flag::Stateless);
  if (!Encoder.isValid())
    return;
  const QString& S = CFStr->Characters;
  for (qsizetype I = 0; I < S.size();) {
    // A surrogate pair goes to the encoder as one piece, as neither half can be encoded alone.
    const qsizetype Len = S.at(I).isHighSurrogate() && I + 1 < S.size() && S.at(I + 1).isLowSurrogate() ? 2 : 1;
    const QStringView Piece = QStringView(S).mid(I, Len);
    QByteArray Bytes = Encoder.encode(Piece);
    // A failure may show as an error or only as a "?" in the output; a real question mark in the
    // text is no failure.
    if (Encoder.hasError() || (Bytes == "?" && Piece != u"?")) {
      // Without the reset the error would stick and turn the following characters into "?" as
      // well.
      Encoder.resetState();
      Bytes = "?";
    }
    Text += Bytes;
    I += Len;
  }
}
