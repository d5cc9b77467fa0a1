/*
 * Exercises a Blowfish text cipher, its Base64 form, the program pass phrase setting and a filter
 * for printable ASCII. The plain record these tests rely on is a 32-bit little-endian byte count,
 * the UTF-8 text, and filling up to a multiple of eight bytes. Most tests send text through
 * EncryptText or EncryptToBase64 and back, while EncipherRawBlock calls libgcrypt directly to
 * build records whose length field is wrong. A failed decryption shows in two ways: DecryptText
 * returns false, and DecryptFromBase64 returns its input or an empty string, depending on its last
 * argument.
 */
#include <gcrypt.h>
#include <gtest/gtest.h>
#include <stdexcept>

#include "TestEnvironment.h"
#include "core/vlk_PassPhrase.h"
#include "support/qnh_Encryption.h"

namespace {

const QString Phrase = QStringLiteral("a pass phrase for the tests");

// Enciphers one raw 8-byte record in the stored byte order, to forge inputs the
// program never writes.
QByteArray EncipherRawBlock(const QString& PassPhrase, QByteArray Block)
{
  // The UTF-8 bytes of the phrase are the key as they stand, without hashing or filling.
  const QByteArray Key = PassPhrase.toUtf8();
  gcry_cipher_hd_t H = nullptr;
  gcry_cipher_open(&H, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0);
  gcry_cipher_setkey(H, Key.constData(), size_t(Key.size()));
  // Blowfish reads a block as two big-endian words, but the stored form has them little-endian, so
  // each 4-byte half is reversed. The reversal is its own inverse, which lets the same lambda
  // serve before and after the cipher call.
  auto Swap = [&Block] {
    std::swap(Block[0], Block[3]);
    std::swap(Block[1], Block[2]);
    std::swap(Block[4], Block[7]);
    std::swap(Block[5], Block[6]);
  };
  Swap();
  // With a null input of length zero, libgcrypt enciphers the buffer in place.
  gcry_cipher_encrypt(H, Block.data(), 8, nullptr, 0);
  Swap();
  gcry_cipher_close(H);
  return Block;
}

// The cast to unsigned keeps the shifts free of sign extension: 12 becomes 0C 00 00 00 and -1
// becomes FF FF FF FF.
QByteArray Int32LE(qint32 V)
{
  QByteArray B;
  for (int S = 0; S < 32; S += 8)
    B.append(char((quint32(V) >> S) & 0xFF));
  return B;
}

} // namespace

TEST(qnh_Encryption_Cipher, PublishedZeroVectorInStoredByteOrder)
{
  // Key of eight zero bytes; the empty text is a zero length plus four zero bytes,
  // that is the all-zero block. Published cipher block: 4EF997456198DD78.
  const QString ZeroKey(8, QChar(0));
  const QByteArray Cipher = EncryptText(ZeroKey, QString());
  // Each half of the published block appears reversed: 4EF99745 as 4597F94E, and 6198DD78 as
  // 78DD9861.
  EXPECT_EQ(Cipher.toHex().toUpper(), QByteArray("4597F94E78DD9861"));
  // Starting from other text proves that a successful call really assigns the empty result.
  QString Plain = QStringLiteral("not touched");
  ASSERT_TRUE(DecryptText(ZeroKey, Cipher, Plain));
  EXPECT_EQ(Plain, QString());
}

TEST(qnh_Encryption_Cipher, StoredSizes)
{
  struct Case
  {
    int Bytes;
    int Characters;
  };
  // The sizes sit on both sides of each block edge. Five bytes plus the 4-byte length make 9,
  // filled up to 16, which Base64 turns into 24 characters; four bytes make exactly 8 and need
  // only 12 characters.
  for (const Case C : {Case{0, 12}, {4, 12}, {5, 24}, {12, 24}, {13, 32}, {20, 32}, {21, 44}, {28, 44}}) {
    const QString Plain(C.Bytes, u'x');
    const QString Stored = EncryptToBase64(Phrase, Plain);
    EXPECT_EQ(Stored.size(), C.Characters) << C.Bytes;
    EXPECT_EQ(EncryptText(Phrase, Plain).size() % 8, 0);
  }
  // Bytes, not characters: a two-byte letter counts twice.
  EXPECT_EQ(EncryptToBase64(Phrase, QStringLiteral("\u00e9\u00e9\u00e9")).size(), 24);
}

TEST(qnh_Encryption_Cipher, RoundTrips)
{
  // The texts cover an empty record, line breaks, a character outside the 16-bit range, quoting
  // characters, and 300 letters that with the length field fill 304 bytes, or 38 blocks.
  const QString Texts[] = {
      QString(),
      QStringLiteral("a"),
      QStringLiteral("user@example.org"),
      QStringLiteral("Zeile eins\nZeile zwei\r\nGr\u00fc\u00dfe \u2603 \U0001F600"),
      QStringLiteral("pa$$ \"w\u00f6rd.x=;#[x]"),
      QString(300, u'q'),
  };
  for (const QString& T : Texts) {
    const QString Stored = EncryptToBase64(Phrase, T);
    // The stored form has to stay on one line. The 300-letter text gives 408 characters, long
    // enough to expose an encoder that wraps its output.
    EXPECT_FALSE(Stored.contains(u'\n'));
    EXPECT_EQ(DecryptFromBase64(Phrase, Stored, false), T);
    EXPECT_EQ(DecryptFromBase64(Phrase, Stored, true), T);
    // No random element.
    EXPECT_EQ(EncryptToBase64(Phrase, T), Stored);
  }
}

