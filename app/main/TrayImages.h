#pragma once
// The pictures of the menu-bar menu and its icon, drawn by the program itself.

#include <QIcon>
#include <QList>

// The menu's image list: picture i is share type i (stSMB to stScript) not mounted,
// picture 10 + i the same type mounted. Indexes 9 and 19 are empty. Dark is the set
// drawn for a dark appearance.
QList<QIcon> BuildTrayMenuImages(bool Dark);

// The sub-menu pictures: 0 unmount, 1 reveal in the file manager, 2 close an SSH session.
// Dark is the set drawn for a dark appearance.
QList<QIcon> BuildSubmenuImages(bool Dark);

// The program's own icon in the tray.
QIcon BuildTrayIconImage();
// The same icon as a template: one ink, dark on a light bar, light on a dark one.
QIcon BuildTrayIconTemplate(bool Dark);
