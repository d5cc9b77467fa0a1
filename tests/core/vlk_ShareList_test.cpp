/*
 * These tests pin down how a share list presents its rows and finds them again. One half builds
 * records and reads back the text, image index and picture that each row yields, along with sort
 * order and drag data. The other half changes the list in many ways and compares its GUID lookup
 * with a plain scan of the rows. Every test builds its own list, so none depends on another;
 * within the GUID tests, though, the steps build on the rows left by earlier ones.
 */
#include <QMimeData>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "core/vlk_ShareList.h"

namespace {

// A divider without a title is the long run alone. With a title, the short run goes before it and
// the long run after it, so "Office" sits between 7 and 51 line characters.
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
    // The width serves as the picture's identity, because it can be read back from the icon
    // through its available sizes.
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
  // With an offset of 10, a switched-off record gives its type's own number and a switched-on one
  // gives that number plus 10: AFP on is 1 + 10 = 11, a separator on is 10 + 10 = 20. Type values
  // outside the known range, such as 77 and -3, count as 9, hence 19 when on and 9 when off. The
  // bolt depends on Mounted alone, so it appears even with an empty title.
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
    // An icon without sizes yields a default QSize here, whose width is -1, so a missing picture
    // fails the comparison instead of reading past the end of a list.
    return L.data(I, Qt::DecorationRole).value<QIcon>().availableSizes().value(0).width();
  };
  EXPECT_EQ(Width(Off), 1);
  EXPECT_EQ(Width(On), 19);
  // Index 20 is one past the last of the twenty pictures (0 to 19). The role still reports it,
  // while the decoration has to come back null.
  EXPECT_EQ(L.data(Group, TShareList::ImageIndexRole).toInt(), 20);
  EXPECT_TRUE(L.data(Group, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(L.NodePicture(-1).isNull());
}

TEST(vlk_ShareList_NodeLook, AMenuGroupShowsItsOwnPictureForItsSwitch)
{
  // A group's index runs into the share pictures: 10 is an SMB share switched on.
  TShareList L;
  L.Add(Record(stSeparator, "group off"));
  L.Add(Record(stSeparator, "group on", true));
  auto Width = [&L](int Row) {
    return L.data(L.index(Row), Qt::DecorationRole).value<QIcon>().availableSizes().value(0).width();
  };
  L.SetNodePictures(NumberedPictures(), 10);
  EXPECT_TRUE(L.data(L.index(0), Qt::DecorationRole).value<QIcon>().isNull()) << "no group pictures, no picture";
  EXPECT_TRUE(L.data(L.index(1), Qt::DecorationRole).value<QIcon>().isNull());
  QPixmap Off(31, 1), On(32, 1);
  Off.fill(Qt::blue);
  On.fill(Qt::green);
  // The third argument holds the group pictures, off first and then on. Widths 31 and 32 cannot be
  // confused with the share pictures, which are 1 to 20 wide.
  L.SetNodePictures(NumberedPictures(), 10, {QIcon(Off), QIcon(On)});
  EXPECT_EQ(Width(0), 31);
  EXPECT_EQ(Width(1), 32);
  // Group pictures leave the image index as it was; only the decoration is chosen differently.
  EXPECT_EQ(L.data(L.index(0), TShareList::ImageIndexRole).toInt(), 10);
  EXPECT_EQ(L.data(L.index(1), TShareList::ImageIndexRole).toInt(), 20);
}

TEST(vlk_ShareList_Sort, StableAndSelectionFollowsRecord)
{
  TShareList L;
  for (const char* T : {"c", "a", "b", "a"})
    L.Add(Record(stSMB, T));
  // Both rows are titled "a", so the GUIDs are what tells them apart after sorting.
  L.Share(1).ShareGUID = "first a";
  L.Share(3).ShareGUID = "second a";
  const QPersistentModelIndex Kept = L.index(0); // "c"
  // The comparison returns a negative, zero or positive number, not a less-than bool. Zero must
  // keep the earlier row first.
  L.Sort([](const TNetworkShare& A, const TNetworkShare& B) { return A.MenuTitle.compare(B.MenuTitle); });
  QStringList Titles;
  for (const TNetworkShare& S : L.Shares())
    Titles << S.MenuTitle;
  EXPECT_EQ(Titles, (QStringList{"a", "a", "b", "c"}));
  EXPECT_EQ(L.Share(0).ShareGUID, "first a");
  EXPECT_EQ(L.Share(1).ShareGUID, "second a");
  // The persistent index has to move with its record, from row 0 to row 3; otherwise a selection
  // would jump to another share.
  EXPECT_EQ(Kept.row(), 3);
}

TEST(vlk_ShareList_DragData, CarriesTheRow)
{
  TShareList L;
  L.Add(Record(stSMB, "a"));
  L.Add(Record(stSMB, "b"));
  // The caller owns the object that mimeData returns, so the unique_ptr frees it.
  std::unique_ptr<QMimeData> Data(L.mimeData({L.index(1)}));
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->data(TShareList::RowMimeType), "1");
  EXPECT_TRUE(L.flags(L.index(0)).testFlag(Qt::ItemIsDragEnabled));
  // The invalid index stands for the list itself, which is the parent Qt asks about when something
  // is dropped between rows.
  EXPECT_TRUE(L.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
  EXPECT_FALSE(L.flags(L.index(0)).testFlag(Qt::ItemIsEditable));
}

namespace {

TNetworkShare WithGUID(const QString& GUID)
{
  TNetworkShare S;
  S.ShareGUID = GUID;
  return S;
}

// The first row with the GUID, by looking at every row.
qint32 FirstRowOf(const TShareList& L, const QString& GUID)
{
  // The list is const here, so the scan reads through the const access and hands out no writable
  // reference that could influence the lookup under test.
  for (qint32 i = 0; i < L.Count(); ++i)
    if (L.Share(i).ShareGUID == GUID)
      return i;
  return -1;
}

} // namespace

// After every kind of change the index answers as a scan of the rows would.
TEST(vlk_ShareList_GUIDIndex, FollowsEveryChange)
{
  // The order matters, since each step works on the rows left by the one before. Move(4, 1), for
  // instance, needs the five rows present by then.
  const struct
  {
    const char* What;
    std::function<void(TShareList&)> Change;
  } Steps[] = {
      {"append", [](TShareList& L) { L.Add(WithGUID("D")); }},
      {"append a duplicate", [](TShareList& L) { L.Add(WithGUID("B")); }},
      {"insert at the front", [](TShareList& L) { L.Insert(0, WithGUID("B")); }},
      {"remove the first of two", [](TShareList& L) { L.Remove(0); }},
      {"move down", [](TShareList& L) { L.Move(0, 3); }},
      {"move up", [](TShareList& L) { L.Move(4, 1); }},
      {"replace with a new GUID", [](TShareList& L) { L.SetShare(2, WithGUID("E")); }},
      {"write through a reference", [](TShareList& L) { L.Share(0).ShareGUID = "F"; }},
      {"write many rows",
       [](TShareList& L) {
         // The last round leaves R2, R0, R1, R2, R0 in the five rows, so duplicates arise purely
         // from writes through references.
         for (int Round = 0; Round < 3; ++Round)
           for (qint32 i = 0; i < L.Count(); ++i)
             L.Share(i).ShareGUID = QStringLiteral("R%1").arg((i + Round) % 3);
       }},
      {"sort",
       [](TShareList& L) {
         // Swapping A and B sorts in descending order: R2, R2, R1, R0, R0, which moves the first
         // R0 from row 1 to row 3.
         L.Sort([](const TNetworkShare& A, const TNetworkShare& B) { return B.ShareGUID.compare(A.ShareGUID); });
       }},
      {"empty GUID", [](TShareList& L) { L.Add(WithGUID("")); }},
      {"clear", [](TShareList& L) { L.Clear(); }},
      {"reload",
       [](TShareList& L) {
         for (const char* G : {"C", "A", "C"})
           L.Add(WithGUID(G));
       }},
  };
  // Besides the GUIDs used in the steps, this asks for the empty one, for "a" to show that case
  // counts, and for one that never occurs.
  const QStringList Asked = {"A", "B", "C", "D", "E", "F", "R0", "R1", "R2", "", "a", "missing"};
  TShareList L;
  for (const char* G : {"A", "B", "C"})
    L.Add(WithGUID(G));
  for (const auto& Step : Steps) {
    // Looking up before the change makes the index current, so the change itself must be seen.
    for (const QString& G : Asked)
      L.IndexOfGUID(G);
    Step.Change(L);
    for (const QString& G : Asked)
      EXPECT_EQ(L.IndexOfGUID(G), FirstRowOf(L, G)) << Step.What << " / " << qPrintable(G);
  }
}

TEST(vlk_ShareList_GUIDIndex, ReferenceWrittenAfterALookUp)
{
  TShareList L;
  for (const char* G : {"A", "B", "C"})
    L.Add(WithGUID(G));
  // The reference is taken before the lookup and written after it, so a lookup must not rely on
  // positions it found while such a reference was out.
  TNetworkShare& Held = L.Share(1);
  EXPECT_EQ(L.IndexOfGUID("B"), 1);
  Held.ShareGUID = "A"; // now a second "A" behind row 0
  EXPECT_EQ(L.IndexOfGUID("B"), -1);
  EXPECT_EQ(L.IndexOfGUID("A"), 0);
  TNetworkShare& First = L.Share(0);
  EXPECT_EQ(L.IndexOfGUID("A"), 0);
  // Rows are now Z, A, C: the "A" written into row 1 earlier becomes the first match.
  First.ShareGUID = "Z";
  EXPECT_EQ(L.IndexOfGUID("A"), 1);
  EXPECT_EQ(L.IndexOfGUID("Z"), 0);
  TNetworkShare& Last = L.Share(2);
  EXPECT_EQ(L.IndexOfGUID("C"), 2);
  Last.ShareGUID = "New";
  EXPECT_EQ(L.IndexOfGUID("New"), 2);
  EXPECT_EQ(L.IndexOfGUID("C"), -1);
}
