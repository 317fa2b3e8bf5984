#include "Anchors.h"

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {

const char KeeperName[] = "quelmarkAnchorKeeper";

enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };

int parseSides(const QString &anchors, const QWidget *control)
{
    int sides = 0;
    for (const QString &word : anchors.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString side = word.trimmed().toLower();
        if (side == QLatin1String("left"))
            sides |= Left;
        else if (side == QLatin1String("top"))
            sides |= Top;
        else if (side == QLatin1String("right"))
            sides |= Right;
        else if (side == QLatin1String("bottom"))
            sides |= Bottom;
        else
            qWarning("installAnchors: unknown side \"%s\" on %s", qPrintable(side), qPrintable(control->objectName()));
    }
    return sides;
}

struct Span
{
    int start;
    int length;
};

// One axis of a control: from its span at the parent's base extent to its span at extent.
Span follow(Span base, int baseExtent, int extent, bool nearSide, bool farSide)
{
    const int growth = extent - baseExtent;
    if (nearSide && farSide)
        return {base.start, qMax(0, base.length + growth)};
    if (farSide)
        return {base.start + growth, base.length};
    if (nearSide || baseExtent <= 0)
        return base;
    // Held by neither edge: the centre keeps its relative place.
    const int centre = base.start + base.length / 2;
    const int newCentre = int(std::lround(double(centre) * extent / baseExtent));
    return {newCentre - base.length / 2, base.length};
}

// What one anchored control follows, and where it was last put.
struct Rule
{
    QPointer<QWidget> control;
    QWidget *parent;
    int sides;
    QRect base;        // the control's geometry while its parent had baseParent's size
    QSize baseParent;
    QRect laidOut;     // where the control was last put, to notice moves made by others
    QSize laidOutParent;
};

// Lays out the anchored controls of one window whenever one of their parents is resized.
class AnchorKeeper : public QObject
{
public:
    explicit AnchorKeeper(QWidget *window)
        : QObject(window)
    {
        setObjectName(QLatin1String(KeeperName));
        for (QWidget *control : window->findChildren<QWidget *>()) {
            const QVariant anchors = control->property("anchors");
            if (!anchors.isValid() || control->isWindow())
                continue;
            const int sides = parseSides(anchors.toString(), control);
            if (sides == (Left | Top))
                continue; // the default: absolute geometry already stays put
            QWidget *parent = control->parentWidget();
            const QRect geometry = control->geometry();
            m_rules.push_back({control, parent, sides, geometry, parent->size(), geometry, parent->size()});
            parent->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            layOut(watched);
        return false;
    }

private:
    void layOut(QObject *parent)
    {
        for (Rule &rule : m_rules) {
            if (rule.parent != parent || !rule.control || rule.control->parentWidget() != rule.parent)
                continue;
            // A control moved by code keeps its new place as the base it follows from now on.
            if (rule.control->geometry() != rule.laidOut) {
                rule.base = rule.control->geometry();
                rule.baseParent = rule.laidOutParent;
            }
            const QSize size = rule.parent->size();
            const Span x = follow({rule.base.x(), rule.base.width()}, rule.baseParent.width(), size.width(),
                                  rule.sides & Left, rule.sides & Right);
            const Span y = follow({rule.base.y(), rule.base.height()}, rule.baseParent.height(), size.height(),
                                  rule.sides & Top, rule.sides & Bottom);
            const QRect placed(x.start, y.start, x.length, y.length);
            if (placed != rule.control->geometry())
                rule.control->setGeometry(placed);
            rule.laidOut = rule.control->geometry();
            rule.laidOutParent = size;
        }
    }

    std::vector<Rule> m_rules;
};

} // namespace

void installAnchors(QWidget *window)
{
    delete window->findChild<AnchorKeeper *>(QLatin1String(KeeperName), Qt::FindDirectChildrenOnly);
    new AnchorKeeper(window);
}
