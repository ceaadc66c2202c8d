/*
 * Turns the controller's scan state into the one screen on display. Each state signal reaches
 * stateChanged, which reduces the state to a number and compares it with code_; showScreen then
 * retires the old widget and has makeScreen build its successor from that same state. Undo and
 * settings requests come in from the window's actions and go on to the controller or to the
 * current screen. The screens hold a reference to the controller, so they have to be destroyed
 * before it.
 */
#include "app/window/ContentView.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "app/scan/DoneView.h"
#include "app/scan/ErrorView.h"
#include "app/scan/ScanProgressView.h"
#include "app/settings/SettingsView.h"
#include "app/start/SplashView.h"
#include "app/window/AppActions.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewView.h"


namespace lanternfold {

namespace {

// Whatever none of the four tests claims counts as 4, the error case. stateChanged compares
// against 3 and 4 literally, so renumbering here means changing it too.
int codeOf(const ScanState& state) {
    if (state.isIdle())
        return 0;
    if (state.isScanning())
        return 1;
    if (state.isReviewing())
        return 2;
    if (state.isDone())
        return 3;
    return 4;
}

}  // namespace

ContentView::ContentView(QWidget* parent) : QWidget(parent), viewModel_(std::make_unique<ReviewViewModel>()) {
    setObjectName(QStringLiteral("contentView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    actions_ = new AppActions(this);
    connect(actions_, &AppActions::settingsRequested, this, &ContentView::openSettings);
    connect(actions_, &AppActions::undoRequested, this, [this] {
        // The action's enabled state is only as fresh as the last signal below, so the condition
        // is asked again at the moment of use.
        if (canUndo()) {
            auto undo = viewModel_->undoLastDelete();  // runs to its end without being awaited
        }
    });
    // canUndo depends on the scan state and on the undo data behind it, so a change in any of
    // these recomputes the enabled state.
    for (auto signal : {&ReviewViewModel::lastReceiptChanged, &ReviewViewModel::undoBannerExpiresAtChanged,
                        &ReviewViewModel::scanStateChanged})
        connect(viewModel_.get(), signal, this, [this] { actions_->undoAction()->setEnabled(canUndo()); });
    // Set before the first signal can arrive: left at -1, the first report would rebuild a screen
    // that already fits.
    code_ = codeOf(viewModel_->scanState());
    showScreen(false);  // the first screen appears without a transition
    connect(viewModel_.get(), &ReviewViewModel::scanStateChanged, this, &ContentView::stateChanged);
}

ContentView::~ContentView() {
    // Screens, including old ones waiting for deletion, refer to the controller: they go first.
    screen_ = nullptr;
    // Members are destroyed before the QWidget base deletes its children, so without this the
    // screens would outlive viewModel_. Direct children only, since each deletes its own
    // descendants and a recursive list would hold pointers already freed.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void ContentView::stateChanged() {
    const ScanState& state = viewModel_->scanState();
    const int code = codeOf(state);
    // Progress reports during a scan stay at 1 and fall through without touching the widget.
    if (code != code_) {
        code_ = code;
        showScreen(true);
        return;
    }
    // Same case: the summary and the error screen take their payload when built, so a new
    // payload rebuilds them, without animation. The other screens follow the state themselves.
    if (code == 3) {
        const auto* done = state.doneInfo();
        const auto* shown = qobject_cast<DoneView*>(screen_);
        // With 12 kept, 3 deleted and 4096 bytes freed the string is "12/3/4096"; equal figures
        // leave the summary alone.
        if (!shown || shown->property("payload").toString() !=
                          QStringLiteral("%1/%2/%3").arg(done->keptCount).arg(done->deletedCount).arg(done->freedBytes))
            showScreen(false);
    } else if (code == 4) {
        const auto* shown = qobject_cast<ErrorView*>(screen_);
        if (!shown || shown->message() != state.errorInfo()->message)
            showScreen(false);
    }
}

bool ContentView::canUndo() const {
    // The review offers undo during its undo window; the summary while the receipt is held.
    if (viewModel_->scanState().isReviewing())
        return viewModel_->isUndoAvailable();
    return viewModel_->scanState().isDone() && viewModel_->lastReceipt().has_value();
}

void ContentView::openSettings() {
    if (auto* review = qobject_cast<ReviewView*>(screen_))
        review->openSettings();
    else if (auto* splash = qobject_cast<SplashView*>(screen_))
        splash->openSettings();
}

QWidget* ContentView::makeScreen() {
    const ScanState& state = viewModel_->scanState();
    ReviewViewModel& vm = *viewModel_;
    if (state.isScanning())
        return new ScanProgressView(vm, this);
    if (state.isReviewing()) {
        auto* review = new ReviewView(vm, this);
        review->setSettingsSheetFactory([](QWidget* parent) { return new SettingsView(parent); });
        return review;
    }
    if (const auto* done = state.doneInfo()) {
        auto* view = new DoneView(done->keptCount, done->deletedCount, done->freedBytes, vm, this);
        // Must keep the format stateChanged compares with, or every signal in the done case would
        // build the summary again.
        view->setProperty("payload",
                          QStringLiteral("%1/%2/%3").arg(done->keptCount).arg(done->deletedCount).arg(done->freedBytes));
        return view;
    }
    if (const auto* error = state.errorInfo())
        return new ErrorView(error->message, vm, this);
    return new SplashView(vm, this);
}

void ContentView::showScreen(bool animated) {
    if (fade_)
        fade_->deleteLater();
    QWidget* old = screen_;
    // A summary built again for new figures keeps the place of the undo button the old one had.
    const auto* oldSummary = qobject_cast<DoneView*>(old);
    // Read while the old summary is still at hand; it is empty when the previous screen was
    // something else.
    const QString undoPlace = oldSummary ? oldSummary->undoPlace() : QString();
    const int duration = motionMs(250);
    if (old && animated && duration > 0 && old->isVisible()) {
        // A picture of the old screen fades out over the new one.
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("crossFade"));
        picture->setPixmap(old->grab());
        picture->setGeometry(old->geometry());
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* effect = new QGraphicsOpacityEffect(picture);
        picture->setGraphicsEffect(effect);
        // The picture owns both effect and animation, so deleting it part-way ends them too.
        auto* animation = new QPropertyAnimation(effect, "opacity", picture);
        animation->setDuration(duration);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
        fade_ = picture;
        animation->start();
    }
    if (old) {
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();  // the old screen may be inside one of its own handlers
    }
    screen_ = makeScreen();
    if (auto* summary = qobject_cast<DoneView*>(screen_))
        summary->keepUndoPlace(undoPlace);
    // A name the screen gave itself stays; otherwise "lanternfold::DoneView" becomes "DoneView".
    screen_->setObjectName(screen_->objectName().isEmpty() ? QString::fromLatin1(screen_->metaObject()->className())
                                                                 .section(QStringLiteral("::"), -1)
                                                           : screen_->objectName());
    layout_->addWidget(screen_);
    // Enabled for just the two screens that openSettings can forward to.
    actions_->settingsAction()->setEnabled(qobject_cast<ReviewView*>(screen_) || qobject_cast<SplashView*>(screen_));
    screen_->show();
    if (fade_)
        fade_->raise();
}

}  // namespace lanternfold
