/*
 * Builds the sheet's fixed widgets once and refills only the group rows and the texts that depend
 * on them. The constructor and the view model's stagedGroupsChanged signal both run rebuild, which
 * reads the staged groups afresh, so no copy of the list is kept in the sheet and the click
 * handlers never edit rows themselves. Restoring calls go straight to the view model. Deleting
 * goes through deleteAll, either at once or after a confirmation box, and the same coroutine
 * serves both paths.
 */
#include "review_ui/groups/SetAsideView.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/settings/AppSettings.h"
#include "platform/look/SymbolIcons.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/DeleteGate.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/groups/SetAsideRow.h"
#include "review_ui/kit/SheetStyle.h"

namespace lanternfold {

namespace {

// Builds the page shown when no group is staged. The equal stretches above and below keep the icon
// and the two texts in the vertical middle at any sheet height. The page belongs to the given
// parent.
QWidget* emptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addStretch(1);
    QLabel* icon = reviewstyle::symbolLabel(QStringLiteral("tray"), reviewstyle::secondaryText(page), 48, page);
    icon->setObjectName(QStringLiteral("emptyIcon"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Nothing set aside"), page);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setFont(reviewstyle::title3(true));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* detail = new QLabel(QStringLiteral("Groups you set aside will appear here."), page);
    detail->setObjectName(QStringLiteral("emptyDetail"));
    sheetstyle::setSecondaryText(detail);
    layout->addWidget(detail, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace

// The view model is kept by reference and must outlive the sheet. The closing rebuild call uses
// the buttons, the page stack, the rows layout and the footer, so it has to stay after all of them
// are created.
SetAsideView::SetAsideView(ReviewViewModel& viewModel, QWidget* parent) : QDialog(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("setAsideView"));
    setWindowTitle(QStringLiteral("Set Aside"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(460, 420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 10, 12, 10);
    toolbar->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Set Aside"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(reviewstyle::headline());
    restoreAllButton_ = new QPushButton(QStringLiteral("Restore All"), this);
    restoreAllButton_->setObjectName(QStringLiteral("restoreAllButton"));
    restoreAllButton_->setToolTip(QStringLiteral("Move every set-aside group back into the review list"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press one. Restore All, Delete and Close all switch this off, so a stray Return neither
    // moves nor deletes groups.
    restoreAllButton_->setAutoDefault(false);
    // The text starts empty because it carries the number of photos; rebuild fills it in on each
    // change.
    deleteButton_ = new QPushButton(symbolIcon(QStringLiteral("trash")), QString(), this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    setSymbol(deleteButton_, QStringLiteral("trash"));
    deleteButton_->setAutoDefault(false);
    sheetstyle::setProminentTint(deleteButton_, reviewstyle::red());
    toolbar->addWidget(title);
    toolbar->addStretch(1);
    toolbar->addWidget(restoreAllButton_);
    toolbar->addWidget(deleteButton_);
    layout->addLayout(toolbar);

    pages_ = new QStackedWidget(this);
    auto* scroll = new QScrollArea(pages_);
    scroll->setObjectName(QStringLiteral("list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listPage_ = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(listPage_);
    listLayout->setContentsMargins(16, 8, 16, 12);
    listLayout->setSpacing(6);
    // The rows have a layout of their own, inside the page's layout. rebuild can then empty it
    // completely without taking out the footer and the stretch that follow it.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    listLayout->addLayout(rowsLayout_);
    footer_ = new QLabel(listPage_);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setWordWrap(true);
    footer_->setFont(reviewstyle::caption());
    sheetstyle::setSecondaryText(footer_);
    listLayout->addWidget(footer_);
    listLayout->addStretch(1);
    scroll->setWidget(listPage_);
    // The order of these two calls matters: rebuild selects by number, 0 for the list and 1 for
    // the empty page.
    pages_->addWidget(scroll);
    pages_->addWidget(emptyState(pages_));
    layout->addWidget(pages_, 1);

    // Close stands where the desktop's dialogs put their buttons: at the foot, in the box's order.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("dialogButtons"));
    buttons->setContentsMargins(12, 6, 12, 12);
    QPushButton* closeButton = buttons->button(QDialogButtonBox::Close);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(restoreAllButton_, &QPushButton::clicked, this, &SetAsideView::restoreAll);
    connect(deleteButton_, &QPushButton::clicked, this, &SetAsideView::deleteTapped);
    // With the sheet as the receiver, Qt drops this connection when the sheet is destroyed, so a
    // longer-lived view model does not call into a deleted one.
    connect(&viewModel_, &ReviewViewModel::stagedGroupsChanged, this, &SetAsideView::rebuild);
    rebuild();
}

// Summed anew on each call, so the result matches the staged groups at that moment. No groups give
// 0, which is what disables the Delete button in rebuild.
qint64 SetAsideView::totalToDelete() const {
    qint64 total = 0;
    for (const PhotoGroup& group : viewModel_.stagedGroups())
        total += group.itemsToDelete().size();
    return total;
}

qint64 SetAsideView::totalKept() const {
    qint64 total = 0;
    for (const PhotoGroup& group : viewModel_.stagedGroups())
        total += qint64(group.keptIndices.size());
    return total;
}

// Only the kept count decides between singular and plural: 1 kept and 3 to delete reads "keeps 1
// photo and removes 3", while 0 kept reads "0 photos".
QString SetAsideView::footerText(qint64 kept, qint64 toDelete, bool folderUnderReview) {
    return QStringLiteral("Deleting these keeps ") + QString::number(kept) + QStringLiteral(" photo") +
           (kept == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" and removes ") + QString::number(toDelete) +
           (folderUnderReview ? QStringLiteral(". They go to the Trash.")
                              : QStringLiteral(". They go to Recently Deleted and stay recoverable for 30 days."));
}

// The list is checked after the view model has acted. With two groups staged, bringing back the
// first leaves the sheet open and bringing back the second closes it.
void SetAsideView::bringBack(QUuid groupID) {
    viewModel_.bringBack(groupID);
    if (viewModel_.stagedGroups().isEmpty())
        accept();
}

// Unlike bringBack, this closes without looking at what is left in the list.
void SetAsideView::restoreAll() {
    viewModel_.restoreAllSetAside();
    accept();
}

void SetAsideView::deleteTapped() {
    if (AppSettings::confirmBeforeDelete()) {
        openDeleteConfirmation();
        return;
    }
    // A QCoro task starts at the call, so deleteAll has already run up to its first suspension
    // when control comes back here.
    auto deletion = deleteAll();  // runs to its end without being awaited
}

QCoro::Task<> SetAsideView::deleteAll() {
    // The sheet may be gone by the time the removal ends; the controller is the window's.
    QPointer<SetAsideView> self(this);
    // Reading viewModel_ after the await would go through this, which may be destroyed by then.
    // The local pointer lives in the coroutine's own frame and stays usable.
    ReviewViewModel* viewModel = &viewModel_;
    // A named task: GCC 12 mishandles a temporary inside a co_await full-expression.
    QCoro::Task<> deleting = viewModel->deleteSetAside();
    // Afterwards self has to be tested before it is used. If groups are still staged, the sheet
    // stays open and shows them.
    co_await deleting;
    if (self && viewModel->stagedGroups().isEmpty())
        self->accept();
}

void SetAsideView::openDeleteConfirmation() {
    // One question at a time. The QPointer turns null when the closed box is deleted, which is
    // what lets the next request through.
    if (deleteConfirm_)
        return;
    const qint64 count = totalToDelete();
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("setAsideDeleteConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = DeleteGate::setUpDeleteQuestion(dialog, QStringLiteral("Delete %1 photos?").arg(count),
                                                           DeleteGate::recoverableMessage(viewModel_.isFolderScan()),
                                                           count);
    // The box reports whichever button was clicked, so the comparison with confirm is what
    // separates a yes from a cancel; other buttons start nothing.
    connect(dialog, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm)
            auto deletion = deleteAll();  // runs to its end without being awaited
    });
    deleteConfirm_ = dialog;
    // open returns at once instead of blocking as exec would, so the answer arrives through the
    // connection above, which must be in place first.
    dialog->open();
}

void SetAsideView::rebuild() {
    const QList<PhotoGroup>& staged = viewModel_.stagedGroups();
    // Old rows go later: this may run inside a row's own Bring Back click.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop, and a row already out of the layout would stay
            // visible at its old place among the new ones until then.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget
        // it wraps.
        delete item;
    }
    for (const PhotoGroup& group : staged) {
        // The callback runs long after this loop, when the group reference may no longer be valid,
        // so it captures a copy of the id.
        const QUuid id = group.id;
        rowsLayout_->addWidget(new SetAsideRow(group, [this, id] { bringBack(id); }, listPage_));
    }
    footer_->setText(footerText(totalKept(), totalToDelete(), viewModel_.isFolderScan()));
    const bool empty = staged.isEmpty();
    pages_->setCurrentIndex(empty ? 1 : 0);
    restoreAllButton_->setVisible(!empty);
    deleteButton_->setVisible(!empty);
    deleteButton_->setText(DeleteGate::deletePhotosLabel(totalToDelete()));
    // A delete of nothing is offered as disabled.
    deleteButton_->setEnabled(totalToDelete() > 0);
}

}  // namespace lanternfold
