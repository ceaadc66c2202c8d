#include "review_ui/screen/ReviewView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QPushButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "engine/scan/ThumbnailCache.h"
#include "platform/look/SymbolIcons.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/groups/EmptyReviewView.h"
#include "review_ui/groups/GroupDetailView.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/groups/GroupSidebar.h"
#include "review_ui/screen/ReviewBanners.h"
#include "review_ui/sheets/ConfirmDeleteSheet.h"
#include "review_ui/sheets/DeleteGate.h"
#include "review_ui/sheets/GroupDeleteConfirmation.h"
#include "review_ui/screen/ReviewKeyMap.h"
#include "review_ui/groups/SetAsideView.h"
#include "review_ui/sheets/ShortcutLegend.h"
#include "viewers/FaceToFaceOverlay.h"
#include "viewers/PhotoLightboxView.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

using namespace reviewstyle;

ReviewView::ReviewView(ReviewViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("reviewView"));
    setWindowTitle(QStringLiteral("Fernwick"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("reviewToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFocusPolicy(Qt::NoFocus);
    toolbar_->setIconSize(QSize(18, 18));
    column->addWidget(toolbar_);
    buildToolbar();

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("reviewSplit"));
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    sidebar_ = new GroupSidebar(viewModel_, split_);
    connect(sidebar_, &GroupSidebar::viewSetAsideRequested, this, &ReviewView::openSetAside);
    detailStack_ = new QStackedWidget(split_);
    detailStack_->setObjectName(QStringLiteral("detailColumn"));
    detailHost_ = new QWidget(detailStack_);
    auto* hostLayout = new QVBoxLayout(detailHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    detailStack_->addWidget(detailHost_);
    selectHint_ = new QLabel(QStringLiteral("Select a group from the sidebar"), detailStack_);
    selectHint_->setObjectName(QStringLiteral("selectGroupHint"));
    selectHint_->setAlignment(Qt::AlignCenter);
    selectHint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondaryText(this))));
    detailStack_->addWidget(selectHint_);
    empty_ = new EmptyReviewView(viewModel_, detailStack_);
    detailStack_->addWidget(empty_);
    split_->addWidget(sidebar_);
    split_->addWidget(detailStack_);
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({270, 730});
    column->addWidget(split_, 1);

    banners_ = new ReviewBanners(viewModel_, this);

    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, [this] {
        refreshToolbar();
        refreshDetail();
    });
    connect(&viewModel_, &ReviewViewModel::stagedGroupsChanged, this, &ReviewView::refreshToolbar);
    connect(&viewModel_, &ReviewViewModel::selectedGroupIDChanged, this, [this] {
        refreshDetail();
        prefetchAroundSelection(viewModel_.selectedGroupID());
    });
    refreshToolbar();
    refreshDetail();
    groupDelete_ = new GroupDeleteConfirmation(viewModel_, this);
    keys_ = std::make_unique<ReviewKeyMap>(
        viewModel_, ReviewKeyTarget{[this] { overlay_->closeFaceToFace(); },
                                    [this](QUuid groupID) { groupDelete_->present(groupID); }});
    ConfirmDeleteSheet::presentWhenRequested(viewModel_, this);
    // The comparison lies over everything else of the screen, banners included.
    overlay_ = new FaceToFaceOverlay(viewModel_, this);
    overlay_->raise();
    // Reached by Tab, the review shows its ring around the group the keys act on.
    setProperty("focusRingAround", QVariant::fromValue<QObject*>(detailStack_));
    connect(qApp, &QApplication::focusChanged, this, &ReviewView::keepFocusOfVanishedControl);
}

ReviewView::~ReviewView() {
    qApp->removeEventFilter(this);
    // ~QWidget clears the focus of the children it deletes, after this object has stopped being
    // a ReviewView: the slot must not be called then.
    disconnect(qApp, &QApplication::focusChanged, this, &ReviewView::keepFocusOfVanishedControl);
}

