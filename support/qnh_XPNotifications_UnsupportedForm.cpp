/*
 * Builds the notification window and releases it again. The constructor only lays out empty labels
 * and prepares the timer; the code that creates the form fills in the texts and picture, shows it
 * and starts CloseTimer. After that the form looks after itself: the timer and a click go through
 * OnCloseWindow, and a close from the frame through closeEvent. Both ways end in deleteLater, so
 * the form must be created with new, and its creator must not keep a plain pointer to it.
 */
#include "support/qnh_XPNotifications_UnsupportedForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

Tqnh_notifyForm::Tqnh_notifyForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
{
  setObjectName(QStringLiteral("qnh_notifyForm"));
  // Keeps the keyboard focus where the user is typing when the notification appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Closing a notification never ends the program, even when no other window is shown.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedWidth(320);
  setMinimumHeight(50);

  auto* Form = new QVBoxLayout(this);
  Form->setContentsMargins(0, 0, 0, 0);
  Form->setSpacing(0);

  pnTopGroup = new QWidget(this);
  pnTopGroup->setObjectName(QStringLiteral("pnTopGroup"));
  auto* Top = new QHBoxLayout(pnTopGroup);
  Top->setContentsMargins(8, 4, 8, 2);
  Top->setSpacing(0);

  imgIcon = new QLabel(pnTopGroup);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setFixedSize(32, 32);
  // setFixedSize has set both limits to 32; this raises the upper one again, so the icon may be
  // between 32 and 64 pixels in size.
  imgIcon->setMaximumSize(64, 64);
  imgIcon->setScaledContents(false);
  imgIcon->setAlignment(Qt::AlignCenter);
  imgIcon->setAttribute(Qt::WA_TranslucentBackground);
  auto* IconBox = new QVBoxLayout;
  IconBox->setContentsMargins(8, 4, 16 - 8, 2);
  IconBox->addWidget(imgIcon, 0, Qt::AlignTop);
  Top->addLayout(IconBox);

  lblTitle = new QLabel(pnTopGroup);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont Bold = lblTitle->font();
  Bold.setBold(true);
  lblTitle->setFont(Bold);
  // The texts come from callers, so tags in them are shown as written and not interpreted as rich
  // text.
  lblTitle->setTextFormat(Qt::PlainText);
  lblTitle->setWordWrap(true);
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblTitle->setMinimumHeight(32);
  lblTitle->setMaximumWidth(241);
  Top->addSpacing(8);
  Top->addWidget(lblTitle, 1);
  Form->addWidget(pnTopGroup);

  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setTextFormat(Qt::PlainText);
  lblMessage->setWordWrap(true);
  lblMessage->setMaximumWidth(288);
  auto* MessageBox = new QHBoxLayout;
  MessageBox->setContentsMargins(16, 0, 16, 4);
  MessageBox->addWidget(lblMessage);
  Form->addLayout(MessageBox);

  lblComment = new QLabel(this);
  lblComment->setObjectName(QStringLiteral("lblComment"));
  lblComment->setTextFormat(Qt::PlainText);
  lblComment->setWordWrap(true);
  lblComment->setMaximumWidth(288);
  QPalette Grey = lblComment->palette();
  Grey.setColor(QPalette::WindowText, Qt::gray);
  lblComment->setPalette(Grey);
  auto* CommentBox = new QHBoxLayout;
  CommentBox->setContentsMargins(16, 0, 16, 8);
  CommentBox->addWidget(lblComment);
  Form->addLayout(CommentBox);

  CloseTimer = new QTimer(this);
  CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
  // Only a starting value in milliseconds: ShowOwnFormNotification replaces it with the time from
  // the settings.
  CloseTimer->setInterval(10000);
  CloseTimer->setSingleShot(true);
  // Passing this as the context ends the connection with the form, so the lambda cannot run on a
  // deleted form.
  connect(CloseTimer, &QTimer::timeout, this, [this] { OnCloseWindow(CloseTimer); });
}

void Tqnh_notifyForm::OnCloseWindow(QObject* Sender)
{
  Q_UNUSED(Sender);
  // Stopped first, so that the timer cannot fire for a form that is already on its way out.
  CloseTimer->stop();
  hide();
  // Deletion has to wait: this may run inside the form's own mouse event or its timer's signal,
  // and both are still in use until that returns. hide() makes the window vanish at once
  // meanwhile.
  deleteLater();
}

// Labels and the panel leave mouse presses to their parent, so this sees a click anywhere on the form.
void Tqnh_notifyForm::mousePressEvent(QMouseEvent* Event)
{
  Event->accept();
  OnCloseWindow(this);
}

// Closed from its frame (with a border style that has one): released like any other close.
void Tqnh_notifyForm::closeEvent(QCloseEvent* Event)
{
  QWidget::closeEvent(Event);
  CloseTimer->stop();
  deleteLater();
}
