// The credential cipher: deciphering any stored text, and the round trip of any text
// under any pass phrase. Input: the pass phrase, a tab, then the text.

#include <stdexcept>

#include "FuzzPorts.h"
#include "support/qnh_Encryption.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  SealFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QByteArray Bytes = InputBytes(Data, Size);
  const qsizetype Tab = Bytes.indexOf('\t');
  const QString PassPhrase = QString::fromUtf8(Tab < 0 ? Bytes : Bytes.left(Tab));
  const QString Text = QString::fromUtf8(Tab < 0 ? QByteArray() : Bytes.mid(Tab + 1));

  // Deciphering never fails outward: the text itself, or '' on request, is the fallback.
  const QString Kept = DecryptFromBase64(PassPhrase, Text, false);
  const QString Emptied = DecryptFromBase64(PassPhrase, Text, true);
  FuzzCheck(Emptied.isEmpty() || Kept == Emptied, "both fallbacks agree on a text that deciphers");
  QString Plain;
  DecryptText(PassPhrase, Bytes, Plain);
  KeepPrintableASCII(Text, Size % 2 == 0);

  if (PassPhrase.isEmpty())
    return 0;
  QString Stored;
  try {
    Stored = EncryptToBase64(PassPhrase, Text);
  } catch (const std::exception&) {
    FuzzCheck(false, "every non-empty pass phrase enciphers");
  }
  const qsizetype L = Text.toUtf8().size();
  const qsizetype CipherBytes = 8 * ((L + 4 + 7) / 8);
  FuzzCheck(Stored.size() == 4 * ((CipherBytes + 2) / 3), "the stored text has the size of its cipher bytes");
  FuzzCheck(DecryptFromBase64(PassPhrase, Stored, true) == Text, "the stored text deciphers to the text");
  return 0;
}