void ReviewView::buildToolbar() {
    auto makeButton = [this](QWidget* parent, const QString& name, const QString& text, const QString& symbol,
                             const QString& tip, const QString& accessible) {
        auto* button = new QToolButton(parent);
        button->setObjectName(name);
        button->setIcon(symbolIcon(symbol));
        setSymbol(button, symbol);
        button->setText(text);
        button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        button->setToolTip(tip);
        if (!accessible.isEmpty())
            button->setAccessibleName(accessible);
        button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
        return button;
    };
    auto* home = makeButton(toolbar_, QStringLiteral("homeButton"), QStringLiteral("Home"), QStringLiteral("house"),
                            QStringLiteral("Return to Home — your review stays in memory so you can resume it"),
                            QStringLiteral("Home"));
    toolbar_->addWidget(home);
    connect(home, &QToolButton::clicked, this, &ReviewView::goHome);
    auto* settings = makeButton(toolbar_, QStringLiteral("settingsButton"), QString(), QStringLiteral("gearshape"),
                                QStringLiteral("Settings"), QStringLiteral("Settings"));
    toolbar_->addWidget(settings);
    connect(settings, &QToolButton::clicked, this, &ReviewView::openSettings);

    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    auto* setAsideAll = makeButton(
        toolbar_, QStringLiteral("setAsideAllButton"), QStringLiteral("Set Aside All"),
        QStringLiteral("tray.and.arrow.down.fill"),
        QStringLiteral("Set every remaining group aside for deletion (you can Restore from the sidebar)"), QString());
    setAsideAllAction_ = toolbar_->addWidget(setAsideAll);
    connect(setAsideAll, &QToolButton::clicked, this, [this] { viewModel_.setAsideAll(); });

    deleteButton_ = makeDeleteButton();
    toolbar_->addWidget(deleteButton_);
    connect(deleteButton_, &QPushButton::clicked, this, &ReviewView::deleteTapped);

    // The set-aside list's button comes and goes in a slot that keeps its width, so the Delete
    // button beside it never moves under the pointer.
    auto* setAsideSlot = new QWidget(toolbar_);
    setAsideSlot->setObjectName(QStringLiteral("setAsideListSlot"));
    auto* slotLayout = new QHBoxLayout(setAsideSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    setAsideListButton_ = makeButton(setAsideSlot, QStringLiteral("setAsideListButton"), QStringLiteral("Set Aside (9999)"),
                                     QStringLiteral("tray.full"),
                                     QStringLiteral("View the groups you've set aside (delete or restore them)"), QString());
    setAsideListButton_->setAutoRaise(true);  // flat, as a tool button made in the toolbar itself is
    slotLayout->addWidget(setAsideListButton_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    setAsideSlot->setFixedWidth(setAsideListButton_->sizeHint().width());
    toolbar_->addWidget(setAsideSlot);
    connect(setAsideListButton_, &QToolButton::clicked, this, &ReviewView::openSetAside);

    shortcutsButton_ = makeButton(toolbar_, QStringLiteral("shortcutsButton"), QString(),
                                  QStringLiteral("questionmark.circle"), QStringLiteral("Keyboard shortcuts"),
                                  QStringLiteral("Keyboard shortcuts"));
    toolbar_->addWidget(shortcutsButton_);
    connect(shortcutsButton_, &QToolButton::clicked, this, &ReviewView::openShortcuts);
}

QPushButton* ReviewView::makeDeleteButton() {
    // A push button: a styled tool button would draw its symbol closer to its text than every
    // other button does.
    auto* deleteButton = new QPushButton(toolbar_);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setAutoDefault(false);
    deleteButton->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    deleteButton->setIcon(symbolIcon(QStringLiteral("trash"), Qt::white, QColor(255, 255, 255, 200)));
    deleteButton->setIconSize(toolbar_->iconSize());
    setSymbol(deleteButton, QStringLiteral("trash"));
    const QColor deleteFill = legibleAgainst(red());
    deleteButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 3px 10px; margin: 0 4px;"
        " text-align: center; }"
        " QPushButton:disabled { background: rgba(%2,%3,%4,90); color: rgba(255,255,255,200); }")
                                    .arg(css(deleteFill))
                                    .arg(deleteFill.red())
                                    .arg(deleteFill.green())
                                    .arg(deleteFill.blue()));
    return deleteButton;
}

void ReviewView::refreshToolbar() {
    setAsideAllAction_->setVisible(viewModel_.groups().size() >= 2);
    deleteButton_->setText(deleteButtonLabel());
    deleteButton_->setEnabled(viewModel_.markedForDeletionCount() > 0);
    const qsizetype staged = viewModel_.stagedGroups().size();
    setAsideListButton_->setVisible(staged > 0);
    setAsideListButton_->setText(QStringLiteral("Set Aside (%1)").arg(staged));
    setAsideListButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // "groups" also for one group.
    setAsideListButton_->setAccessibleName(QStringLiteral("View set aside, %1 groups").arg(staged));
}

void ReviewView::refreshDetail() {
    const QUuid selected = viewModel_.selectedGroupID();
    const bool found = !selected.isNull() && std::any_of(viewModel_.groups().begin(), viewModel_.groups().end(),
                                                         [&](const PhotoGroup& g) { return g.id == selected; });
    if (found) {
        if (detail_ && detail_->groupID() == selected) {
            detailStack_->setCurrentWidget(detailHost_);
            return;
        }
        // Every group shown gets a detail of its own: its scroll position, row heights, card
        // animations and dialogs start fresh.
        if (detail_) {
            detail_->hide();
            detail_->deleteLater();
        }
        detail_ = new GroupDetailView(selected, viewModel_, detailHost_);
        connect(detail_, &GroupDetailView::lightboxRequested, this, &ReviewView::openLightbox);
        detailHost_->layout()->addWidget(detail_);
        detailStack_->setCurrentWidget(detailHost_);
        return;
    }
    delete detail_;
    detail_ = nullptr;
    detailStack_->setCurrentWidget(viewModel_.groups().isEmpty() ? static_cast<QWidget*>(empty_) : selectHint_);
}

QString ReviewView::deleteButtonLabel() const {
    return DeleteGate::deletePhotosLabel(viewModel_.markedForDeletionCount());
}

