#include "app/scan/ScanProgressView.h"

#include <cmath>
#include <optional>

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/shell/ShellStyle.h"
#include "engine/faces/FaceAnalyzer.h"
#include "platform/look/FigureFont.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

using namespace ShellStyle;

namespace {

constexpr int barSteps = 10000;  // bar resolution: progress 0..1 maps to 0..barSteps

// A caption in digits of one width, so the figure does not jitter as it changes, after a small
// symbol 4 px to its left when one is named.
QWidget* figure(const QString& symbolName, QLabel** text, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!symbolName.isEmpty())
        row->addWidget(symbolLabel(symbolName, 10, secondaryText(), item));
    *text = textLabel(QString(), TextStyle::caption, item, false, Tone::secondary);
    (*text)->setFont(withTabularDigits((*text)->font()));
    row->addWidget(*text);
    return item;
}

// The scan's symbol, pulsing unless motion is reduced.
QLabel* pulsingSymbol(QWidget* parent) {
    QLabel* symbol = symbolLabel(QStringLiteral("photo.stack"), 70, blue(), parent);
    symbol->setObjectName(QStringLiteral("progressSymbol"));
    if (const int pulseMs = motionMs(1000); pulseMs > 0) {
        auto* effect = new QGraphicsOpacityEffect(symbol);
        symbol->setGraphicsEffect(effect);
        auto* pulse = new QPropertyAnimation(effect, "opacity", symbol);
        pulse->setDuration(pulseMs);
        pulse->setKeyValueAt(0, 1.0);
        pulse->setKeyValueAt(0.5, 0.45);
        pulse->setKeyValueAt(1, 1.0);
        pulse->setLoopCount(-1);
        pulse->start();
    }
    return symbol;
}

}  // namespace

