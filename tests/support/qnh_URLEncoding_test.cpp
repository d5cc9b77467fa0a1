/*
 * Checks percent encoding and decoding and the removal of HTML tags on raw bytes, then the text
 * forms on a round trip. One test walks through the byte values for both character sets; the
 * tables after it cover sequences, broken escapes and embedded zero bytes.
 */
#include <gtest/gtest.h>

#include "support/qnh_URLEncoding.h"

namespace {

// Text holding a zero byte needs its size given, because otherwise the array would end at that
// byte.
QByteArray Bytes(const char* Text, qsizetype Size = -1)
{
  return Size < 0 ? QByteArray(Text) : QByteArray(Text, Size);
}

} // namespace

// Every byte value, checked against the characters each set is meant to keep.
TEST(qnh_URLEncoding_Sets, EveryByteValue)
{
  const QByteArray Alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const QByteArray PathKeeps = Alnum + "$-./:_~";
  const QByteArray UserKeeps = Alnum + "-_~";
  // Starts at 1 because a zero byte ends the text instead of being escaped, as the table further
  // down shows.
  for (int V = 1; V < 256; ++V) {
    const char C = char(V);
    const QByteArray In(1, C);
    // Two capital hex digits with a leading zero: byte 10 becomes %0A.
    const QByteArray Escaped = QByteArray("%") + QByteArray::number(V, 16).rightJustified(2, '0').toUpper();
    QByteArray Out;
    PercentEncode(Out, In, URLPathChars);
    EXPECT_EQ(Out, PathKeeps.contains(C) ? In : Escaped) << "path byte " << V;
    PercentEncode(Out, In, URLUserInfoChars);
    EXPECT_EQ(Out, UserKeeps.contains(C) ? In : Escaped) << "user byte " << V;
    URLEncode(Out, In);
    EXPECT_EQ(Out, PathKeeps.contains(C) ? In : Escaped) << "URLEncode byte " << V;
  }
}

TEST(qnh_URLEncoding_PercentEncode, Cases)
{
  struct Case
  {
    QByteArray Text;
    const TCharSet* Set;
    QByteArray Expected;
  };
  const Case Cases[] = {
      {"", &URLPathChars, ""},
      {"", &URLUserInfoChars, ""},
      {"john.doe", &URLUserInfoChars, "john%2Edoe"},
      {"/Shared Files/2024", &URLPathChars, "/Shared%20Files/2024"},
      {"\xC3\xA9", &URLPathChars, "%C3%A9"},
      {"\xC3\xA9", &URLUserInfoChars, "%C3%A9"},
      {"=*", &URLPathChars, "%3D%2A"},
      {"pa$$ \"w", &URLUserInfoChars, "pa%24%24%20%22w"},
      {Bytes("ab\0cd", 5), &URLPathChars, "ab"},
      {Bytes("\0x", 2), &URLUserInfoChars, ""},
  };
  for (const Case& C : Cases) {
    QByteArray Out = "old";
    PercentEncode(Out, C.Text, *C.Set);
    EXPECT_EQ(Out, C.Expected) << C.Text.toHex().constData();
  }
}

TEST(qnh_URLEncoding_PercentDecode, Cases)
{
  struct Case
  {
    QByteArray Text;
    QByteArray Expected;
  };
  // A percent sign without a valid number after it is dropped and the rest kept, so "%4g" gives
  // "4g"; at the very end of the text it stays. A single digit counts if the text ends there: "%4"
  // is byte 4. A decoded %00 is kept, while a raw zero byte ends the input.
  const Case Cases[] = {
      {"", ""},
      {"a%20b", "a b"},
      {"%2e%2E", ".."},
      {"100%", "100%"},
      {"%", "%"},
      {"%4", "\x04"},
      {"%zz", "zz"},
      {"%4g", "4g"},
      {"%%41", "A"},
      {"%00x", Bytes("\0x", 2)},
      {"%C3%A9", "\xC3\xA9"},
      {"%FFend", "\xFF"
                 "end"},
      {"% 4", " 4"},
      {"%+4", "+4"},
      {Bytes("a%41\0%42", 8), "aA"},
  };
  for (const Case& C : Cases) {
    QByteArray Out = "old";
    PercentDecode(Out, C.Text);
    EXPECT_EQ(Out, C.Expected) << C.Text.constData();
    URLDecode(Out, C.Text);
    EXPECT_EQ(Out, C.Expected) << C.Text.constData();
  }
}

TEST(qnh_URLEncoding_StripHTMLTags, Cases)
{
  struct Case
  {
    QByteArray Text;
    QByteArray Expected;
  };
  // A tag runs from "<" to the next ">", so "<<b>>" leaves the last ">". An unclosed "<" stays as
  // text.
  const Case Cases[] = {
      {"a<b>c<i>d", "acd"},
      {"x>y<z>", "x>y<z>"},
      {"<<b>>", ">"},
      {"no tags <here", "no tags <here"},
      {"<b>bold</b> and <i>", "bold and "},
      {"a<b>c>d<e>", "ac>d<e>"},
      {"", ""},
  };
  for (const Case& C : Cases) {
    QByteArray Out;
    StripHTMLTags(Out, C.Text);
    EXPECT_EQ(Out, C.Expected) << C.Text.constData();
  }
}

// The text forms go through UTF-8: a round trip keeps every character.
TEST(qnh_URLEncoding_Text, RoundTripThroughUTF8)
{
  // Covers characters of two and three UTF-8 bytes, and a literal percent sign, which must become
  // %25 to survive decoding.
  const QString Original = QStringLiteral("/Fotos 2024/Grüße & 日本/100%");
  QString Encoded, Decoded;
  URLEncode(Encoded, Original);
  EXPECT_EQ(Encoded, "/Fotos%202024/Gr%C3%BC%C3%9Fe%20%26%20%E6%97%A5%E6%9C%AC/100%25");
  URLDecode(Decoded, Encoded);
  EXPECT_EQ(Decoded, Original);
}
