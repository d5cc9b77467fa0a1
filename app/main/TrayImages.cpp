#include "app/main/TrayImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "core/vlk_networkshares.h"

namespace {

constexpr int Size = 32; // drawn at 32 px, shown at 16 px on normal screens

QColor TypeColour(int Type)
{
  switch (Type) {
  case stSMB:
    return QColor(0x3A, 0x7B, 0xD5);
  case stAFP:
    return QColor(0x8E, 0x8E, 0x93);
  case stNFS:
    return QColor(0xE0, 0x8A, 0x1E);
  case stWebDav:
    return QColor(0x2B, 0xA8, 0x9A);
  case stFTP:
    return QColor(0x7A, 0x5C, 0xC8);
  case stSSHFS:
    return QColor(0x1F, 0x8F, 0x4E);
  case stSSH:
    return QColor(0x30, 0x30, 0x34);
  case stWOL:
    return QColor(0xC8, 0x3A, 0x3A);
  default:
    return QColor(0x9A, 0x6B, 0x3C); // scripts
  }
}

QString TypeLetters(int Type)
{
  switch (Type) {
  case stWebDav:
    return QStringLiteral("DAV");
  case stSSHFS:
    return QStringLiteral(">FS");
  case stSSH:
    return QStringLiteral(">_");
  case stScript:
    return QStringLiteral("{ }");
  default:
    return ShareTypeShortName(Type);
  }
}

void DrawLetters(QPainter& P, const QRectF& Box, const QString& Text, const QColor& Colour)
{
  QFont F = P.font();
  F.setPixelSize(Text.size() > 2 ? 11 : 14);
  F.setBold(true);
  F.setStretch(QFont::Condensed);
  P.setFont(F);
  P.setPen(Colour);
  P.drawText(Box, Qt::AlignCenter, Text);
}

// A rounded plate in the type's colour with its letters; a mounted share gets a green
// badge with a tick in the lower right corner.
QIcon DrawTypeImage(int Type, bool Mounted, bool Dark)
{
  QPixmap Pix(Size, Size);
  Pix.fill(Qt::transparent);
  QPainter P(&Pix);
  P.setRenderHint(QPainter::Antialiasing);
  const QColor C = TypeColour(Type);
  // On a dark menu an unmounted plate is a dim shade of its colour with light letters.
  P.setPen(QPen(Dark ? C.lighter(130) : C.darker(130), 1.5));
  P.setBrush(Mounted ? C : (Dark ? C.darker(220) : C.lighter(175)));
  P.drawRoundedRect(QRectF(2, 3, 28, 26), 6, 6);
  DrawLetters(P, QRectF(2, 3, 28, 26), TypeLetters(Type),
              Mounted ? Qt::white : (Dark ? C.lighter(170) : C.darker(160)));
  if (Mounted) {
    P.setPen(QPen(Qt::white, 1.5));
    P.setBrush(QColor(0x2E, 0xB8, 0x4F));
    P.drawEllipse(QRectF(19, 18, 12, 12));
    P.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath Tick;
    Tick.moveTo(22, 24);
    Tick.lineTo(24.5, 26.5);
    Tick.lineTo(28, 21.5);
    P.setBrush(Qt::NoBrush);
    P.drawPath(Tick);
  }
  return QIcon(Pix);
}

QIcon DrawSubmenuImage(int Index, bool Dark)
{
  QPixmap Pix(Size, Size);
  Pix.fill(Qt::transparent);
  QPainter P(&Pix);
  P.setRenderHint(QPainter::Antialiasing);
  const QColor Ink = Dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x33, 0x33, 0x38);
  P.setPen(QPen(Ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  P.setBrush(Qt::NoBrush);
  switch (Index) {
  case 0: { // eject: a triangle over a bar
    QPainterPath Up;
    Up.moveTo(16, 5);
    Up.lineTo(27, 18);
    Up.lineTo(5, 18);
    Up.closeSubpath();
    P.setBrush(Ink);
    P.drawPath(Up);
    P.drawRect(QRectF(5, 23, 22, 3));
    break;
  }
  case 1: { // a magnifier over a folder
    P.drawRoundedRect(QRectF(3, 8, 20, 15), 2, 2);
    P.drawLine(QPointF(3, 11), QPointF(10, 11));
    P.drawEllipse(QRectF(15, 14, 10, 10));
    P.drawLine(QPointF(23.5, 22.5), QPointF(29, 28));
    break;
  }
  default: { // a terminal window with a cross
    P.drawRoundedRect(QRectF(3, 5, 26, 22), 3, 3);
    P.drawLine(QPointF(11, 11), QPointF(21, 21));
    P.drawLine(QPointF(21, 11), QPointF(11, 21));
    break;
  }
  }
  return QIcon(Pix);
}

} // namespace

QList<QIcon> BuildTrayMenuImages(bool Dark)
{
  QList<QIcon> Images;
  for (int Mounted = 0; Mounted < 2; ++Mounted)
    for (int Type = stSMB; Type <= stUndefined; ++Type)
      Images << (Type == stUndefined ? QIcon() : DrawTypeImage(Type, Mounted != 0, Dark));
  return Images;
}

QList<QIcon> BuildSubmenuImages(bool Dark)
{
  return {DrawSubmenuImage(0, Dark), DrawSubmenuImage(1, Dark), DrawSubmenuImage(2, Dark)};
}

namespace {

// A server cabinet of two drawers, each with its light and its handle. A template has
// one ink: the drawers are outlines, lights and handles solid.
QIcon DrawTrayIcon(bool Template, const QColor& Ink)
{
  QIcon Icon;
  for (int S : {16, 22, 24, 32, 48, 64}) {
    QPixmap Pix(S, S);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(S / 32.0, S / 32.0);
    P.setPen(QPen(Template ? Ink : QColor(0x1E, 0x3A, 0x5F), Template ? 2.4 : 1.8));
    P.setBrush(Template ? QBrush(Qt::NoBrush) : QBrush(QColor(0x3A, 0x7B, 0xD5)));
    P.drawRoundedRect(QRectF(4, 3, 24, 12), 3, 3);
    P.drawRoundedRect(QRectF(4, 17, 24, 12), 3, 3);
    P.setPen(Qt::NoPen);
    P.setBrush(Template ? Ink : QColor(0x7C, 0xF0, 0x8E));
    P.drawEllipse(QRectF(20, 7, 4, 4));
    P.drawEllipse(QRectF(20, 21, 4, 4));
    P.setBrush(Template ? Ink : QColor(0xDC, 0xE8, 0xF8));
    P.drawRect(QRectF(8, 8, 9, 2));
    P.drawRect(QRectF(8, 22, 9, 2));
    P.end();
    Icon.addPixmap(Pix);
  }
  return Icon;
}

} // namespace

QIcon BuildTrayIconImage()
{
  return DrawTrayIcon(false, QColor());
}

QIcon BuildTrayIconTemplate(bool Dark)
{
  return DrawTrayIcon(true, Dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x20, 0x20, 0x24));
}
