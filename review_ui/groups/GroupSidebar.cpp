/*
 * Stacks a header with the group count, the group list and a footer for the groups set aside. The
 * list follows the view model on its own, so refresh handles just the header and the footer. It
 * runs once at the end of construction and then whenever the groups under review or the staged
 * groups change. In the footer, View only passes a request on to the owner, while Restore calls
 * the view model directly.
 */
#include "review_ui/groups/GroupSidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "review/model/ReviewViewModel.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

using namespace reviewstyle;

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the foreground colour, so "color" sets the line itself: black
    // at 30 of 255, about 12 percent.
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
    return line;
}

QPushButton* borderlessButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(caption());
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 0 2px; }").arg(css(legibleAgainst(blue()))));
    return button;
}

}  // namespace

GroupSidebar::GroupSidebar(ReviewViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("groupSidebar"));
    setMinimumWidth(220);
    setMaximumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("sidebarHeader"));
    header_->setFont(headline());
    header_->setContentsMargins(12, 10, 12, 10);
    column->addWidget(header_);
    column->addWidget(divider(this));

    list_ = new GroupListView(viewModel, this);
    // The only stretch in the column: the list takes all spare height, and the header and footer
    // keep their own.
    column->addWidget(list_, 1);

    // Kept as a member, unlike the divider under the header, because refresh has to hide it
    // together with the footer.
    footerDivider_ = divider(this);
    column->addWidget(footerDivider_);
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("setAsideFooter"));
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(12, 8, 12, 8);
    footerCount_ = new QLabel(footer_);
    footerCount_->setObjectName(QStringLiteral("setAsideCount"));
    footerCount_->setFont(caption());
    // Changes one role in a copy of the label's palette, so its other colours stay as they are.
    QPalette secondary = footerCount_->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(this));
    footerCount_->setPalette(secondary);
    footerRow->addWidget(footerCount_);
    footerRow->addStretch(1);
    auto* view = borderlessButton(QStringLiteral("View"),
                                  QStringLiteral("See the groups you've set aside — delete or restore them"), footer_);
    view->setObjectName(QStringLiteral("setAsideViewButton"));
    // Signal connected to signal: the sidebar opens nothing itself.
    connect(view, &QPushButton::clicked, this, &GroupSidebar::viewSetAsideRequested);
    footerRow->addWidget(view);
    auto* restore = borderlessButton(QStringLiteral("Restore"),
                                     QStringLiteral("Move all staged groups back into the review list"), footer_);
    restore->setObjectName(QStringLiteral("setAsideRestoreButton"));
    // With the sidebar as context object the connection ends when the sidebar is destroyed. The
    // view model is held by reference and has to outlive it.
    connect(restore, &QPushButton::clicked, this, [this] { viewModel_.restoreAllSetAside(); });
    footerRow->addWidget(restore);
    column->addWidget(footer_);

    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &GroupSidebar::refresh);
    connect(&viewModel_, &ReviewViewModel::stagedGroupsChanged, this, &GroupSidebar::refresh);
    // The signals report only later changes, so the first state is read here, once all the widgets
    // exist.
    refresh();
}

void GroupSidebar::refresh() {
    header_->setText(QStringLiteral("Groups (%1)").arg(viewModel_.groups().size()));
    // Hidden widgets take no room in a layout, so with nothing set aside the list reaches the
    // bottom of the column.
    const bool anySetAside = !viewModel_.stagedGroups().isEmpty();
    footerDivider_->setVisible(anySetAside);
    footer_->setVisible(anySetAside);
    footerCount_->setText(QStringLiteral("%1 set aside").arg(viewModel_.stagedGroups().size()));
}

}  // namespace lanternfold
