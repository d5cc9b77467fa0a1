#include "support/qnh_Encryption.h"

#include <gcrypt.h>
#include <mutex>
#include <stdexcept>

namespace {

constexpr int BlockSize = 8;
constexpr int MaxKeyBytes = 56;

void InitGcrypt()
{
  static std::once_flag Once;
  std::call_once(Once, [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(nullptr);
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  });
}

// The stored form reads each 32-bit half least significant byte first; the library
// reads it most significant first.
void SwapHalves(char* Block)
{
  std::swap(Block[0], Block[3]);
  std::swap(Block[1], Block[2]);
  std::swap(Block[4], Block[7]);
  std::swap(Block[5], Block[6]);
}

// One keyed cipher per thread, kept while the key stays the same: setting a key is
// by far the dearest step, and a settings load or save deciphers every share's login.
class KeyedCipher
{
public:
  ~KeyedCipher() { Close(); }
  gcry_cipher_hd_t For(const QByteArray& Key)
  {
    if (FHandle && Key == FKey)
      return FHandle;
    Close();
    if (gcry_cipher_open(&FHandle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0) {
      FHandle = nullptr;
      return nullptr;
    }
    // The stored form must work for every pass phrase, also for the few keys that the
    // library counts as weak; it still reports them, but uses them once allowed.
    gcry_cipher_ctl(FHandle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    const gcry_error_t Error = gcry_cipher_setkey(FHandle, Key.constData(), size_t(Key.size()));
    if (Error != 0 && gcry_err_code(Error) != GPG_ERR_WEAK_KEY) {
      Close();
      return nullptr;
    }
    FKey = Key;
    return FHandle;
  }

private:
  void Close()
  {
    if (FHandle)
      gcry_cipher_close(FHandle);
    FHandle = nullptr;
    FKey.clear();
  }
  gcry_cipher_hd_t FHandle = nullptr;
  QByteArray FKey;
};

// Enciphers or deciphers Data (a whole number of blocks) in place. False when the
// pass phrase cannot key the cipher.
bool RunBlowfish(const QString& PassPhrase, QByteArray& Data, bool Encipher)
{
  const QByteArray Key = PassPhrase.toUtf8().left(MaxKeyBytes);
  if (Key.isEmpty() || Data.size() % BlockSize != 0)
    return false;
  InitGcrypt();
  thread_local KeyedCipher Cipher;
  gcry_cipher_hd_t H = Cipher.For(Key);
  if (!H)
    return false;
  bool Ok = true;
  char* P = Data.data();
  for (qsizetype i = 0; Ok && i < Data.size(); i += BlockSize) {
    SwapHalves(P + i);
    // ECB keeps no state between blocks, so the keyed handle can serve every call.
    Ok = (Encipher ? gcry_cipher_encrypt(H, P + i, BlockSize, nullptr, 0)
                   : gcry_cipher_decrypt(H, P + i, BlockSize, nullptr, 0)) == 0;
    SwapHalves(P + i);
  }
  return Ok;
}

qint32 ReadInt32LE(const char* P)
{
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  return qint32(quint32(U[0]) | quint32(U[1]) << 8 | quint32(U[2]) << 16 | quint32(U[3]) << 24);
}

} // namespace

QByteArray EncryptText(const QString& PassPhrase, const QString& Plain)
{
  const QByteArray Bytes = Plain.toUtf8();
  const quint32 L = quint32(Bytes.size());
  QByteArray Record;
  Record.reserve(Bytes.size() + 4 + BlockSize);
  for (int Shift = 0; Shift < 32; Shift += 8)
    Record.append(char((L >> Shift) & 0xFF));
  Record.append(Bytes);
  if (Record.size() % BlockSize != 0)
    Record.append(BlockSize - Record.size() % BlockSize, '\0');
  if (!RunBlowfish(PassPhrase, Record, true))
    throw std::invalid_argument("the pass phrase cannot key the credential cipher");
  return Record;
}

QString EncryptToBase64(const QString& PassPhrase, const QString& Plain)
{
  return QString::fromLatin1(EncryptText(PassPhrase, Plain).toBase64());
}

bool DecryptText(const QString& PassPhrase, const QByteArray& Cipher, QString& Plain)
{
  if (Cipher.isEmpty())
    return false;
  QByteArray Data = Cipher;
  if (Data.size() % BlockSize != 0)
    Data.append(BlockSize - Data.size() % BlockSize, '\0');
  if (!RunBlowfish(PassPhrase, Data, false))
    return false;
  // The stored length is checked against the bytes that are there before it is used.
  const qint32 L = ReadInt32LE(Data.constData());
  if (L < 0 || qint64(L) > qint64(Cipher.size()) - 4)
    return false;
  Plain = QString::fromUtf8(Data.constData() + 4, L);
  return true;
}

QString DecryptFromBase64(const QString& PassPhrase, const QString& Text, bool EmptyOnError)
{
  if (Text.isEmpty())
    return QString();
  try {
    QByteArray Encoded = Text.toUtf8();
    if (Encoded.size() % 4 != 0)
      Encoded.append(4 - Encoded.size() % 4, '=');
    // Lenient: characters outside the alphabet are skipped.
    const QByteArray Cipher = QByteArray::fromBase64(Encoded);
    QString Plain;
    if (DecryptText(PassPhrase, Cipher, Plain))
      return Plain;
  } catch (...) {
  }
  return EmptyOnError ? QString() : Text;
}

QString KeepPrintableASCII(const QString& Text, bool KeepLineBreaks)
{
  const QByteArray Bytes = Text.toUtf8();
  QByteArray Kept;
  Kept.reserve(Bytes.size());
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if ((B >= 32 && B <= 127) || (KeepLineBreaks && (B == 10 || B == 13)))
      Kept.append(C);
  }
  return QString::fromLatin1(Kept);
}
