#include "app/main/TreeImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "core/vlk_networkshares.h"

namespace {

// Colours fills this by position, so a member added or moved here must be added or moved in both
// of its lists.
struct Palette
{
  QColor Ink;       // outlines and letters
  QColor Fill;      // light inner areas
  QColor SwitchOff; // the track of a switch that is off
  QColor SwitchOn;  // the track of a switch that is on
  QColor Knob;
};

Palette Colours(bool Dark)
{
  if (Dark)
    return {QColor(0xE6, 0xE6, 0xE6), QColor(0x50, 0x50, 0x55), QColor(0x6E, 0x6E, 0x73), QColor(0x30, 0xC8, 0x5A),
            QColor(0xF2, 0xF2, 0xF2)};
  return {QColor(0x33, 0x33, 0x38), QColor(0xFF, 0xFF, 0xFF), QColor(0xB4, 0xB4, 0xB8), QColor(0x2E, 0xB8, 0x4F),
          QColor(0xFF, 0xFF, 0xFF)};
}

// The switch sits on picture pixels 4 to 27, the part of the row that a click toggles.
void DrawSwitch(QPainter& P, bool On, const Palette& C)
{
  // A 1 pixel pen is centred on the edge, so half coordinates cover whole pixels: the left edge at
  // 4.5 paints pixel 4, the right edge at 4.5 + 23 = 27.5 paints pixel 27.
  const QRectF Track(4.5, 2.5, 23, 11);
  P.setPen(QPen(On ? C.SwitchOn.darker(120) : C.SwitchOff.darker(125), 1));
  P.setBrush(On ? C.SwitchOn : C.SwitchOff);
  P.drawRoundedRect(Track, 5.5, 5.5);
  // The knob is 9 wide and keeps 1 pixel from the track's end: on, 27.5 - 10.5 + 0.5 puts it at
  // 17.5 to 26.5; off, at 5.5 to 14.5.
  const qreal KnobX = On ? Track.right() - 10.5 : Track.left() + 0.5;
  P.setPen(Qt::NoPen);
  P.setBrush(C.Knob);
  P.drawEllipse(QRectF(KnobX + 0.5, Track.top() + 1, 9, 9));
}

void DrawLetters(QPainter& P, const QRectF& Box, const QString& Text, int PixelSize, const QColor& Colour)
{
  QFont F = P.font();
  // A size in pixels, not points, keeps the letters in proportion to the fixed picture whatever
  // the screen's resolution.
  F.setPixelSize(PixelSize);
  F.setBold(true);
  F.setStretch(QFont::Condensed);
  P.setFont(F);
  P.setPen(Colour);
  P.drawText(Box, Qt::AlignCenter, Text);
}

// The symbols live in the 16 x 16 box from x = 31.
void DrawSymbol(QPainter& P, int Type, const Palette& C)
{
  const QRectF Box(31, 0, 16, 16);
  const QPen Ink(C.Ink, 1.2);
  switch (Type) {
  case stSMB: { // a window of four panes
    P.setPen(Ink);
    P.setBrush(QColor(0x4A, 0x90, 0xD9));
    P.drawRect(QRectF(32.5, 2.5, 13, 11));
    P.setPen(QPen(C.Fill, 1.4));
    P.drawLine(QPointF(39, 3), QPointF(39, 13));
    P.drawLine(QPointF(33, 8), QPointF(45, 8));
    break;
  }
  case stAFP: { // an apple with a leaf
    QPainterPath Fruit;
    Fruit.moveTo(39, 5.5);
    Fruit.cubicTo(36, 3.5, 32.5, 5, 33, 9);
    Fruit.cubicTo(33.5, 12.5, 36, 14.8, 39, 13.6);
    Fruit.cubicTo(42, 14.8, 44.5, 12.5, 45, 9);
    Fruit.cubicTo(45.5, 5, 42, 3.5, 39, 5.5);
    P.setPen(Ink);
    P.setBrush(QColor(0xD9, 0x3B, 0x30));
    P.drawPath(Fruit);
    P.setPen(QPen(C.Ink, 1));
    P.drawLine(QPointF(39, 5.5), QPointF(39.5, 2.5));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x3C, 0xA0, 0x3C));
    P.drawEllipse(QRectF(40, 1.5, 4, 2.5));
    break;
  }
  case stNFS: { // a penguin
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x20, 0x20, 0x20));
    P.drawEllipse(QRectF(34, 1.5, 10, 13));
    P.setBrush(QColor(0xF4, 0xF4, 0xF4));
    P.drawEllipse(QRectF(35.8, 5.5, 6.4, 8.5));
    P.drawEllipse(QRectF(36.5, 3, 2, 2));
    P.drawEllipse(QRectF(39.5, 3, 2, 2));
    P.setBrush(QColor(0xF0, 0xA0, 0x20));
    P.drawEllipse(QRectF(37.8, 4.8, 2.4, 1.6));
    P.drawEllipse(QRectF(34.5, 13.5, 4, 2));
    P.drawEllipse(QRectF(39.5, 13.5, 4, 2));
    break;
  }
  case stWebDav:
    DrawLetters(P, Box.adjusted(-1, 0, 1, 0), QStringLiteral("DAV"), 8, C.Ink);
    break;
  case stFTP: { // a cloud marked FTP
    QPainterPath Cloud;
    Cloud.addEllipse(QRectF(32, 6, 7, 7));
    Cloud.addEllipse(QRectF(35, 2.5, 8, 8));
    Cloud.addEllipse(QRectF(40, 5.5, 6.5, 7.5));
    Cloud.addRect(QRectF(35.5, 9, 7, 4));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x7F, 0xB8, 0xEA));
    P.drawPath(Cloud.simplified());
    DrawLetters(P, QRectF(31, 5, 16, 9), QStringLiteral("FTP"), 6, QColor(0x10, 0x2A, 0x50));
    break;
  }
  case stSSHFS:
    DrawLetters(P, Box.adjusted(-1, 0, 1, 0), QStringLiteral(">FS"), 8, C.Ink);
    break;
  case stSSH: { // a terminal prompt
    P.setPen(QPen(C.Ink, 1));
    P.setBrush(QColor(0x1E, 0x1E, 0x1E));
    P.drawRoundedRect(QRectF(32.5, 2.5, 13, 11), 1.5, 1.5);
    P.setPen(QPen(QColor(0x4C, 0xE0, 0x6A), 1.3));
    P.drawLine(QPointF(34.5, 5.5), QPointF(37, 8));
    P.drawLine(QPointF(37, 8), QPointF(34.5, 10.5));
    P.drawLine(QPointF(38.5, 11), QPointF(42.5, 11));
    break;
  }
  case stWOL: { // an alarm clock
    P.setPen(Ink);
    P.setBrush(C.Fill);
    P.drawEllipse(QRectF(33.5, 3.5, 11, 11));
    P.setBrush(C.Ink);
    P.drawChord(QRectF(32, 1, 5, 5), 45 * 16, 180 * 16);
    P.drawChord(QRectF(41, 1, 5, 5), -45 * 16, 180 * 16);
    P.setPen(QPen(C.Ink, 1.1));
    P.drawLine(QPointF(39, 9), QPointF(39, 5.5));
    P.drawLine(QPointF(39, 9), QPointF(41.5, 10.5));
    P.drawLine(QPointF(35, 15), QPointF(36, 13.5));
    P.drawLine(QPointF(43, 15), QPointF(42, 13.5));
    break;
  }
  case stScript: { // a scroll
    P.setPen(Ink);
    P.setBrush(QColor(0xF3, 0xE2, 0xB3));
    P.drawRect(QRectF(34.5, 3.5, 9, 10));
    P.drawEllipse(QRectF(32.5, 1.5, 13, 3));
    P.drawEllipse(QRectF(32.5, 12.5, 13, 3));
    P.setPen(QPen(QColor(0x80, 0x60, 0x30), 1));
    for (qreal Y : {6.5, 8.5, 10.5})
      P.drawLine(QPointF(36, Y), QPointF(42, Y));
    break;
  }
  case stSeparator: // a menu group: three lines of a list
    P.setPen(Ink);
    for (const qreal Y : {4.5, 8.5, 12.5})
      P.drawLine(QPointF(34, Y), QPointF(44, Y));
    break;
  default: // stUndefined: two question marks
    DrawLetters(P, Box, QStringLiteral("??"), 11, C.Ink);
    break;
  }
}

} // namespace

