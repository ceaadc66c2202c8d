#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace lanternfold::bench {

// The files of folder that match nameFilters, by name, at most count of them.
std::vector<QString> jpegsInFolder(const QString& folder, const QStringList& nameFilters, int count);

// count photo-like 4000 x 3000 JPEGs ("photo-000.jpg" on, seeds 1 on) written into folder by
// threads writers; those that could not be written are left out.
std::vector<QString> writePhotoLikeJpegs(const QString& folder, int count, int threads);

}  // namespace lanternfold::bench
