#include "KeyListBox.h"

#include "IniError.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>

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

// Every line is the fixed line height; the width is the view's, so long lines are cut off
// at the edge as in a plain list box rather than widening the list.
class LineDelegate : public QStyledItemDelegate
{
public:
    LineDelegate(int lineHeight, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_lineHeight(lineHeight)
    {
    }

    void setLineHeight(int pixels) { m_lineHeight = pixels; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, m_lineHeight}; }

private:
    int m_lineHeight;
};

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
    m_model->removeLine(index);
    if (selected)
        selectionModel()->clearSelection();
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