TEST(qnh_Encryption_Cipher, KeyIsCutTo56Bytes)
{
  QString Long56;
  // The index stays below 70, so the characters run from '0' to 'g' without repeating. All are
  // ASCII, so 56 characters are also 56 key bytes.
  for (int i = 0; i < 56; ++i)
    Long56 += QChar(u'0' + i % 70);
  EXPECT_EQ(EncryptToBase64(Long56 + QStringLiteral("tail that is ignored"), QStringLiteral("secret")),
            EncryptToBase64(Long56, QStringLiteral("secret")));
  // Dropping the 56th byte must change the result, which shows that the cut does not come earlier.
  EXPECT_NE(EncryptToBase64(Long56.left(55), QStringLiteral("secret")),
            EncryptToBase64(Long56, QStringLiteral("secret")));
}

TEST(qnh_Encryption_Cipher, OtherPassPhraseDoesNotDecipher)
{
  // A wrong key turns the length field into a practically random 32-bit number, while only 0 to 12
  // would fit the 12 bytes that follow it here.
  const QString Stored = EncryptToBase64(Phrase, QStringLiteral("alice"));
  EXPECT_EQ(DecryptFromBase64(QStringLiteral("another phrase"), Stored, false), Stored);
  EXPECT_EQ(DecryptFromBase64(QStringLiteral("another phrase"), Stored, true), QString());
}

TEST(qnh_Encryption_Cipher, LenientDecoding)
{
  const QString Stored = EncryptToBase64(Phrase, QStringLiteral("bob builder"));
  // Eleven bytes plus the length fill 16 bytes, whose Base64 ends in two padding signs; without
  // them the unpadded case below would test nothing.
  ASSERT_TRUE(Stored.endsWith(u'='));
  QString Unpadded = Stored;
  while (Unpadded.endsWith(u'='))
    Unpadded.chop(1);
  QString Noisy;
  // Blanks, line ends, an asterisk and a non-ASCII letter are strewn between the Base64
  // characters, and the decoder has to skip them all.
  for (int i = 0; i < Unpadded.size(); ++i)
    Noisy += Unpadded[i] + QString::fromUtf8(i % 5 == 0 ? " \n" : (i % 7 == 0 ? "*\u00e4" : ""));
  for (const QString& Text : {Unpadded, Noisy, QStringLiteral("  ") + Stored + QStringLiteral("\r\n")})
    EXPECT_EQ(DecryptFromBase64(Phrase, Text, true), QStringLiteral("bob builder")) << qPrintable(Text);
}

