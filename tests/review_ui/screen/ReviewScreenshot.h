#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/support/Screenshots.h"

namespace lanternfold::test {

// Shows the review of vm at size, waits until every visible thumbnail has its image, and saves
// the window as the screenshot name.
inline void saveReviewScreenshot(ReviewViewModel& vm, QSize size, const QString& name) {
    ReviewView view(vm);
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    const bool loaded = QTest::qWaitFor(
        [&] {
            for (const PhotoThumbnail* tile : view.findChildren<PhotoThumbnail*>())
                if (tile->isVisible() && !tile->hasImageForTests())
                    return false;
            return true;
        },
        30000);
    EXPECT_TRUE(loaded) << name.toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(saveScreenshot(&view, name));
}

}  // namespace lanternfold::test
