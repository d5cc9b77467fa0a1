#pragma once
// Modal message dialogs with a parent form and a chosen default button. The
// buttons always appear in the order of TMsgDlgBtn; Escape, closing the window,
// the Help button and a dialog that cannot be shown all answer 0.

#include <QString>
#include <cstdint>
#include <initializer_list>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of buttons: bit i stands for the button of ordinal i.
class TMsgDlgButtons
{
public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons)
  {
    for (TMsgDlgBtn B : Buttons)
      FMask |= std::uint32_t(1) << unsigned(B);
  }
  constexpr bool Contains(TMsgDlgBtn B) const { return (FMask & (std::uint32_t(1) << unsigned(B))) != 0; }
  constexpr bool IsEmpty() const { return FMask == 0; }
  constexpr std::uint32_t Mask() const { return FMask; }

private:
  std::uint32_t FMask = 0;
};

inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Modal results.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOK = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

// The prompt's own button identifiers, in the order of TMsgDlgBtn, and the way back.
int PromptButtonID(TMsgDlgBtn Button);
TModalResult PromptIDToModalResult(int PromptID);

// HelpCtx and HelpKeyword are accepted for the shape of the calls and have no effect.
TModalResult MessageDlgCore(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            int HelpCtx, TMsgDlgBtn DefaultButton, QWidget* ParentForm);
TModalResult MessageDlg(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpCtx, QWidget* ParentForm);
TModalResult MessageDlgNoCaption(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                                 QWidget* ParentForm);
TModalResult MessageDlgNoCaptionDefaultButton(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                              int HelpCtx, TMsgDlgBtn DefaultButton, QWidget* ParentForm);
TModalResult MessageDlgNoHelp(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              const QString& HelpKeyword, QWidget* ParentForm);
TModalResult MessageDlgDefaultButton(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, const QString& HelpKeyword, TMsgDlgBtn DefaultButton,
                                     QWidget* ParentForm);
void ShowMessage(const QString& Msg, QWidget* ParentForm);
// MessageDlg in a window of its own, for what a menu-bar program must ask or tell while
// none of its windows is shown (it is shown whatever the visibility of other windows).
TModalResult MessageDlgOwnWindow(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                 TMsgDlgButtons Buttons);
