/*
 * Presents one notification, either through the desktop's notification centre or in a window of
 * the program's own. Both routines choose the picture in the same order: the application icon,
 * then the standard icon of the dialog kind, and for mtCustom the label's picture before the image
 * file. The native way fills a record, with texts cut to the limit, and delivers it. The own form
 * gets the full texts, is placed at the right edge of the primary screen and closes itself later.
 */
#include "support/qnh_XPNotifications_macOS.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "platform/NotificationCenter.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_XPNotifications.h"

// Becomes null by itself when the form is deleted. A newer notification takes its place here while
// older forms may still be open.
QPointer<Tqnh_notifyForm> notifyForm;

namespace {

// The theme's names of the standard dialog images.
QString StandardImageName(TMsgDlgType Kind)
{
  switch (Kind) {
  case mtWarning:
    return QStringLiteral("dialog-warning");
  case mtError:
    return QStringLiteral("dialog-error");
  case mtConfirmation:
    return QStringLiteral("dialog-question");
  default:
    return QStringLiteral("dialog-information");
  }
}

QStyle::StandardPixmap StandardPixmap(TMsgDlgType Kind)
{
  switch (Kind) {
  case mtWarning:
    return QStyle::SP_MessageBoxWarning;
  case mtError:
    return QStyle::SP_MessageBoxCritical;
  case mtConfirmation:
    return QStyle::SP_MessageBoxQuestion;
  default:
    return QStyle::SP_MessageBoxInformation;
  }
}

// A missing label gives a null picture, so callers need no check of their own.
QPixmap LabelPicture(const QLabel* Image)
{
  return Image ? Image->pixmap() : QPixmap();
}

} // namespace

QString CutUTF8(const QString& Text, int MaxBytes)
{
  QByteArray Bytes = Text.toUtf8();
  if (Bytes.size() <= MaxBytes)
    return Text;
  // Bytes[End] is the first byte to be dropped, and it exists because the text is longer than
  // MaxBytes. With a limit of 4, "abcé" has 5 bytes and the cut falls inside "é"; End moves back
  // to 3 and "abc" is left.
  qsizetype End = MaxBytes;
  // Back up to the start of the character that the cut would split.
  while (End > 0 && (static_cast<unsigned char>(Bytes[End]) & 0xC0) == 0x80)
    --End;
  Bytes.truncate(End);
  return QString::fromUtf8(Bytes);
}

void ShowNativeNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                            const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind)
{
  SystemNotification N;
  N.Title = CutUTF8(Title, NotificationTextLimit);

  const bool WantImage =
      IconKind != mtCustom || UseAppIcon || Image != nullptr || (!ImageFile.isEmpty() && FileExists(ImageFile));
  if (WantImage) {
    if (UseAppIcon) {
      const QIcon AppIcon = QApplication::windowIcon();
      if (!AppIcon.isNull())
        N.ContentImage = AppIcon.pixmap(64, 64).toImage();
    } else if (IconKind == mtCustom) {
      if (Image)
        N.ContentImage = LabelPicture(Image).toImage();
      else if (!ImageFile.isEmpty() && FileExists(ImageFile))
        N.ContentImage = QImage(ToSystemPath(ImageFile));
    } else {
      // Standard icons are passed by name, not as pixels.
      N.IconName = StandardImageName(IconKind);
    }
  }

  N.Subtitle = CutUTF8(Message, NotificationTextLimit);
  N.InformativeText = CutUTF8(Comment, NotificationTextLimit);
  Notifications().Deliver(N);
}

void ShowOwnFormNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                             const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind)
{
  // The form has no owner; it deletes itself when it closes.
  auto* Form = new Tqnh_notifyForm(nullptr);
  // Forms still open when the program ends go with it.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, Form, &QObject::deleteLater);
  notifyForm = Form;

  const TNotification_Settings& S = NotificationSettings;
  // Done before show(), because changing a window flag hides a window that is already visible.
  if (S.FormBorderStyle != bsNone)
    Form->setWindowFlag(Qt::FramelessWindowHint, false);
  Form->setWindowTitle(QGuiApplication::applicationDisplayName());
  Form->CloseTimer->setInterval(S.DisplaySeconds * 1000);

  Form->lblTitle->setText(Title);
  Form->lblMessage->setText(Message);
  Form->lblComment->setText(Comment);

  QPixmap Picture;
  if (UseAppIcon) {
    Picture = QApplication::windowIcon().pixmap(32, 32);
  } else if (IconKind == mtCustom) {
    if (Image)
      Picture = LabelPicture(Image);
    else if (!ImageFile.isEmpty() && FileExists(ImageFile))
      Picture = QPixmap(ToSystemPath(ImageFile));
    else
      Form->imgIcon->hide();
  } else {
    Picture = Form->style()->standardIcon(StandardPixmap(IconKind), nullptr, Form).pixmap(32, 32);
  }
  // A null picture leaves the label empty. Otherwise the picture is fitted into the label without
  // distortion.
  if (!Picture.isNull())
    Form->imgIcon->setPixmap(Picture.scaled(Form->imgIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

  Form->show();
  Form->raise();
  // The height depends on how the texts wrap, so the size must be settled before the position
  // below is worked out from it.
  Form->adjustSize();

  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  const int Left = Screen.width() - Form->width() - 16;
  // On a 1920 by 1080 screen a form of 320 by 100 pixels goes to Left 1920 - 320 - 16 = 1584 and,
  // at the bottom with a margin of 96, to Top 1080 - 100 - 96 = 884.
  const int Top = S.Position == npTop ? S.TopMargin : Screen.height() - Form->height() - S.BottomMargin;
  Form->move(Left, Top);

  Form->CloseTimer->start();
  // Lets the window be drawn even if the caller stays busy afterwards. Other waiting events are
  // handled here too, so callers' handlers may run before this returns.
  QCoreApplication::processEvents();
}
