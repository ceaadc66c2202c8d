#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Real photographs that Debian packages ship, for the grouping tests and the grouping
// benchmark: the portrait of python-matplotlib-data and the animal and monument photos of
// gcompris-qt-data (WebP inside its Qt resource files).
namespace lanternfold::test {

struct DebianPhoto {
    QString name;   // the file's base name, e.g. "grace_hopper" or "cheetah"
    QImage pixels;  // Format_RGB32
};

// The file of the portrait of python-matplotlib-data: one face, glasses, open eyes.
QString graceHopperPath();
// The portrait (512 x 600); a null image when it is not installed.
QImage graceHopper();

// Every photograph found, in a fixed order (the portrait first), decoded anew on each call
// (about 300 MB in all: hold the list no longer than needed); an empty list when neither
// package is installed.
QList<DebianPhoto> debianPhotos();

// The one photograph of that base name (e.g. "dolphin"), as debianPhotos gives it; a null image
// when it is not installed.
QImage debianPhoto(const QString& name);

}  // namespace lanternfold::test
