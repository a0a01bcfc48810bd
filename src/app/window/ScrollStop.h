#pragma once

#include <QScrollArea>

namespace aw {

// A scroll area over the card's veil: see-through, no horizontal scrolling
// (its content takes the area's width and grows downwards), a vertical bar
// only while the content is taller than the area and the area shows a few
// lines of it. Keyboard players reach it with Tab only while there is
// something to scroll, and see where they are:
// it carries the style class "scroll", whose gold frame shows focus that
// came from the keyboard.
class ScrollStop final : public QScrollArea {
    Q_OBJECT

public:
    ScrollStop(const QString& name, QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A bar and a Tab stop while some of the content is out of sight and
    // the area shows a few lines of it.
    void UpdateStop();
};

}  // namespace aw
