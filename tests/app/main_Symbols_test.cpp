// The symbols the program writes into menu titles, tree rows and its small buttons are
// drawn from a font that is installed here, never as the empty box of a missing glyph.

#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/ShareTreeView.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"

inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

// The characters of Text that Font and the fonts Qt falls back to have no glyph for.
QString Undrawable(const QString& Text, const QFont& Font)
{
  QString Missing;
  for (const QChar C : Text) {
    if (C.isSpace() || C.unicode() < 0x80)
      continue;
    QTextLayout Layout(QString(C), Font);
    Layout.beginLayout();
    Layout.createLine();
    Layout.endLayout();
    bool Drawn = false;
    for (const QGlyphRun& Run : Layout.glyphRuns())
      for (const quint32 Glyph : Run.glyphIndexes())
        Drawn = Drawn || Glyph != 0;
    if (!Drawn)
      Missing += QStringLiteral("U+%1 ").arg(C.unicode(), 4, 16, QLatin1Char('0')).toUpper();
  }
  return Missing;
}

} // namespace

TEST(main_Symbols, TitlesRowsAndButtonsHaveGlyphs)
{
  TemporaryHome Home;
  ShareList().Clear();
  SetPreferenceDefaults();
  auto W = std::make_unique<TVelkaro>();

  // A Wake-on-LAN title, a mounted share's row and a group's divider row.
  TNetworkShare Wake;
  Wake.ShareType = stSMB;
  Wake.WakeOnLAN = true;
  Wake.URL = QStringLiteral("nas.local");
  Wake.AutoMenuTitle = {atShareType, atServername, atWakeOnLAN};
  QString WakeTitle;
  BuildAutoMenuTitle(WakeTitle, Wake, false);
  ASSERT_TRUE(WakeTitle.contains(QChar(0x23FB))) << qPrintable(WakeTitle);
  TNetworkShare Mounted;
  Mounted.MenuTitle = QStringLiteral("NAS");
  Mounted.Mounted = true;
  TNetworkShare Group;
  Group.ShareType = stSeparator;
  Group.SeparatorLine = true;
  Group.MenuTitle = QStringLiteral("Servers");

  struct Case
  {
    QString Where;
    QString Text;
    QFont Font;
  };
  QList<Case> Cases = {
      {"Wake-on-LAN title", WakeTitle, W->tvDefinedShares->font()},
      {"mounted row", TShareList::NodeText(Mounted), W->tvDefinedShares->font()},
      {"group row", TShareList::NodeText(Group), W->tvDefinedShares->font()},
  };
  for (QToolButton* B : W->pnSharesButtons->findChildren<QToolButton*>())
    Cases << Case{B->objectName(), B->text(), B->font()};
  for (QLabel* L : W->findChildren<QLabel*>())
    if (L->objectName().startsWith(QLatin1String("btnClear")) || L->objectName() == "lblShowHidePassword" ||
        L->objectName() == "lblWarningIcon")
      Cases << Case{L->objectName(), L->text(), L->font()};
  for (const Case& C : Cases)
    EXPECT_EQ(Undrawable(C.Text, C.Font), QString()) << qPrintable(C.Where + ": " + C.Text);
  W.reset();
  ShareList().Clear();
}
