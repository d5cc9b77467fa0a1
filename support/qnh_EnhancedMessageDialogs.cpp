#include "support/qnh_EnhancedMessageDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Must match the number of TMsgDlgBtn values, because loops up to it cast the counter to that
// type.
constexpr int ButtonCount = 12;

// PromptID is the value the dialog ends with, neither the ordinal nor the modal result: Yes has
// ordinal 0, prompt identifier 4 and modal result 6.
struct ButtonInfo
{
  int PromptID;
  const char* Caption;
  const char* Name;
};

// Indexed by TMsgDlgBtn.
const ButtonInfo Buttons[ButtonCount] = {
    {4, "&Yes", "btnYes"},
    {5, "&No", "btnNo"},
    {1, "OK", "btnOK"},
    {2, "Cancel", "btnCancel"},
    {7, "Abort", "btnAbort"},
    {8, "&Retry", "btnRetry"},
    {9, "&Ignore", "btnIgnore"},
    {10, "&All", "btnAll"},
    {12, "No to all", "btnNoToAll"},
    {11, "Yes to &All", "btnYesToAll"},
    {3, "&Help", "btnHelp"},
    {6, "&Close", "btnClose"},
};

// The types are 256 plus the ordinal of TMsgDlgType, so mtError arrives as 257. mtInformation,
// 258, takes the default branch.
QStyle::StandardPixmap PromptPixmap(int PromptType)
{
  switch (PromptType) {
  case 256:
    return QStyle::SP_MessageBoxWarning;
  case 257:
    return QStyle::SP_MessageBoxCritical;
  case 259:
    return QStyle::SP_MessageBoxQuestion;
  case 260:
    return QStyle::SP_VistaShield;
  default:
    return QStyle::SP_MessageBoxInformation;
  }
}

// The modal prompt: every button ends it with its prompt identifier; Escape and the
// window's close box end it with 0.
class TMessagePrompt : public QDialog
{
public:
  TMessagePrompt(QWidget* Parent, const QString& Caption, const QString& Msg, int PromptType,
                 const QList<int>& ButtonIndexes, int DefaultIndex)
      : QDialog(Parent)
  {
    setObjectName(QStringLiteral("MessagePrompt"));
    setWindowTitle(Caption);
    setModal(true);
    setProperty("PromptType", PromptType);

    auto* Main = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout;
    auto* Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("imgPrompt"));
    const QIcon Image = style()->standardIcon(PromptPixmap(PromptType), nullptr, this);
    if (!Image.isNull())
      Icon->setPixmap(Image.pixmap(48, 48));
    else
      Icon->hide();
    Top->addWidget(Icon, 0, Qt::AlignTop);
    // The caption is the prompt's heading, above the message: a title bar cuts it short,
    // and without a window manager there is none.
    auto* Texts = new QVBoxLayout;
    if (!Caption.isEmpty()) {
      auto* Heading = new QLabel(Caption, this);
      Heading->setObjectName(QStringLiteral("lblCaption"));
      Heading->setTextFormat(Qt::PlainText);
      Heading->setWordWrap(true);
      Heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
      QFont F = Heading->font();
      F.setBold(true);
      if (F.pointSizeF() > 0)
        F.setPointSizeF(F.pointSizeF() * 1.15);
      Heading->setFont(F);
      // Wrapped labels start out narrow: a heading of ordinary length keeps to one line.
      Heading->setMinimumWidth(qMin(QFontMetrics(F).horizontalAdvance(Caption) + 4, 520));
      Texts->addWidget(Heading);
    }
    auto* Text = new QLabel(Msg, this);
    Text->setObjectName(QStringLiteral("lblMessage"));
    Text->setTextFormat(Qt::PlainText);
    Text->setWordWrap(true);
    Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Texts->addWidget(Text);
    Texts->addStretch(1);
    Top->addLayout(Texts, 1);
    Main->addLayout(Top);

    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    for (int I = 0; I < ButtonIndexes.size(); ++I) {
      const ButtonInfo& Info = Buttons[ButtonIndexes[I]];
      auto* B = new QPushButton(QString::fromLatin1(Info.Caption), this);
      B->setObjectName(QString::fromLatin1(Info.Name));
      B->setAutoDefault(false);
      B->setDefault(I == DefaultIndex);
      const int ID = Info.PromptID;
      connect(B, &QPushButton::clicked, this, [this, ID] { done(ID); });
      Row->addWidget(B);
      if (I == DefaultIndex)
        B->setFocus();
    }
    Main->addLayout(Row);
  }

protected:
  void keyPressEvent(QKeyEvent* E) override
  {
    if (E->key() == Qt::Key_Escape && E->modifiers() == Qt::NoModifier) {
      done(0);
      return;
    }
    QDialog::keyPressEvent(E);
  }
  // The window's close box reaches the dialog through reject.
  void reject() override { done(0); }
};