QPixmap DrawTreeImage(int ShareType, bool On, bool Dark)
{
  QPixmap Picture(TreeImageWidth, TreeImageHeight);
  // A new pixmap's contents are undefined, and it must not be filled while a painter is active on
  // it, so this comes before P.
  Picture.fill(Qt::transparent);
  const Palette C = Colours(Dark);
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  DrawSwitch(P, On, C);
  DrawSymbol(P, ShareType, C);
  return Picture;
}

namespace {

QIcon InEveryState(const QPixmap& Picture)
{
  QIcon Icon;
  // The same picture for every state, so a selected row keeps its colours.
  for (QIcon::Mode M : {QIcon::Normal, QIcon::Selected, QIcon::Active, QIcon::Disabled})
    Icon.addPixmap(Picture, M);
  return Icon;
}

} // namespace

QList<QIcon> BuildTreeViewImages(bool Dark)
{
  QList<QIcon> Images;
  for (bool On : {false, true})
    for (int Type = stSMB; Type <= stUndefined; ++Type)
      Images << InEveryState(DrawTreeImage(Type, On, Dark));
  return Images;
}

QList<QIcon> BuildTreeViewGroupImages(bool Dark)
{
  QList<QIcon> Images;
  for (bool On : {false, true})
    Images << InEveryState(DrawTreeImage(stSeparator, On, Dark));
  return Images;
}
