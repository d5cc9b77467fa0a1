#pragma once
// The pictures of the share tree, drawn by the program itself.

#include <QIcon>
#include <QList>

// Width and height of one tree picture.
constexpr int TreeImageWidth = 48;
constexpr int TreeImageHeight = 16;

// The 20 pictures of the share tree: picture i shows share type i (stSMB to stUndefined)
// with its switch off, picture 10 + i the same type with the switch on. Dark is the set
// drawn for a dark appearance.
QList<QIcon> BuildTreeViewImages(bool Dark);

// The two pictures of a menu group, off and on: the switch and a list of lines.
QList<QIcon> BuildTreeViewGroupImages(bool Dark);

// The picture of one type and switch state, for callers who need the pixels.
QPixmap DrawTreeImage(int ShareType, bool On, bool Dark);