// Goes by ordinal, not by the order the caller listed: {mbNo, mbYes} gives mbYes. An empty set
// also gives mbYes, which RunPrompt then does not find in the set.
TMsgDlgBtn FirstButton(TMsgDlgButtons Set)
{
  for (int I = 0; I < ButtonCount; ++I)
    if (Set.Contains(TMsgDlgBtn(I)))
      return TMsgDlgBtn(I);
  return mbYes;
}

} // namespace

int PromptButtonID(TMsgDlgBtn Button)
{
  const int I = int(Button);
  // An ordinal outside the table gives 0, which PromptIDToModalResult maps to mrNone.
  return I >= 0 && I < ButtonCount ? Buttons[I].PromptID : 0;
}

TModalResult PromptIDToModalResult(int PromptID)
{
  switch (PromptID) {
  case 1:
    return mrOK;
  case 2:
    return mrCancel;
  case 4:
    return mrYes;
  case 5:
    return mrNo;
  case 6:
    return mrClose;
  case 7:
    return mrAbort;
  case 8:
    return mrRetry;
  case 9:
    return mrIgnore;
  case 10:
    return mrAll;
  case 11:
    return mrYesToAll;
  case 12:
    return mrNoToAll;
  default:
    return mrNone; // Help and the escape answer among them
  }
}

namespace {

// The prompt over Parent (a window of its own for nullptr), answered as a modal result.
TModalResult RunPrompt(QWidget* Parent, const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                       TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton)
{
  // The parameter Buttons hides the table of the same name here. For No and Cancel with Cancel as
  // default, Indexes becomes 1, 3 and DefaultIndex 1.
  QList<int> Indexes;
  int DefaultIndex = -1;
  for (int I = 0; I < ButtonCount; ++I) {
    if (!Buttons.Contains(TMsgDlgBtn(I)))
      continue;
    if (TMsgDlgBtn(I) == DefaultButton)
      DefaultIndex = Indexes.size();
    Indexes << I;
  }
  const int PromptType = 256 + int(DlgType);
  TMessagePrompt Prompt(Parent, Caption, Msg, PromptType, Indexes, DefaultIndex);
  // exec blocks in an event loop of its own until done is called, so other events of the
  // application are still handled meanwhile.
  return PromptIDToModalResult(Prompt.exec());
}

} // namespace

TModalResult MessageDlgCore(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            int HelpCtx, TMsgDlgBtn DefaultButton, QWidget* ParentForm)
{
  Q_UNUSED(HelpCtx);
  // A hidden parent form is passed over in favour of the active window, which is null when no
  // window of the application is active.
  QWidget* Parent = ParentForm && ParentForm->isVisible() ? ParentForm : QApplication::activeWindow();
  // A window without a native handle cannot carry the prompt. Callers must therefore read mrNone
  // as no answer, not as a refusal.
  if (!Parent || !Parent->window()->windowHandle())
    return mrNone;
  return RunPrompt(Parent->window(), Caption, Msg, DlgType, Buttons, DefaultButton);
}

TModalResult MessageDlgOwnWindow(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                 TMsgDlgButtons Buttons)
{
  // A null parent bypasses the search for a window in MessageDlgCore, so this prompt does not
  // depend on any other window.
  return RunPrompt(nullptr, Caption, Msg, DlgType, Buttons, FirstButton(Buttons));
}

TModalResult MessageDlg(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpCtx, QWidget* ParentForm)
{
  return MessageDlgCore(Caption, Msg, DlgType, Buttons, HelpCtx, FirstButton(Buttons), ParentForm);
}

TModalResult MessageDlgNoCaption(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                                 QWidget* ParentForm)
{
  return MessageDlg(QString(), Msg, DlgType, Buttons, HelpCtx, ParentForm);
}

TModalResult MessageDlgNoCaptionDefaultButton(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                              int HelpCtx, TMsgDlgBtn DefaultButton, QWidget* ParentForm)
{
  return MessageDlgCore(QString(), Msg, DlgType, Buttons, HelpCtx, DefaultButton, ParentForm);
}

TModalResult MessageDlgNoHelp(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              const QString& HelpKeyword, QWidget* ParentForm)
{
  Q_UNUSED(HelpKeyword);
  return MessageDlg(Caption, Msg, DlgType, Buttons, 0, ParentForm);
}

TModalResult MessageDlgDefaultButton(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, const QString& HelpKeyword, TMsgDlgBtn DefaultButton,
                                     QWidget* ParentForm)
{
  Q_UNUSED(HelpKeyword);
  return MessageDlgCore(Caption, Msg, DlgType, Buttons, 0, DefaultButton, ParentForm);
}

void ShowMessage(const QString& Msg, QWidget* ParentForm)
{
  // The answer is dropped, so the caller does not learn whether the message could be shown.
  MessageDlgCore(QString(), Msg, mtInformation, {mbOK}, 0, mbOK, ParentForm);
}
