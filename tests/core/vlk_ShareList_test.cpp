#include <QMimeData>
#include <QPixmap>
#include <gtest/gtest.h>
#include <memory>

#include "core/vlk_ShareList.h"

namespace {

const QString Line7(7, QChar(0x2500));
const QString Line51(51, QChar(0x2500));
const QString Bolt = QStringLiteral("   \u26A1");

TNetworkShare Record(TNetworkShareType Type, const QString& Title, bool Enabled = false, bool Mounted = false,
                     bool SeparatorLine = false)
{
  TNetworkShare S;
  S.ShareType = Type;
  S.MenuTitle = Title;
  S.Enabled = Enabled;
  S.Mounted = Mounted;
  S.SeparatorLine = SeparatorLine;
  return S;
}

// Twenty distinguishable pictures: picture i is i + 1 pixels wide.
QList<QIcon> NumberedPictures()
{
  QList<QIcon> L;
  for (int i = 0; i < 20; ++i) {
    QPixmap P(i + 1, 1);
    P.fill(Qt::red);
    L << QIcon(P);
  }
  return L;
}

} // namespace

TEST(vlk_ShareList_NodeLook, TextAndPictureIndex)
{
  struct Case
  {
    TNetworkShare S;
    QString Text;
    qint32 Image;
  };
  const Case Cases[] = {
      {Record(stSMB, "NAS", true, true), "NAS" + Bolt, 10},
      {Record(stSMB, "NAS", false, false), "NAS", 0},
      {Record(stAFP, "Mac", true, false), "Mac", 11},
      {Record(stUndefined, "", false, true), Bolt, 9},
      {Record(stSeparator, "", false, false, true), Line51, 10},
      {Record(stSeparator, "Office", true, false, true), Line7 + "Office" + Line51, 20},
      // A menu group without divider line shows its title like a share.
      {Record(stSeparator, "Group", false, true, false), "Group" + Bolt, 10},
      {Record(TNetworkShareType(77), "Odd", true), "Odd", 19},
      {Record(TNetworkShareType(-3), "Neg", false), "Neg", 9},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(TShareList::NodeText(C.S), C.Text) << qPrintable(C.S.MenuTitle);
    EXPECT_EQ(TShareList::NodeImageIndex(C.S, 10), C.Image) << qPrintable(C.S.MenuTitle);
  }
}

TEST(vlk_ShareList_NodeLook, PicturesAreBoundsChecked)
{
  TShareList L;
  L.Add(Record(stSMB, "off"));
  L.Add(Record(stScript, "on", true));
  L.Add(Record(stSeparator, "group on", true, false, true));
  const QModelIndex Off = L.index(0), On = L.index(1), Group = L.index(2);

  // Without pictures nothing is drawn, and nothing breaks.
  EXPECT_TRUE(L.data(Off, Qt::DecorationRole).value<QIcon>().isNull());

  L.SetNodePictures(NumberedPictures(), 10);
  auto Width = [&L](const QModelIndex& I) {
    return L.data(I, Qt::DecorationRole).value<QIcon>().availableSizes().value(0).width();
  };
  EXPECT_EQ(Width(Off), 1);
  EXPECT_EQ(Width(On), 19);
  EXPECT_EQ(L.data(Group, TShareList::ImageIndexRole).toInt(), 20);
  EXPECT_TRUE(L.data(Group, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(L.NodePicture(-1).isNull());
}

TEST(vlk_ShareList_Sort, StableAndSelectionFollowsRecord)
{
  TShareList L;
  for (const char* T : {"c", "a", "b", "a"})
    L.Add(Record(stSMB, T));
  L.Share(1).ShareGUID = "first a";
  L.Share(3).ShareGUID = "second a";
  const QPersistentModelIndex Kept = L.index(0); // "c"
  L.Sort([](const TNetworkShare& A, const TNetworkShare& B) { return A.MenuTitle.compare(B.MenuTitle); });
  QStringList Titles;
  for (const TNetworkShare& S : L.Shares())
    Titles << S.MenuTitle;
  EXPECT_EQ(Titles, (QStringList{"a", "a", "b", "c"}));
  EXPECT_EQ(L.Share(0).ShareGUID, "first a");
  EXPECT_EQ(L.Share(1).ShareGUID, "second a");
  EXPECT_EQ(Kept.row(), 3);
}

TEST(vlk_ShareList_DragData, CarriesTheRow)
{
  TShareList L;
  L.Add(Record(stSMB, "a"));
  L.Add(Record(stSMB, "b"));
  std::unique_ptr<QMimeData> Data(L.mimeData({L.index(1)}));
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->data(TShareList::RowMimeType), "1");
  EXPECT_TRUE(L.flags(L.index(0)).testFlag(Qt::ItemIsDragEnabled));
  EXPECT_TRUE(L.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
  EXPECT_FALSE(L.flags(L.index(0)).testFlag(Qt::ItemIsEditable));
}