void ReviewView::deleteTapped() {
    if (DeleteGate::currentStep() == DeleteGate::Step::deleteInfoAlert) {
        if (!deleteInfo_)
            deleteInfo_ = DeleteGate::openDeleteInfoAlert(viewModel_, this);
        return;
    }
    DeleteGate::deleteTapped(viewModel_, this);
}

void ReviewView::goHome() { viewModel_.setScanState(ScanState::idle()); }

void ReviewView::openSettings() {
    if (settingsSheet_) {
        settingsSheet_->raise();
        return;
    }
    settingsSnapshot_ = ScanSettingsSnapshot::current();
    if (!settingsSheetFactory_)
        return;
    QDialog* sheet = settingsSheetFactory_(this);
    settingsSheet_ = sheet;
    // Save, Cancel, Esc and the window's close button all end in finished.
    connect(sheet, &QDialog::finished, this, &ReviewView::settingsSheetDismissed);
    sheet->open();
}

void ReviewView::settingsSheetDismissed() {
    viewModel_.sortGroups();
    if (settingsSnapshot_ && settingsSnapshot_->differsFromCurrentSettings())
        viewModel_.setPendingRescan(true);
    settingsSnapshot_.reset();
}

void ReviewView::openSetAside() {
    auto* sheet = new SetAsideView(viewModel_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void ReviewView::openLightbox(QUuid groupID, qsizetype index) {
    const auto& groups = viewModel_.groups();
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const PhotoGroup& g) { return g.id == groupID; });
    if (it == groups.end() || index < 0 || index >= it->items.size())
        return;
    auto* viewer = new PhotoLightboxView(*it, index, this);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
}

void ReviewView::openShortcuts() {
    if (legend_) {
        legend_->close();
        return;
    }
    legend_ = ShortcutLegend::popUp(ReviewKeyMap::shortcutRows(), shortcutsButton_);
}

std::optional<std::pair<qsizetype, qsizetype>> ReviewView::prefetchRange(const QList<PhotoGroup>& groups, QUuid groupID) {
    if (groupID.isNull())
        return std::nullopt;
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const PhotoGroup& g) { return g.id == groupID; });
    if (it == groups.end())
        return std::nullopt;
    const qsizetype i = it - groups.begin();
    return std::pair{std::max<qsizetype>(i - 2, 0), std::min<qsizetype>(i + 2, groups.size() - 1)};
}

void ReviewView::prefetchAroundSelection(QUuid groupID) {
    const auto range = prefetchRange(viewModel_.groups(), groupID);
    if (!range)
        return;
    QList<PhotoItem> items;
    for (qsizetype i = range->first; i <= range->second; ++i)
        items.append(viewModel_.groups()[i].items);
    ThumbnailCache::shared().warmDisplayImages(items);
}

bool ReviewView::handleKey(QKeyEvent* event) {
    // The open comparison takes its own keys first; what it leaves goes to the review's map.
    if (overlay_->isOpen() && overlay_->view() && overlay_->view()->handleKeyPress(*event))
        return true;
    return keys_->handle(*event);
}

void ReviewView::keepFocusOfVanishedControl(QWidget* old, QWidget* now) {
    // A focused control that disables or hides itself (Keep All once all is kept, Set Aside All
    // once the groups are gone, a banner that closes) hands the focus on to the next one in the
    // Tab order, which may be the opposite or a destructive action: the review takes it instead,
    // where the next key acts on the group as the key map says.
    if (!old || old == this || !isVisible() || !isAncestorOf(old) || (old->isEnabled() && old->isVisible()))
        return;
    if (now && now != this && !isAncestorOf(now))
        return;  // the focus went to another window
    setFocus(Qt::OtherFocusReason);
}

QAbstractButton* ReviewView::focusedButton() const {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button && isAncestorOf(button) && button->isVisible() && button->isEnabled() ? button : nullptr;
}

bool ReviewView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // While the press is handed on below, the widgets it passes on its way up are not offered it again.
    if (key == forwarding_)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const bool inside = widget == this || isAncestorOf(widget) || widget == window();
    if (!inside || widget->window() != window())
        return false;
    // Return and Enter press the button that Tab has reached (Space does so by itself); with the
    // focus on the review they keep their meaning in the key map.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !overlay_->isOpen()) {
        if (QAbstractButton* button = focusedButton()) {
            if (!key->isAutoRepeat())
                button->animateClick();
            return true;
        }
    }
    if (plain && key->key() == Qt::Key_Space && focusedButton())
        return false;
    if (handleKey(key))
        return true;
    // Not used here: the press goes on its usual way (the widget, then its parents) within this
    // call, so a later press is never taken for this one, wherever the focus has moved since.
    forwarding_ = key;
    QCoreApplication::sendEvent(widget, key);
    forwarding_ = nullptr;
    // Its way up has been walked; the press ends here.
    key->accept();
    return true;
}

void ReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    banners_->placeInParent();
    prefetchAroundSelection(viewModel_.selectedGroupID());
}

void ReviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
}

void ReviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    banners_->placeInParent();
}

}  // namespace lanternfold
