// The texts that named the other platform's photo application, its gestures or its key glyphs,
// as they read on Linux: one row per text, taken from where the screens take it.
#include <functional>

#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/scan/DoneView.h"
#include "review/model/SummaryWording.h"
#include "app/start/ScanCardButton.h"
#include "app/settings/SettingsView.h"
#include "app/start/SplashView.h"
#include "review/removal/DeleteError.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/ConfirmDeleteSheet.h"
#include "review_ui/sheets/DeleteGate.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/screen/ReviewBanners.h"
#include "review_ui/screen/ReviewKeyMap.h"

using namespace lanternfold;

namespace {

// Returns the keys of the first row whose action matches exactly. A missing row gives a marker,
// not an empty string, so the failed comparison says what went wrong.
QString legendKeys(const QString& action) {
    for (const ShortcutRow& row : ReviewKeyMap::shortcutRows())
        if (row.action == action)
            return row.keys;
    return QStringLiteral("<no row>");
}

// The texts of the start screen's scan cards, by card.
QString cardText(const char* card, bool help) {
    // The splash view is given a reference to this model, so the model has to be declared first
    // and destroyed last.
    ReviewViewModel vm;
    SplashView splash(vm);
    auto* button = splash.findChild<ScanCardButton*>(QString::fromLatin1(card));
    if (!button)
        return QStringLiteral("<no card>");
    // The text is returned by value, so it outlives the view and its button. With help set,
    // "albumCard" gives the tooltip; without it, "libraryCard" gives the title.
    return help ? button->toolTip() : button->titleForTests();
}

// The settings sheet's label that starts with the given words.
QString settingsText(const QString& start) {
    // The sheet is never shown, so the search takes labels whether they are visible or not. Only
    // the opening words select the label, but its full text is returned: "Review order controls"
    // finds the whole footer, and a change further on in it still fails the comparison.
    SettingsView sheet;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        if (label->text().startsWith(start))
            return label->text();
    return QStringLiteral("<no label>");
}

// One row of the table. The rows are made when the tests are registered, before any test body
// runs.
struct TextCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A function and not a finished string, because several rows build widgets, which need a
    // running QApplication; it is called inside the test body.
    std::function<QString()> text;
    // Read as UTF-8, which matters for the dash in the DeleteInfoAlert row.
    const char* expected;
};

class PlatformTextsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlatformTextsTest, ReadsAsOnLinux) {
    // Fetched once, so both checks below see the same string and a row's widgets are built a
    // single time.
    const QString text = GetParam().text();
    // A mismatch does not stop the test, so the forbidden words are still looked for. That search
    // is case-sensitive and by substring: "Photos are in your library" passes because none of the
    // listed phrases occurs in it, while "Tap" would be caught inside a longer word too.
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
    // Nothing left of the other platform (the album's stored name "Lanternfold Review" stays).
    for (const char* word : {"in Photos", "Open Photos", "Photos library", "Photos album", "Photos-library",
                             "Photos access", "Photos Access", "Photos Library", "Tap", "\u2318", "\u21E7", "Mac",
                             "System Settings"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << word;
}

// Each row runs as a test of its own, named by the function at the end: the first is
// Texts/PlatformTextsTest.ReadsAsOnLinux/UndoBannerButton. A new text needs only a new row, with a
// function that fetches it from the code that shows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlatformTextsTest,
    ::testing::Values(
        TextCase{"UndoBannerButton", [] { return ReviewBanners::undoButtonTitle(false); },
                 "Recover from Recently Deleted"},
        TextCase{"UndoBannerSubtitle", [] { return ReviewBanners::undoBannerTexts(false, 2).second; },
                 "Puts the 2 photos back into your library."},
        TextCase{"StagedSubtitle", [] { return SummaryWording::forMode(true, false).subtitle; },
                 "Photos are in your library under \"Lanternfold Review\"."},
        TextCase{"StagedRecoveryNote", [] { return SummaryWording::forMode(true, false).recoveryNote; },
                 "Open your library to audit the staged album; remove from there when you're ready."},
        TextCase{"LeftInPlaceNote", [] { return SummaryWording::forMode(true, true).recoveryNote; },
                 "Nothing was moved to Trash or staged in your library. Delete folder files manually when you're "
                 "ready."},
        TextCase{"DeleteInfoAlert", [] { return DeleteGate::deleteInfoMessage(false); },
                 "Marked photos are removed right away \u2014 they go to Recently Deleted in your library and stay "
                 "recoverable for 30 days. You can turn on a confirmation each time in Settings."},
        TextCase{"GroupDeleteMessage", [] { return DeleteGate::recoverableMessage(false); },
                 "They go to Recently Deleted in your library and stay recoverable for 30 days."},
        TextCase{"ConfirmSheetAlbum", [] { return ConfirmDeleteSheet::explanationText(ConfirmDeleteSheet::Mode::album); },
                 "These photos will be added to a **Lanternfold Review** album in your library. They stay in your "
                 "library; you can audit them later and delete from there."},
        TextCase{"ConfirmSheetLeave", [] { return ConfirmDeleteSheet::explanationText(ConfirmDeleteSheet::Mode::leave); },
                 "These folder images will be left in place. Nothing on disk will be deleted, and disk files are not "
                 "moved to a library album."},
        TextCase{"LegendKeepSeveral", [] { return legendKeys(QStringLiteral("Keep several")); }, "Click"},
        TextCase{"LegendKeepAll", [] { return legendKeys(QStringLiteral("Keep all in group")); }, "Shift+K"},
        TextCase{"LegendDeleteAll", [] { return legendKeys(QStringLiteral("Delete all in group")); }, "Shift+D"},
        TextCase{"CardHint",
                 [] {
                     const PhotoCard card(PhotoItem(QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))), 0.5, true, [] {});
                     // Index -1 takes the part after the last ". ", so only the closing hint is
                     // compared and the description before it may change freely. Were a full stop
                     // and a space added after the hint, this would give an empty string.
                     return card.accessibleDescription().section(QStringLiteral(". "), -1);
                 },
                 "Click to keep or unkeep this photo"},
        TextCase{"AlbumCreateFailed", [] { return DeleteError::albumCreateFailed().description(); },
                 "Could not create the review album in your library."},
        TextCase{"LibraryCardTitle", [] { return cardText("libraryCard", false); }, "Scan Library"},
        TextCase{"AlbumCardHelp", [] { return cardText("albumCard", true); },
                 "Pick a specific album from your library"},
        TextCase{"BehaviorFooter", [] { return settingsText(QStringLiteral("Review order controls")); },
                 "Review order controls how duplicate groups appear during review. Hold-for-review adds library "
                 "photos to a \"Lanternfold Review\" album instead of deleting them. Folder images cannot be parked "
                 "in a library album, so they are left untouched and never deleted in this mode."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
