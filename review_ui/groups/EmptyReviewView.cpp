/*
 * Builds a vertically centred column of symbol, title, message and two buttons, and rewrites its
 * contents from the view model. Whether the model holds staged groups selects between two screens,
 * and the count marked for deletion then varies the second one. The two buttons swap roles between
 * the screens, so their labels and click handlers both depend on that same test. Model signals
 * drive each later update; the view itself stores no review state.
 */
#include "review_ui/groups/EmptyReviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "review/model/ReviewViewModel.h"
#include "review_ui/kit/ReviewCommands.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/kit/SheetStyle.h"

namespace lanternfold {

using namespace reviewstyle;

// The model is held by reference and read on every refresh and click, so it must outlive this
// view.
EmptyReviewView::EmptyReviewView(ReviewViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("emptyReview"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    column->setAlignment(Qt::AlignHCenter);
    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("emptySymbol"));
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    title_->setFont(title3(true));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("emptyMessage"));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondaryText(this))));
    column->addWidget(message_, 0, Qt::AlignHCenter);

    // Both buttons sit in one container, so a single hide or show covers the pair and their row.
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(12);
    primary_ = new QPushButton(buttons_);
    primary_->setObjectName(QStringLiteral("emptyPrimaryButton"));
    primary_->setDefault(true);
    sheetstyle::setProminentTint(primary_, accent());
    // Tab reaches them; a click leaves the keys with the review.
    primary_->setFocusPolicy(Qt::TabFocus);
    secondary_ = new QPushButton(buttons_);
    secondary_->setObjectName(QStringLiteral("emptySecondaryButton"));
    secondary_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(primary_);
    row->addWidget(secondary_);
    column->addWidget(buttons_, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);

    // Nothing found: "Scan Again" (prominent) then "Home"; all reviewed: "Done" then "Scan Again".
    connect(primary_, &QPushButton::clicked, this, [this] {
        // The role is decided at click time, not when connecting, by the test refresh() uses for
        // the labels. Change the two together, or a button will do something other than it says.
        if (showsAllReviewed())
            viewModel_.reset();
        else
            reviewcommands::rescan(viewModel_);
    });
    connect(secondary_, &QPushButton::clicked, this, [this] {
        if (showsAllReviewed())
            reviewcommands::rescan(viewModel_);
        else
            viewModel_.reset();
    });
    connect(&viewModel_, &ReviewViewModel::stagedGroupsChanged, this, &EmptyReviewView::refresh);
    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &EmptyReviewView::refresh);
    // The signals report only later changes, so the first contents are filled in here, once all
    // the widgets exist.
    refresh();
}

bool EmptyReviewView::showsAllReviewed() const { return !viewModel_.stagedGroups().isEmpty(); }

void EmptyReviewView::refresh() {
    if (!showsAllReviewed()) {
        setSymbolLabel(symbol_, QStringLiteral("checkmark.seal.fill"), legibleAgainst(green(), palette().color(QPalette::Window)), 60);
        title_->setText(QStringLiteral("No duplicate groups found!"));
        message_->setText(QStringLiteral("Your library looks clean."));
        buttons_->show();
        primary_->setText(QStringLiteral("Scan Again"));
        secondary_->setText(QStringLiteral("Home"));
        return;
    }
    setSymbolLabel(symbol_, QStringLiteral("tray.full.fill"), blue(), 60);
    title_->setText(QStringLiteral("All groups reviewed"));
    const qint64 marked = viewModel_.markedForDeletionCount();
    // With 3 photos marked the message reads "Click Delete 3 Photos…" and the buttons go, so
    // neither reset nor rescan can be started from here. At 0 they return, relabelled.
    if (marked >= 1) {
        message_->setText(QStringLiteral("Click Delete %1 Photos to finish in one go.").arg(marked));
        buttons_->hide();
    } else {
        message_->setText(QStringLiteral("You kept everything — nothing to delete."));
        buttons_->show();
        primary_->setText(QStringLiteral("Done"));
        secondary_->setText(QStringLiteral("Scan Again"));
    }
}

}  // namespace lanternfold
