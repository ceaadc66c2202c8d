/*
 * Lays out the error screen once, in the constructor, as a centred column whose button resets the
 * view model.
 */
#include "app/scan/ErrorView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/ShellStyle.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

using namespace ShellStyle;

// The view model is held by reference and must outlive this view.
ErrorView::ErrorView(QString message, ReviewViewModel& viewModel, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    // Equal stretches here and at the end keep the column in the middle at any height.
    layout->addStretch(1);

    QLabel* symbol = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 60, orange(), this);
    symbol->setObjectName(QStringLiteral("errorSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    QLabel* title = textLabel(QStringLiteral("Something went wrong"), TextStyle::title2, this, true);
    title->setObjectName(QStringLiteral("errorTitle"));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    // Reads message_, not the parameter, which has been moved from by now.
    QLabel* text = textLabel(message_, TextStyle::body, this, false, Tone::secondary);
    text->setObjectName(QStringLiteral("errorMessage"));
    text->setAlignment(Qt::AlignHCenter);
    fixWrappedWidth(text, 400);
    // Lets the user select the message with the mouse to copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 0, Qt::AlignHCenter);

    auto* tryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain->setAutoDefault(false);
    // Only resets the view model; nothing here starts the failed work again.
    connect(tryAgain, &QPushButton::clicked, this, [this] { viewModel_.reset(); });
    layout->addWidget(tryAgain, 0, Qt::AlignHCenter);

    layout->addStretch(1);
}

}  // namespace lanternfold
