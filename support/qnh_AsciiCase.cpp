/*
 * Adds 32 to the codes of A to Z: 65 becomes 97.
 */
#include "support/qnh_AsciiCase.h"

QString AsciiLower(const QString& S)
{
  QString R = S;
  for (QChar& C : R)
    if (C >= u'A' && C <= u'Z')
      C = QChar(C.unicode() + 32);
  return R;
}
