#pragma once

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "platform/library/PhotoLibrary.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/CatalogDamage.h"

namespace lanternfold::test {

// Every key the settings sheet reads or writes, plus the two it leaves alone.
inline const QStringList& settingsKeys() {
    static const QStringList keys{
        QStringLiteral("timeWindow"),         QStringLiteral("pHashThreshold"),
        QStringLiteral("closeCallThreshold"), QStringLiteral("scanVideosToo"),
        QStringLiteral("holdForReview"),      QStringLiteral("reviewSortNewestFirst"),
        QStringLiteral("confirmBeforeDelete"), QStringLiteral("protectedAlbumIDs"),
        QStringLiteral("hasSeenDeleteInfo"),  QStringLiteral("reviewAlbumLocalID"),
    };
    return keys;
}

// The process's settings file with the registered defaults and none of the keys above stored.
inline void clearSettings() {
    registerAppDefaults();
    for (const QString& key : settingsKeys())
        appDefaults().remove(key);
}

inline QByteArray settingsFileBytes() {
    QFile file(appDefaults().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// A real photo library in a temporary folder, made the process's library.
class SettingsLibrary {
public:
    explicit SettingsLibrary(AuthorizationStatus status = AuthorizationStatus::authorized) {
        library_ = PhotoLibrary::open(root_.filePath(QStringLiteral("library")), true);
        if (library_) {
            library_->setAuthorizationStatus(status);
            PhotoLibrary::setShared(library_);
        }
    }
    ~SettingsLibrary() { PhotoLibrary::setShared(nullptr); }

    bool isValid() const { return library_ != nullptr; }

    // Imports count photo-like JPEGs into the album (created on first use); returns the album's id.
    QString addAlbum(const QString& title, int count) {
        for (int i = 0; i < count; ++i) {
            JpegRecipe recipe;
            recipe.size = {96, 72};
            recipe.pixels = photoLikeImage(recipe.size, ++seed_);
            const QString path = writeJpeg(root_.filePath(QStringLiteral("input")),
                                           QStringLiteral("photo-%1.jpg").arg(seed_), recipe);
            PhotoLibrary::ImportOptions options;
            options.albumTitle = title;
            const auto result = library_->importFile(path, options);
            EXPECT_TRUE(result.asset) << result.error.toStdString();
        }
        for (const AssetCollection& collection : library_->fetchUserAlbums())
            if (collection.localizedTitle == title)
                return collection.localIdentifier;
        ADD_FAILURE() << "no album " << title.toStdString();
        return {};
    }

    std::shared_ptr<PhotoLibrary> library() const { return library_; }

    // Garbles the root page of one catalog table (see garbleSharedLibrary).
    bool garble(const QString& tableOrIndex) { return garbleSharedLibrary(library_, tableOrIndex); }

private:
    QTemporaryDir root_;
    std::shared_ptr<PhotoLibrary> library_;
    quint32 seed_ = 100;
};

// Settings cleared before and after, motion off.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        clearSettings();
    }
    void TearDown() override { clearSettings(); }
};

}  // namespace lanternfold::test
