#include "KeyListBox.h"

#include "IniError.h"
#include "WholeTextTip.h"
#include "WidestLine.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <cmath>

// The lines as a flat list model: no per-row objects, so 100,000 lines cost one string list.
class LineListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const QStringList &lines() const { return m_lines; }

    void setLines(const QStringList &lines)
    {
        beginResetModel();
        m_lines = lines;
        endResetModel();
    }

    void removeLine(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_lines.removeAt(row);
        endRemoveRows();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_lines.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() && index.row() < m_lines.size())
            return m_lines.at(index.row());
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    QStringList m_lines;
};

namespace {

// Blank beside a line's text, as the style lays out an item's text.
int textMargin(const QWidget *view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// Every line is the fixed line height and, with uniform sizes, as wide as the widest line: long
// lines are cut off at the edge, as in a plain list box, unless the list scrolls sideways.
class LineDelegate : public QStyledItemDelegate
{
public:
    LineDelegate(int lineHeight, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_lineHeight(lineHeight)
    {
    }

    void setLineHeight(int pixels) { m_lineHeight = pixels; }
    void setLineWidth(int pixels) { m_lineWidth = pixels; }
    int lineWidth() const { return m_lineWidth; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {m_lineWidth, m_lineHeight}; }

    // Only a line that is not wholly in view has a tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data().toString();
        const QRect shown = option.rect & view->viewport()->rect();
        const int left = option.rect.left() + textMargin(view);
        const int right = left + int(std::ceil(QFontMetricsF(option.font).horizontalAdvance(text)));
        if (left >= shown.left() && right <= shown.right() + 1) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(event->globalPos(), wholeTextTip(text), view->viewport(), shown);
        }
        return true;
    }

private:
    int m_lineHeight;
    int m_lineWidth = 0;
};

LineDelegate *lineDelegate(const QAbstractItemView *view)
{
    return static_cast<LineDelegate *>(view->itemDelegate());
}

// The keys that move the focus frame to a line: they select it too, as in a plain list box.
bool movesToALine(const QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void throwOutOfBounds(int index)
{
    throw IniError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

KeyListBox::KeyListBox(QWidget *parent)
    : QListView(parent)
    , m_model(new LineListModel(this))
{
    setModel(m_model);
    setItemDelegate(new LineDelegate(m_lineHeight, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

KeyListBox::~KeyListBox() = default;

int KeyListBox::count() const
{
    return int(m_model->lines().size());
}

const QStringList &KeyListBox::lines() const
{
    return m_model->lines();
}

QString KeyListBox::line(int index) const
{
    if (index < 0 || index >= count())
        throwOutOfBounds(index);
    return m_model->lines().at(index);
}

void KeyListBox::setLines(const QStringList &lines)
{
    measureWidestLine(lines); // before the reset, whose layout takes the new width
    m_model->setLines(lines); // one reset, which also drops the selection
}

void KeyListBox::clear()
{
    setLines({});
}

void KeyListBox::deleteLine(int index)
{
    if (index < 0 || index >= count())
        throwOutOfBounds(index);
    // NOTE: Qt selects the next line when the selected one goes; a second Delete must not
    // find a line the user never chose.
    const bool selected = itemIndex() == index;
    const bool mayBeWidest = m_widestText > 0 && m_widestLine->mayBeTheWidest(line(index), m_widestText);
    m_model->removeLine(index);
    if (selected)
        selectionModel()->clearSelection();
    if (mayBeWidest)
        remeasureWidestLine();
}

int KeyListBox::itemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void KeyListBox::setItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        selectionModel()->clear();
        return;
    }
    setCurrentIndex(m_model->index(index));
}

void KeyListBox::setLineHeight(int pixels)
{
    m_lineHeight = pixels;
    static_cast<LineDelegate *>(itemDelegate())->setLineHeight(pixels);
    doItemsLayout(); // uniform item sizes are cached until the next layout
}

void KeyListBox::setScrollsSideways(bool on)
{
    m_scrollsSideways = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    remeasureWidestLine();
}

int KeyListBox::textWidthWithoutScrolling() const
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return std::max(0, contentsRect().width() - scrollBar - 2 * textMargin(this));
}

// Most lines are settled by a bound from their characters: a section of 100,000 short keys
// shapes none of them, and of long lines only those that could be the widest are shaped.
void KeyListBox::measureWidestLine(const QStringList &lines)
{
    m_widestText = 0;
    m_measuredAbove = textWidthWithoutScrolling();
    if (m_scrollsSideways) {
        if (!m_widestLine)
            m_widestLine = std::make_unique<WidestLine>(font());
        m_widestText = m_widestLine->widthOf(lines, m_measuredAbove);
        // NOTE: the view would make one step the width of a line, which jumps from start to end.
        horizontalScrollBar()->setSingleStep(2 * fontMetrics().averageCharWidth());
    }
    lineDelegate(this)->setLineWidth(m_widestText > 0 ? m_widestText + 2 * textMargin(this) : 0);
}

void KeyListBox::remeasureWidestLine()
{
    const int before = lineDelegate(this)->lineWidth();
    measureWidestLine(lines());
    if (lineDelegate(this)->lineWidth() != before)
        doItemsLayout();
}

void KeyListBox::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Narrower than when measured: lines then left unmeasured may now need scrolling.
    if (m_scrollsSideways && textWidthWithoutScrolling() < m_measuredAbove)
        remeasureWidestLine();
}

void KeyListBox::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_widestLine.reset();
        remeasureWidestLine();
    }
}

// Only the left button picks a line; the others leave the selection as it is. The context menu
// still comes: Qt sends it after the press, whatever the view did with the press.
void KeyListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void KeyListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void KeyListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event); // the second press of a right double-click is one more press
        return;
    }
    QListView::mouseDoubleClickEvent(event);
    emit lineDoubleClicked();
}

// NOTE: Qt selects only when the focus frame moves; on the line it already stands on (a fresh
// list's first line, the only line, the first line for Up and Home) it would select nothing.
void KeyListBox::keyPressEvent(QKeyEvent *event)
{
    QListView::keyPressEvent(event);
    const QModelIndex current = currentIndex();
    if (movesToALine(event) && current.isValid() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void KeyListBox::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // NOTE: Qt tells of the list's own focus only after this handler, and a screen reader then
    // names the list and its size alone; the line comes after that, once the event is done.
    if (QAccessible::isActive())
        QMetaObject::invokeMethod(this, &KeyListBox::announceCurrentLine, Qt::QueuedConnection);
}

void KeyListBox::announceCurrentLine()
{
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
    if (selectionModel()->isSelected(current)) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(current.row());
        QAccessible::updateAccessibility(&selection);
    }
}