TEST(qnh_Encryption_Cipher, TextThatIsNoStoredFormComesBackUnchanged)
{
  // The last entry is well-formed Base64 for 18 zero bytes, so it can be turned down only after
  // decoding, not because of its characters.
  const QString Texts[] = {
      QStringLiteral("hunter2"),       QStringLiteral("x"),
      QStringLiteral("!!!!"),          QStringLiteral("\u00e9t\u00e9"),
      QStringLiteral("plainpassword"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"),
  };
  for (const QString& T : Texts) {
    EXPECT_EQ(DecryptFromBase64(Phrase, T, false), T);
    // With true, a failure and a stored empty text both give an empty string. A caller that must
    // tell them apart needs DecryptText.
    EXPECT_EQ(DecryptFromBase64(Phrase, T, true), QString());
  }
  EXPECT_EQ(DecryptFromBase64(Phrase, QString(), false), QString());
  EXPECT_EQ(DecryptFromBase64(Phrase, QString(), true), QString());
}

TEST(qnh_Encryption_Cipher, ForgedLengthsFail)
{
  struct Case
  {
    qint32 Length;
    int Blocks;
    bool Valid;
  };
  // One raw block holds the length and four bytes; more blocks add eight each.
  for (const Case C :
       {Case{0x7FFFFFFF, 1, false}, {-1, 1, false}, {5, 1, false}, {12, 2, true}, {13, 2, false}, {4, 1, true}}) {
    // One block has room for 4 text bytes and two have room for 12, so lengths 4 and 12 just fit
    // while 5 and 13 are one too long. 0x7FFFFFFF would overflow a signed sum with the header
    // size, and -1 checks the sign.
    QByteArray Cipher = EncipherRawBlock(Phrase, Int32LE(C.Length) + QByteArray("abcd"));
    for (int b = 1; b < C.Blocks; ++b)
      Cipher += EncipherRawBlock(Phrase, QByteArray("efghijkl"));
    QString Plain;
    EXPECT_EQ(DecryptText(Phrase, Cipher, Plain), C.Valid) << C.Length;
    const QString Stored = QString::fromLatin1(Cipher.toBase64());
    // Getting the input back is the sign of failure here, so equality must be the opposite of
    // Valid.
    EXPECT_EQ(DecryptFromBase64(Phrase, Stored, false) == Stored, !C.Valid) << C.Length;
    if (C.Valid) {
      EXPECT_EQ(Plain, QByteArray("abcdefghijkl").left(C.Length));
    }
  }
}

// "abcd" and its length fill one block exactly, so the three added bytes form a partial second
// block that must not make decryption fail.
TEST(qnh_Encryption_Cipher, ShortFinalBlockIsZeroFilled)
{
  // Bytes after the text are ignored, a partial last block included.
  const QByteArray Cipher = EncryptText(Phrase, QStringLiteral("abcd")) + QByteArray("xyz");
  QString Plain;
  ASSERT_TRUE(DecryptText(Phrase, Cipher, Plain));
  EXPECT_EQ(Plain, QStringLiteral("abcd"));
  // An empty cipher text has no length field, so it is a failure and not an empty text.
  EXPECT_FALSE(DecryptText(Phrase, QByteArray(), Plain));
}

TEST(qnh_Encryption_Cipher, EmptyPassPhrase)
{
  // Enciphering with an empty phrase throws, whereas deciphering with one fails quietly like any
  // other unreadable input.
  EXPECT_THROW(EncryptText(QString(), QStringLiteral("x")), std::invalid_argument);
  EXPECT_THROW(EncryptToBase64(QString(), QStringLiteral("x")), std::invalid_argument);
  const QString Stored = EncryptToBase64(Phrase, QStringLiteral("x"));
  EXPECT_EQ(DecryptFromBase64(QString(), Stored, false), Stored);
  QString Plain;
  EXPECT_FALSE(DecryptText(QString(), EncryptText(Phrase, QStringLiteral("x")), Plain));
}

TEST(qnh_Encryption_Cipher, ProgramPassPhraseSetting)
{
  // The setting is shared by the whole test program, so the value is kept and put back at the end.
  // The EXPECT checks in between do not leave the test early.
  const QString Saved = ProgramPassPhrase();
  EXPECT_EQ(Saved.size(), 26);
  for (const QChar C : Saved)
    EXPECT_TRUE(C.unicode() > 32 && C.unicode() < 127);
  // An empty phrase is ignored and the previous one stays in force.
  SetProgramPassPhrase(QString());
  EXPECT_EQ(ProgramPassPhrase(), Saved);
  SetProgramPassPhrase(QStringLiteral("other"));
  EXPECT_EQ(ProgramPassPhrase(), QStringLiteral("other"));
  SetProgramPassPhrase(Saved);
}

TEST(qnh_Encryption_KeepPrintableASCII, DropsWhatIsNotPrintable)
{
  // The flag lets only line feed and carriage return through; the tab, the accented letter and
  // 0x01 go in both modes, while 0x7f stays in both.
  const QString Text = QStringLiteral("Caf\u00e9\nline\r\tend\x7f\x01");
  EXPECT_EQ(KeepPrintableASCII(Text, false), QStringLiteral("Caflineend\x7f"));
  EXPECT_EQ(KeepPrintableASCII(Text, true), QStringLiteral("Caf\nline\rend\x7f"));
  EXPECT_EQ(KeepPrintableASCII(QString(), true), QString());
}

// Pass phrases whose keys the library counts as weak (a few in 100,000), each with the
// stored form of the empty text as another Blowfish implementation computes it.
TEST(qnh_Encryption_Cipher, WeakKeysWorkLikeAnyOther)
{
  const QStringList Lines = ReadFixture("cipher/weak_keys.tsv").split(u'\n', Qt::SkipEmptyParts);
  // Without this check an empty fixture would let the loop pass without testing a single key.
  ASSERT_FALSE(Lines.isEmpty());
  for (const QString& Line : Lines) {
    const QString PassPhrase = Line.section(u'\t', 0, 0);
    const QString EmptyStored = Line.section(u'\t', 1, 1);
    QString Stored;
    // libgcrypt's setkey reports an error for weak Blowfish keys, and that must not surface as an
    // exception. ASSERT stops here because Stored would otherwise hold no result to compare.
    ASSERT_NO_THROW(Stored = EncryptToBase64(PassPhrase, QString())) << qPrintable(PassPhrase);
    EXPECT_EQ(Stored, EmptyStored) << qPrintable(PassPhrase);
    EXPECT_EQ(DecryptFromBase64(PassPhrase, EmptyStored, true), QString()) << qPrintable(PassPhrase);
    for (const QString& Plain : {QStringLiteral("me"), QStringLiteral("pa$$ \"w\u00f6rd.x\nline two")}) {
      ASSERT_NO_THROW(Stored = EncryptToBase64(PassPhrase, Plain)) << qPrintable(PassPhrase);
      EXPECT_EQ(DecryptFromBase64(PassPhrase, Stored, true), Plain) << qPrintable(PassPhrase);
    }
  }
}
