#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/SimilarityGrouper.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold {
namespace {

using test::PhotoEdit;
using test::SceneKind;

constexpr QSize kPhoto{800, 600};
constexpr QSize kCanvas{960, 720};  // room for the shift and the turn

// Real JPEGs of rendered scenes, written once for the suite.
class SceneFolder {
public:
    static SceneFolder& shared() {
        static SceneFolder folder;
        return folder;
    }

    // The photo of a scene after an edit, written on first use.
    PhotoItem photo(SceneKind kind, quint32 seed, PhotoEdit edit) {
        const QString name = QStringLiteral("%1-%2-%3.jpg")
                                 .arg(QLatin1String(test::sceneKindName(kind)))
                                 .arg(seed)
                                 .arg(QLatin1String(test::photoEditName(edit)));
        const QString path = QDir(dir_.path()).filePath(name);
        if (!QFileInfo::exists(path)) {
            const test::ScenePhoto photo = test::editedPhoto(test::renderScene(kind, kCanvas, seed), kPhoto, edit, seed);
            test::JpegRecipe recipe;
            recipe.pixels = photo.pixels;
            recipe.size = photo.pixels.size();
            recipe.quality = photo.quality;
            EXPECT_FALSE(test::writeJpeg(dir_.path(), name, recipe).isEmpty()) << name.toStdString();
        }
        return PhotoItem(QUrl::fromLocalFile(path));
    }

private:
    QTemporaryDir dir_;
};

QList<QStringList> namesOf(const QList<QList<PhotoItem>>& groups) {
    QList<QStringList> names;
    for (const QList<PhotoItem>& group : groups) {
        QStringList members;
        for (const PhotoItem& item : group)
            members.append(QFileInfo(item.fileURL()->toLocalFile()).completeBaseName());
        names.append(members);
    }
    return names;
}

QStringList namesOf(const QList<PhotoItem>& items) { return namesOf(QList<QList<PhotoItem>>{items}).first(); }

QList<QList<PhotoItem>> verify(const SimilarityGrouper& grouper, const QList<PhotoItem>& items) {
    return grouper.verifyVisualSimilarity({items}, 15, 4, {});
}

TEST(VisualConfirmation, SceneAndItsEditedCopiesStillGroup) {
    SceneFolder& folder = SceneFolder::shared();
    QList<PhotoItem> scene;
    for (const PhotoEdit edit : {PhotoEdit::original, PhotoEdit::requality, PhotoEdit::half, PhotoEdit::crop,
                                 PhotoEdit::rotate, PhotoEdit::shift, PhotoEdit::brighten})
        scene.append(folder.photo(SceneKind::busy, 7, edit));
    QList<PhotoItem> items = scene;
    items.append(folder.photo(SceneKind::landscape, 8, PhotoEdit::original));
    const auto groups = verify(SimilarityGrouper(), items);
    EXPECT_EQ(namesOf(groups), QList<QStringList>{namesOf(scene)});
    for (const PhotoItem& item : groups.value(0))
        EXPECT_EQ(item.differenceHash, SimilarityGrouper::signItem(item).value().hash);
}

// A sky, dunes and a plain gradient, none a copy of another, whose difference hashes chain
// (sky to dunes 12 bits, dunes to gradient 9), with a copy each of the sky and the dunes.
TEST(VisualConfirmation, ChainOfUnrelatedPhotosIsSplitIntoItsScenes) {
    SceneFolder& folder = SceneFolder::shared();
    const QList<PhotoItem> sky{folder.photo(SceneKind::sky, 30, PhotoEdit::original),
                               folder.photo(SceneKind::sky, 30, PhotoEdit::half)};
    const QList<PhotoItem> dunes{folder.photo(SceneKind::dunes, 16, PhotoEdit::original),
                                 folder.photo(SceneKind::dunes, 16, PhotoEdit::brighten)};
    const PhotoItem gradient = folder.photo(SceneKind::gradient, 1, PhotoEdit::original);
    const QList<PhotoItem> items = sky + dunes + QList<PhotoItem>{gradient};

    // On the hash alone the chain makes one group of all five.
    const auto chained = verify(SimilarityGrouper(&SimilarityGrouper::hashItem), items);
    ASSERT_EQ(namesOf(chained), QList<QStringList>{namesOf(items)});

    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), items)), (QList<QStringList>{namesOf(sky), namesOf(dunes)}));
}

}  // namespace
}  // namespace lanternfold
