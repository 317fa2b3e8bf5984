/*
 * Keeps a one-line label from running into the control after it. A LabelFit child object, found
 * again by its object name, watches both the label and that next sibling. When the sibling moves
 * or resizes, or the label's font changes, it sets the label's width to the smaller of its size
 * hint and the room before the sibling, and sets a whole-text tooltip only when that cuts it.
 * While cut, it paints the label itself with elided text. refitLabel must follow each setText; a
 * label without a fit just takes adjustSize.
 */
#include "FittedLabel.h"

#include "WholeTextTip.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <algorithm>

namespace {

const char FitName[] = "quelmarkLabelFit";

// Room left between the label and the next control.
constexpr int Gap = 6;

class LabelFit : public QObject
{
public:
    LabelFit(QLabel *label, QWidget *next, Qt::TextElideMode mode)
        : QObject(label)
        , m_label(label)
        , m_next(next)
        , m_mode(mode)
    {
        // The name is how fitOf finds this object again under the label.
        setObjectName(QLatin1String(FitName));
        label->installEventFilter(this);
        next->installEventFilter(this);
    }

    Qt::TextElideMode mode() const { return m_mode; }

    void fit()
    {
        // Once the sibling is destroyed, the QPointer reads null and the room is the hint's own
        // width, so the label is never cut. Example: sibling at x 200, label at x 10, giving 184
        // pixels of room.
        const int room = m_next ? m_next->x() - Gap - m_label->x() : m_label->sizeHint().width();
        const QSize wanted = m_label->sizeHint();
        // std::max keeps the upper bound from going below 0, which std::clamp requires, when the
        // sibling sits left of the label.
        m_label->resize(std::clamp(wanted.width(), 0, std::max(room, 0)), wanted.height());
        const bool elided = m_label->width() < wanted.width();
        m_label->setToolTip(elided ? wholeTextTip(m_label->text()) : QString());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_next && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            fit();
        } else if (watched == m_label && event->type() == QEvent::FontChange) {
            fit();
        } else if (watched == m_label && event->type() == QEvent::Paint && m_label->width() < m_label->sizeHint().width()) {
            QPainter painter(m_label);
            const int alignment = QStyle::visualAlignment(m_label->layoutDirection(), m_label->alignment());
            m_label->style()->drawItemText(&painter, m_label->contentsRect(), alignment, m_label->palette(),
                                           m_label->isEnabled(), shownLabelText(m_label), m_label->foregroundRole());
            // Swallowing the event stops QLabel from painting its whole, unelided text over this.
            return true;
        }
        return false;
    }

private:
    QLabel *m_label;
    QPointer<QWidget> m_next;
    Qt::TextElideMode m_mode;
};

LabelFit *fitOf(const QLabel *label)
{
    // Direct children only, so a fit made for a label nested inside this one is not found.
    return label->findChild<LabelFit *>(QLatin1String(FitName), Qt::FindDirectChildrenOnly);
}

} // namespace

void fitLabelBefore(QLabel *label, QWidget *next, Qt::TextElideMode mode)
{
    (new LabelFit(label, next, mode))->fit();
}

void refitLabel(QLabel *label)
{
    if (LabelFit *fit = fitOf(label))
        fit->fit();
    else
        label->adjustSize();
}

QString shownLabelText(const QLabel *label)
{
    const LabelFit *fit = fitOf(label);
    // An unfitted label, or one wide enough, shows its text unchanged.
    if (!fit || label->width() >= label->sizeHint().width())
        return label->text();
    return label->fontMetrics().elidedText(label->text(), fit->mode(), label->contentsRect().width());
}
