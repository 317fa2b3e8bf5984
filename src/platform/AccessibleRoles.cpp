#include "AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>

namespace {

const char RoleProperty[] = "quelmarkAccessibleRole";

// A clickable label: named by its text, or by its accessible name when it shows a picture.
class PressableLabel : public QAccessibleWidget
{
public:
    PressableLabel(QLabel *label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && own.isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return own;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != pressAction() || !widget()->isEnabled())
            return;
        // The label's handlers run on a left click, as they do for the mouse.
        const QPointF centre = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &release);
    }
};

// A read-only text view as a document a screen reader walks with the caret, line by line.
// NOTE: Qt tells a QTextBrowser as a label, which screen readers read as one block, if at all.
class ReadableText : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    ReadableText(QTextEdit *view, QAccessible::Role role)
        : QAccessibleWidget(view, role)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    int characterCount() const override { return view()->document()->characterCount() - 1; }
    int cursorPosition() const override { return view()->textCursor().position(); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(clamped(position));
        view()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        // One character for one: the offsets stay those of the document.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        text.replace(QChar::LineSeparator, u'\n');
        return text;
    }

    // Lines as they are laid out on the screen, the way the caret moves on Up and Down.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return lineAt(clamped(offset), startOffset, endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        if (start == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return lineAt(start - 1, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        if (end >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return lineAt(end, startOffset, endOffset);
    }

    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        const bool any = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = any ? cursor.selectionStart() : 0;
        *endOffset = any ? cursor.selectionEnd() : 0;
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = view()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        rect.setWidth(QFontMetrics(cursor.charFormat().font()).horizontalAdvance(cursor.selectedText()));
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint inView = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(inView))
            return -1;
        return view()->cursorForPosition(inView).position();
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(endIndex));
        cursor.setPosition(clamped(startIndex), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QTextEdit *view() const { return static_cast<QTextEdit *>(widget()); }

    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    QString lineAt(int offset, int *startOffset, int *endOffset) const
    {
        const QTextBlock block = view()->document()->findBlock(offset);
        const QTextLayout *layout = block.layout();
        const QTextLine line = layout ? layout->lineForTextPosition(offset - block.position()) : QTextLine();
        const bool lastLine = !line.isValid() || line.lineNumber() == layout->lineCount() - 1;
        *startOffset = block.position() + (line.isValid() ? line.textStart() : 0);
        // A paragraph's break belongs to its last line.
        *endOffset = lastLine ? std::min(block.position() + block.length(), characterCount())
                              : block.position() + line.textStart() + line.textLength();
        return text(*startOffset, *endOffset);
    }
};

QAccessibleInterface *roleFactory(const QString &className, QObject *object)
{
    // Asked once per class of the object's hierarchy: answer for the object's own class only.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    const QVariant role = object->property(RoleProperty);
    if (!role.isValid())
        return nullptr;
    const auto wanted = QAccessible::Role(role.toInt());
    auto *widget = static_cast<QWidget *>(object);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return new PressableLabel(label, wanted);
    if (auto *view = qobject_cast<QTextEdit *>(widget))
        return new ReadableText(view, wanted);
    return new QAccessibleWidget(widget, wanted);
}

} // namespace

namespace AccessibleRoles {

void setRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(RoleProperty, int(role));
    // With a screen reader listening, building the window may have made its interface already.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace AccessibleRoles
