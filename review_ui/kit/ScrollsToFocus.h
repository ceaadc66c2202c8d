#pragma once

class QScrollArea;

namespace lanternfold {

// Keeps the control of area that has the focus in sight, however the focus came to it. The area
// scrolls on its own only for Tab from one of its controls to the next; Tab from a button
// outside it, Shift+Tab into it or a shortcut would leave the focus on a control scrolled away.
void scrollToFocus(QScrollArea* area);

}  // namespace lanternfold
