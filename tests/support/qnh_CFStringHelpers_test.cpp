/*
 * Turns bytes into a CFString and back for pairs of encodings, using one loop over a table. Each
 * row goes through both calls, so a failed creation also shows what the conversion back does with
 * a null string.
 */
#include <gtest/gtest.h>

#include "support/qnh_CFStringHelpers.h"

TEST(qnh_CFStringHelpers_Convert, BytesInAndOutInAnEncoding)
{
  // Characters missing from the target become "?": the euro sign in Latin-1, the accented e in
  // ASCII. Bytes invalid in the source encoding make no string at all. Input stops at a NUL, so
  // five bytes give "ab", which is four bytes in UTF-16LE.
  struct Case
  {
    const char* Name;
    QByteArray In;
    CFStringEncoding From;
    bool Made;
    QString Chars;
    CFStringEncoding To;
    QByteArray Out;
  } Cases[] = {
      {"utf-8 round trip", "caf\xc3\xa9 \xe2\x82\xac", kCFStringEncodingUTF8, true,
       QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), kCFStringEncodingUTF8, "caf\xc3\xa9 \xe2\x82\xac"},
      {"to latin-1 with loss", "caf\xc3\xa9 \xe2\x82\xac", kCFStringEncodingUTF8, true,
       QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), kCFStringEncodingISOLatin1, "caf\xe9 ?"},
      {"to ascii with loss", "caf\xc3\xa9", kCFStringEncodingUTF8, true, QString::fromUtf8("caf\xc3\xa9"),
       kCFStringEncodingASCII, "caf?"},
      {"utf-8 bytes read as latin-1", "\xc3\xa9", kCFStringEncodingISOLatin1, true,
       QString::fromUtf8("\xc3\x83\xc2\xa9"), kCFStringEncodingUTF8, "\xc3\x83\xc2\xa9"},
      {"broken utf-8", "a\xc3", kCFStringEncodingUTF8, false, QString(), kCFStringEncodingUTF8, ""},
      {"ascii refuses high bytes", "\xe9", kCFStringEncodingASCII, false, QString(), kCFStringEncodingUTF8, ""},
      {"ends at NUL", QByteArray("ab\0cd", 5), kCFStringEncodingUTF8, true, "ab", kCFStringEncodingUTF16LE,
       QByteArray("a\0b\0", 4)},
      {"empty", "", kCFStringEncodingUTF8, true, "", kCFStringEncodingUTF8, ""},
      {"unknown encoding", "x", 0x7777, false, QString(), kCFStringEncodingUTF8, ""},
  };
  for (const Case& C : Cases) {
    // Starts as a non-null dummy, so a failed creation has to write null itself; otherwise the
    // release below would get a bad pointer.
    CFStringRef S = reinterpret_cast<CFStringRef>(1);
    CreateCFString(C.In, S, C.From);
    EXPECT_EQ(S != nullptr, C.Made) << C.Name;
    // Old content must go even when the string is null.
    QByteArray Out = "stale";
    CFStringToText(Out, S, C.To);
    if (S) {
      EXPECT_EQ(S->Characters, C.Chars) << C.Name;
    }
    EXPECT_EQ(Out, C.Out) << C.Name;
    CFRelease(S);
  }
}
