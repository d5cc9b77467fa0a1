#include "app/about/about.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "app/main/TrayImages.h"
#include "platform/Clock.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_VersionInfo.h"
#include "ui_about.h"

TfmAbout* fmAbout = nullptr;

namespace {

// A label that opens its page when clicked, drawn like a link.
void MakeLink(QLabel* Label, const QString& Text, std::function<void()> OnClick)
{
  // The label shows rich text, so the caption is escaped: a < or & in it would otherwise be read
  // as markup.
  Label->setText(QStringLiteral("<a href=\"#\" style=\"color: palette(link);\">%1</a>").arg(Text.toHtmlEscaped()));
  Label->setTextFormat(Qt::RichText);
  Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  Label->setCursor(Qt::PointingHandCursor);
  // The href is a mere "#", so the signal's argument is ignored and OnClick decides what opens.
  // Label is also the context object, which ends the connection together with the label.
  QObject::connect(Label, &QLabel::linkActivated, Label, [OnClick](const QString&) { OnClick(); });
}

} // namespace

TfmAbout::TfmAbout(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TfmAbout>())
{
  // setupUi creates the widgets inside this dialog; the public members below are borrowed pointers
  // to them, valid as long as the dialog lives.
  FUi->setupUi(this);
  Ui::TfmAbout& U = *FUi;
  imgAppIcon = U.imgAppIcon;
  lblAppName = U.lblAppName;
  lblAppNameV2 = U.lblAppNameV2;
  lblAbout = U.lblAbout;
  lblVersionCaption = U.lblVersionCaption;
  lblVersion = U.lblVersion;
  lblOSCaption = U.lblOSCaption;
  lblOS = U.lblOS;
  lblCopyright = U.lblCopyright;
  lblTollan = U.lblTollan;
  linkTollan = U.linkTollan;
  lblFinishTollan = U.lblFinishTollan;
  lblUsesSSHPASS = U.lblUsesSSHPASS;
  linkSSHPass = U.linkSSHPass;
  lblFinishSSHPass = U.lblFinishSSHPass;
  linkQuenhart = U.linkQuenhart;
  linkCoffee = U.linkCoffee;
  btnCopyVersionInfo = U.btnCopyVersionInfo;
  btnClose = U.btnClose;

  // Set while the box is still hidden, because setWindowFlags hides a window that is already
  // showing.
  setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);

  MakeLink(linkTollan, QStringLiteral("website"), [this] { linkTollanClick(); });
  MakeLink(linkSSHPass, QStringLiteral("SourceForge"), [this] { linkSSHPassClick(); });
  // The link displays just the host part, while the click opens the whole URL.
  MakeLink(linkQuenhart, QUrl(QStringLiteral(VELKARO_MAKER_URL)).host(), [this] { linkQuenhartClick(); });
  MakeLink(linkCoffee, QStringLiteral("Buy me a cup of Coffee (PayPal/Credit cards)"), [this] { linkCoffeeClick(); });
  connect(btnCopyVersionInfo, &QPushButton::clicked, this, [this] { btnCopyVersionInfoClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

  QIcon Icon = QGuiApplication::windowIcon();
  if (Icon.isNull())
    Icon = BuildTrayIconImage();
  imgAppIcon->setPixmap(Icon.pixmap(128, 128));

  FormCreate();
  // A second box made while the first lives leaves the global alone, and the matching test in the
  // destructor keeps that second box from clearing it.
  if (!fmAbout)
    fmAbout = this;
}

TfmAbout::~TfmAbout()
{
  if (fmAbout == this)
    fmAbout = nullptr;
}

void TfmAbout::FormCreate()
{
  QString Version, OS;
  AppVersionText(Version, true);
  OSDescriptionText(OS, true, true, true, true, false);
  lblVersion->setText(Version);
  lblOS->setText(OS);
  const int Year = SystemClock().LocalNow().date().year();
  // The holder is filled in last, so a % in its text cannot be taken for a place marker by a later
  // arg().
  lblCopyright->setText(
      QStringLiteral("%1 - %2 %3").arg(VELKARO_FIRST_YEAR).arg(Year).arg(QStringLiteral(VELKARO_HOLDER)));
}

QString TfmAbout::VersionInfo() const
{
  return lblVersionCaption->text() + u' ' + lblVersion->text() + u'\n' + lblOSCaption->text() + u' ' + lblOS->text();
}

void TfmAbout::btnCopyVersionInfoClick()
{
  QGuiApplication::clipboard()->setText(VersionInfo());
}

void TfmAbout::btnCloseClick()
{
  // done() hides the box and ends a running exec(), but the object stays and can be shown again.
  done(QDialog::Accepted);
}

void TfmAbout::FormKeyUp(int Key, Qt::KeyboardModifiers Modifiers)
{
  // Qt on macOS reports Command as ControlModifier and the Control key as MetaModifier, so the
  // copy below answers to either.
  if (Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter)
    btnCloseClick();
  else if (Key == Qt::Key_C && (Modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
    btnCopyVersionInfoClick();
}

void TfmAbout::keyPressEvent(QKeyEvent* Event)
{
  // The box acts on the release of a key; the dialog's own Escape and Return handling
  // would close it on the press already.
  if (!Event->isAutoRepeat())
    FKeysDown.insert(Event->key());
  Event->accept();
}

void TfmAbout::keyReleaseEvent(QKeyEvent* Event)
{
  // A held key sends repeated releases too; just the final, real one counts.
  if (Event->isAutoRepeat())
    return;
  // The Return that chose "About Velkaro" in the menu goes up over the box: a key that
  // went down elsewhere closes nothing.
  const bool SawDown = FKeysDown.remove(Event->key());
  const int Key = Event->key();
  // A Return pressed in a menu and released here has SawDown false and is dropped; pressed and
  // released here, it closes the box. Other keys pass either way, so Ctrl+C copies even if its
  // press went elsewhere.
  if (!SawDown && (Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter))
    return;
  FormKeyUp(Key, Event->modifiers());
}

void TfmAbout::showEvent(QShowEvent* Event)
{
  // A key still down when the box was last hidden may have been released elsewhere. Left in the
  // set, it would let a foreign Return close the box on its next showing.
  FKeysDown.clear();
  QDialog::showEvent(Event);
}

void TfmAbout::linkCoffeeClick()
{
  OpenURLOrFile(QStringLiteral(VELKARO_DONATE_URL));
}

void TfmAbout::linkQuenhartClick()
{
  OpenURLOrFile(QStringLiteral(VELKARO_MAKER_URL));
}

void TfmAbout::linkTollanClick()
{
  OpenURLOrFile(QStringLiteral(VELKARO_TOOL_URL));
}

void TfmAbout::linkSSHPassClick()
{
  OpenURLOrFile(QStringLiteral(VELKARO_SSHPASS_URL));
}