ScanProgressView::ScanProgressView(ReviewViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(22);
    layout->addStretch(1);
    layout->addWidget(pulsingSymbol(this), 0, Qt::AlignHCenter);

    details_ = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(details_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(22);
    layout->addWidget(details_, 0, Qt::AlignHCenter);
    addHeader(detailLayout);
    addBar(detailLayout);
    addFigures(detailLayout);
    addNotes(detailLayout);
    addCancel(detailLayout);
    layout->addStretch(1);

    connect(&viewModel_, &ReviewViewModel::scanStateChanged, this, &ScanProgressView::render);
    render();
}

void ScanProgressView::addHeader(QVBoxLayout* layout) {
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    phase_ = textLabel(QString(), TextStyle::caption, details_, true, Tone::secondary);
    phase_->setObjectName(QStringLiteral("phaseLabel"));
    header->addWidget(phase_, 0, Qt::AlignHCenter);
    message_ = textLabel(QString(), TextStyle::headline, details_);
    message_->setObjectName(QStringLiteral("messageLabel"));
    message_->setWordWrap(true);
    message_->setFixedWidth(520);
    // Two lines are kept for every message, so the block below stays put as messages change.
    message_->setFixedHeight(2 * message_->fontMetrics().lineSpacing());
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->addWidget(message_, 0, Qt::AlignHCenter);
    layout->addLayout(header);
}

void ScanProgressView::addBar(QVBoxLayout* layout) {
    bar_ = new QProgressBar(details_);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(360);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    barAnimation_ = new QPropertyAnimation(bar_, "value", this);
    barAnimation_->setEasingCurve(QEasingCurve::OutCubic);
}

void ScanProgressView::addFigures(QVBoxLayout* layout) {
    auto* figures = new QHBoxLayout;
    figures->setSpacing(24);
    // The number and its "%" say it all: no percent symbol before them.
    QWidget* percentItem = figure(QString(), &percent_, details_);
    percent_->setObjectName(QStringLiteral("percentLabel"));
    figures->addWidget(percentItem);
    etaItem_ = figure(QStringLiteral("clock"), &eta_, details_);
    etaItem_->setObjectName(QStringLiteral("etaItem"));
    eta_->setObjectName(QStringLiteral("etaLabel"));
    figures->addWidget(etaItem_);
    layout->addLayout(figures);
    layout->setAlignment(figures, Qt::AlignHCenter);
}

// The large-library note, and the face model's problem once its load reports one.
void ScanProgressView::addNotes(QVBoxLayout* layout) {
    note_ = textLabel(QStringLiteral("Large libraries can take a few minutes."), TextStyle::caption, details_, false,
                      Tone::secondary);
    note_->setObjectName(QStringLiteral("largeLibraryNote"));
    // Its line stays when the time left replaces it, so nothing below moves up.
    QSizePolicy notePolicy = note_->sizePolicy();
    notePolicy.setRetainSizeWhenHidden(true);
    note_->setSizePolicy(notePolicy);
    layout->addWidget(note_, 0, Qt::AlignHCenter);

    faceModelNote_ = textLabel(QString(), TextStyle::caption, details_, false, Tone::secondary);
    faceModelNote_->setObjectName(QStringLiteral("faceModelNote"));
    faceModelNote_->setWordWrap(true);
    faceModelNote_->setAlignment(Qt::AlignCenter);
    faceModelNote_->setMaximumWidth(480);
    faceModelNote_->hide();
    layout->addWidget(faceModelNote_, 0, Qt::AlignHCenter);
    auto* faceModel = new QFutureWatcher<std::optional<QString>>(this);
    connect(faceModel, &QFutureWatcher<std::optional<QString>>::finished, this, [this, faceModel] {
        if (const std::optional<QString> problem = faceModel->result()) {
            faceModelNote_->setText(*problem);
            faceModelNote_->show();
        }
    });
    faceModel->setFuture(FaceAnalyzer::loadModelInBackground());
}

// The Cancel button and Esc, which cancels wherever the focus is in the window.
void ScanProgressView::addCancel(QVBoxLayout* layout) {
    cancel_ = new QPushButton(QStringLiteral("Cancel"), details_);
    cancel_->setObjectName(QStringLiteral("cancelScanButton"));
    setButtonSymbol(cancel_, QStringLiteral("xmark.circle"));
    cancel_->setFixedWidth(120);
    cancel_->setToolTip(QStringLiteral("Cancel scan (Esc)"));
    cancel_->setAutoDefault(false);
    layout->addSpacing(8);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { viewModel_.cancelScan(); });

    // The shortcut acts only in an active window; keyPressEvent takes Esc where no window
    // manager made the window active (a dialog closed over it, an X server without one).
    // The screen takes the focus itself, never as a Tab stop of its own (it has no ring).
    setFocusPolicy(Qt::ClickFocus);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("cancelScanShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { viewModel_.cancelScan(); });

    QLabel* hint = textLabel(QStringLiteral("Press Esc to cancel."), TextStyle::caption2, details_, false,
                             Tone::tertiary);
    hint->setObjectName(QStringLiteral("escHint"));
    layout->addWidget(hint, 0, Qt::AlignHCenter);
}

void ScanProgressView::render() {
    const ScanState::Scanning* scanning = viewModel_.scanState().scanningInfo();
    details_->setVisible(scanning != nullptr);
    if (!scanning)
        return;
    phase_->setText(rawValue(scanning->phase).toUpper());
    message_->setText(scanning->message);
    animateBarTo(int(std::clamp(scanning->progress, 0.0, 1.0) * barSteps));
    percent_->setText(QString::number(percentage(scanning->progress)) + QLatin1Char('%'));
    const bool hasEstimate = scanning->etaSeconds.has_value();
    // Text before visibility: shown first, the item keeps the width of its old text for a frame.
    if (hasEstimate)
        eta_->setText(etaText(*scanning->etaSeconds));
    etaItem_->setVisible(hasEstimate);
    note_->setVisible(!hasEstimate);
}

void ScanProgressView::animateBarTo(int value) {
    barAnimation_->stop();
    const int duration = motionMs(400);
    if (duration <= 0 || bar_->value() == value) {
        bar_->setValue(value);
        return;
    }
    barAnimation_->setDuration(duration);
    barAnimation_->setStartValue(bar_->value());
    barAnimation_->setEndValue(value);
    barAnimation_->start();
}

qint64 ScanProgressView::percentage(double progress) {
    if (!std::isfinite(progress))
        return 0;
    return qint64(std::trunc(progress * 100.0));
}

QString ScanProgressView::etaText(double seconds) {
    const qint64 n = std::isfinite(seconds) ? qint64(std::round(seconds)) : 0;  // halves away from zero
    if (n < 6)
        return QStringLiteral("Almost done");
    if (n < 60)
        return QStringLiteral("~%1s remaining").arg(n);
    const qint64 minutes = n / 60;
    const qint64 rest = n % 60;
    if (rest != 0)
        return QStringLiteral("~%1m %2s remaining").arg(minutes).arg(rest);
    return QStringLiteral("~%1m remaining").arg(minutes);
}

void ScanProgressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen replaces the one that had the keyboard: it takes it, so Esc reaches it.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void ScanProgressView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        viewModel_.cancelScan();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace lanternfold
